#pragma once
// A machine with drives C and D, the run state reset, and the fatal reports
// of the reader captured instead of ending the process.

#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "response/ResponseFile.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct CapturedReport {
    uint16_t code;
    uint16_t textId;
    uint16_t flags;
    std::string text;
};

inline std::vector<CapturedReport>& CapturedReports() {
    static std::vector<CapturedReport> reports;
    return reports;
}

inline uint16_t CaptureReport(uint16_t code, uint16_t textId, uint16_t,
                              const MessageArgument* arguments, uint16_t argumentCount,
                              uint16_t flags, uint32_t) {
    char text[260];
    LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    CapturedReports().push_back({code, textId, flags, text});
    return 0;
}

class ResponseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetServiceState();
        CapturedReports().clear();
        ConnectFakePerson(CaptureReport);
        machine.Drive('C').Drive('D').Folder("D:\\FIXPKG").Folder("C:\\QRX");
    }
    void TearDown() override { ConnectPersonPort(nullptr); }

    void Load() {
        if (!machine.Loaded())
            machine.Load();
    }

    // Writes `content` as the response file and points the run at it.
    void WriteResponse(const std::string& content, const char* path = "C:\\RESPONSE.RSP") {
        Load();
        std::ofstream out(machine.HostPath(path), std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        std::strcpy(serviceState.responsePath, path);
    }

    // Reads `content` as the response file of a fresh run, with no report
    // captured yet; answers the reader's result.
    uint16_t ReadFresh(const std::string& content) {
        ResetServiceState();
        CapturedReports().clear();
        WriteResponse(content);
        return ReadResponseFile();
    }

    MachineFixture machine;
};
