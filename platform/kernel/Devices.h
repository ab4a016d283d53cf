#pragma once
// Device requests on an open drive or device handle.
//
// A drive is opened with OpenFile("X:", ..., OPEN_DRIVE | ...); the machine
// information device with OpenFile("\\DEV\\OEMHLP$", ...).

#include "platform/kernel/Files.h"

#include <cstdint>

namespace qrx {

constexpr uint16_t DEVICE_CATEGORY_DISK = 0x08;
constexpr uint16_t DISK_REMOVABLE_MEDIA = 0x20;   // data: 1 byte, 0 removable, 1 fixed
constexpr uint16_t DISK_DEVICE_PARAMETERS = 0x63; // data: DeviceParameters

constexpr uint16_t DEVICE_CATEGORY_MACHINE = 0x80;
constexpr uint16_t MACHINE_QUERY_INFO = 0x05; // data: 8 bytes, model, submodel, revision

struct DeviceParameters {
    uint16_t bytesPerSector;
    uint8_t sectorsPerUnit;
    uint16_t reservedSectors;
    uint8_t fatCount;
    uint16_t rootEntries;
    uint16_t totalSectors;
    uint8_t mediaDescriptor;
    uint16_t sectorsPerFat;
    uint16_t sectorsPerTrack; // 15 for a 5.25-inch diskette drive, 18 for 3.5-inch
    uint16_t heads;
    uint32_t hiddenSectors;
    uint32_t largeTotalSectors;
    uint16_t cylinders;
    uint8_t deviceType;
    uint16_t deviceAttributes; // bit 0: not removable
};

// One device request. Answers 22 for a request the device does not know,
// 111 when `dataLength` is too small, 21 when the drive has no medium.
Result DeviceRequest(FileHandle device, uint16_t category, uint16_t function, void* parameters,
                     uint16_t parameterLength, void* data, uint16_t dataLength);

} // namespace qrx
