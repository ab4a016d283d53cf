#pragma once
// The machine probe: model, submodel and firmware revision of the running
// machine, from the machine-information device.

// Fills `machineData` (products/MachineData.h); leaves it zero when the
// device or its request fails.
void QueryMachineInfo();
