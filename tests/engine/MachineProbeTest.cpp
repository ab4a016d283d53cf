/*
 * Loads a simulated machine with or without a [machine] table, runs QueryMachineInfo and compares
 * the global machineData it fills.
 */
#include "engine/MachineProbe.h"
#include "products/MachineData.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

TEST(QueryMachineInfo, FillsTheMachineDataFromTheDevice) {
    MachineFixture m;
    m.Drive('C').Toml("[machine]\nmodel = 0xF8\nsubmodel = 0x09\nrevision = 0x02\n");
    m.Load();
    // Cleared before the call, so that the values checked below can only come from the probe.
    machineData = {};
    QueryMachineInfo();
    EXPECT_EQ(machineData.model, 0xF8);
    EXPECT_EQ(machineData.submodel, 0x09);
    EXPECT_EQ(machineData.revision, 0x02);
    EXPECT_NE(machineData.present, 0);
    // The record is global, so later tests get it blank.
    machineData = {};
}

TEST(QueryMachineInfo, AMachineWithoutFirmwareDataLeavesItZero) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    machineData = {};
    QueryMachineInfo();
    EXPECT_EQ(machineData.model, 0);
    EXPECT_EQ(machineData.submodel, 0);
    EXPECT_EQ(machineData.revision, 0);
    EXPECT_EQ(machineData.present, 0);
}
