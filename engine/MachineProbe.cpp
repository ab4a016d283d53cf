#include "engine/MachineProbe.h"

#include "platform/kernel/Devices.h"
#include "platform/kernel/Files.h"
#include "products/MachineData.h"

namespace {

uint8_t LowByte(const uint8_t* words, int index) {
    return words[index * 2];
}

uint16_t Word(const uint8_t* words, int index) {
    return static_cast<uint16_t>(words[index * 2] | words[index * 2 + 1] << 8);
}

} // namespace

void QueryMachineInfo() {
    qrx::FileHandle device = qrx::NO_HANDLE;
    uint16_t action = 0;
    if (qrx::OpenFile("\\DEV\\OEMHLP$", &device, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                      qrx::ACCESS_READWRITE | qrx::SHARE_DENY_NONE) != 0)
        return;
    // Four 16-bit words: model, submodel and revision in the low bytes of
    // the first three, the present indicator in the fourth.
    uint8_t data[8] = {};
    if (qrx::DeviceRequest(device, qrx::DEVICE_CATEGORY_MACHINE, qrx::MACHINE_QUERY_INFO, nullptr,
                           0, data, sizeof data) == 0) {
        machineData.model = LowByte(data, 0);
        machineData.submodel = LowByte(data, 1);
        machineData.revision = LowByte(data, 2);
        machineData.present = Word(data, 3);
    }
    (void)qrx::CloseFile(device);
}
