#pragma once
// What the machine probe found about the running machine: read by the
// product-file reader to drop firmware files meant for other machines.

#include <cstdint>

struct MachineData {
    uint8_t model;
    uint8_t submodel;
    uint8_t revision;
    uint16_t present; // zero: the probe found no machine data
};

// Filled once at start-up by QueryMachineInfo; zero until then.
extern MachineData machineData;
