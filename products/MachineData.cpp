/*
 * Defines the shared machine record, zero-initialised before any code runs.
 */
#include "products/MachineData.h"

MachineData machineData = {};
