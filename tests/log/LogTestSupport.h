#pragma once
// A machine with drive C and the log at C:\TENDRAK.LOG, and the host-side
// reading of what the log holds.

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetServiceState();
        ResetLogState();
        machine.Drive('C');
    }
    void TearDown() override {
        ResetLogState();
        ConnectPersonPort(nullptr);
    }

    // Lays the machine out, with `existing` as the log's earlier content.
    void Start(const char* existing = nullptr, const char* logPath = "C:\\TENDRAK.LOG") {
        if (existing)
            machine.File("C:\\TENDRAK.LOG", std::string_view(existing));
        machine.Load();
        std::strcpy(serviceState.logPath, logPath);
    }

    std::string LogBytes(const char* path = "C:\\TENDRAK.LOG") const {
        std::ifstream in(machine.HostPath(path), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void AppendOnHost(const std::string& bytes) const {
        std::ofstream out(machine.HostPath("C:\\TENDRAK.LOG"), std::ios::binary | std::ios::app);
        out << bytes;
    }

    MachineFixture machine;
};
