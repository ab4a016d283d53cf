// A drive folder shared by a real Samba server: attributes and extended
// attributes set on either side are seen on the other, and a change on one
// side keeps what the other stored. Skipped where Samba cannot run.

#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/SambaServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace qrx;

namespace {

constexpr uint16_t ALL = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
constexpr uint32_t SAMBA_NORMAL = 0x80; // what Samba answers for a file without attributes

struct Seen {
    uint32_t attributes = 0xFFFFFFFF;
    std::string created;
};

// What smbclient's `allinfo` answers for each of `names`, asked in one
// connection: each answer starts with its "altname:" line.
std::map<std::string, Seen> AllInfo(const SambaServer& server,
                                    const std::vector<std::string>& names) {
    std::string commands;
    for (const std::string& n : names)
        commands += "allinfo " + n + "; ";
    std::string output = server.Client(commands);
    std::map<std::string, Seen> seen;
    size_t at = 0;
    for (const std::string& n : names) {
        at = output.find("altname:", at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no answer for " << n << " in:\n" << output;
            break;
        }
        size_t next = output.find("altname:", at + 1);
        std::string block = output.substr(at, next == std::string::npos ? next : next - at);
        at = at + 1;
        size_t created = block.find("create_time:");
        if (created != std::string::npos)
            seen[n].created = block.substr(created, block.find('\n', created) - created);
        size_t attributes = block.find("attributes:");
        size_t open = block.find('(', attributes);
        if (attributes != std::string::npos && open != std::string::npos)
            seen[n].attributes = static_cast<uint32_t>(std::strtoul(&block[open + 1], nullptr, 16));
    }
    return seen;
}

std::string Name(const std::string& target) {
    return target.substr(3); // past "C:\"
}

std::vector<std::string> NormalSearch(const char* pattern) {
    std::vector<std::string> names;
    FindHandle h = FIND_NEW;
    FindEntry e;
    for (Result rc = FindFirst(pattern, &h, ATTR_NORMAL, &e); rc == RC_OK; rc = FindNext(h, &e))
        names.push_back(e.name);
    FindClose(h);
    return names;
}

std::string ReadEa(const char* path, const char* name) {
    char value[64];
    uint16_t length = 0;
    uint8_t flags = 0;
    Result rc = ReadExtendedAttribute(path, name, value, sizeof value, &length, &flags);
    return rc == RC_OK ? std::string(value, length) : "<" + std::to_string(rc) + ">";
}

bool IsFolder(const std::string& target) {
    return target.find('.') == std::string::npos;
}

void LayOut(MachineFixture* m, const std::vector<std::string>& targets) {
    m->Drive('C');
    for (const std::string& t : targets) {
        if (IsFolder(t))
            m->Folder(t);
        else
            m->File(t, "content");
    }
    m->File("C:\\NOTE.TXT", "note");
    m->Load();
}

} // namespace

// Samba sets, the layer reads, the layer changes, Samba reads: the record
// Samba wrote keeps every byte but its attributes.
TEST(SambaShare, WhatSambaSetsTheLayerSeesAndChangesInPlace) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    struct Case {
        const char* target;
        const char* setmode; // through Samba
        uint16_t seen;       // by the layer, without the folder bit
        uint16_t set;        // then through the layer
    } cases[] = {
        {"C:\\H.TXT", "+h", ATTR_HIDDEN, ATTR_HIDDEN | ATTR_READONLY},
        {"C:\\S.TXT", "+s", ATTR_SYSTEM, ATTR_NORMAL},
        {"C:\\A.TXT", "+a", ATTR_ARCHIVE, ATTR_ARCHIVE | ATTR_SYSTEM},
        {"C:\\R.TXT", "+r", ATTR_READONLY, ATTR_NORMAL},
        {"C:\\ALL.TXT", "+rhsa", ALL, ATTR_ARCHIVE},
        {"C:\\DH", "+h", ATTR_HIDDEN, ATTR_NORMAL},
        {"C:\\DS", "+s", ATTR_SYSTEM, ATTR_SYSTEM | ATTR_HIDDEN},
        {"C:\\DR", "+r", ATTR_READONLY, ATTR_NORMAL},
        {"C:\\DALL", "+rhsa", ALL, ATTR_HIDDEN},
    };
    std::vector<std::string> targets, names;
    for (const Case& c : cases) {
        targets.push_back(c.target);
        names.push_back(Name(c.target));
    }
    MachineFixture m;
    LayOut(&m, targets);
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");

    std::string commands = "setea NOTE.TXT COLOUR blue; ";
    for (const Case& c : cases)
        commands += "setmode " + Name(c.target) + " " + c.setmode + "; ";
    server.Client(commands);
    std::map<std::string, Seen> before = AllInfo(server, names);

    std::map<std::string, std::string> records;
    for (const Case& c : cases) {
        uint16_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        EXPECT_EQ(before[Name(c.target)].attributes, uint32_t{c.seen} | folder) << c.target;
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes(c.target, &got), RC_OK) << c.target;
        EXPECT_EQ(got, c.seen | folder) << c.target;
        records[c.target] = HostXattr(m.HostPath(c.target), "user.DOSATTRIB");
    }
    // What Samba hid, a normal search does not list.
    EXPECT_EQ(NormalSearch("C:\\*.TXT"), (std::vector<std::string>{"A.TXT", "NOTE.TXT", "R.TXT"}));
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "COLOUR"), "blue");

    for (const Case& c : cases)
        ASSERT_EQ(SetFileAttributes(c.target, c.set), RC_OK) << c.target;
    std::map<std::string, Seen> after = AllInfo(server, names);
    for (const Case& c : cases) {
        uint32_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        uint32_t stored = c.set | folder;
        EXPECT_EQ(after[Name(c.target)].attributes, stored ? stored : SAMBA_NORMAL) << c.target;
        EXPECT_EQ(after[Name(c.target)].created, before[Name(c.target)].created) << c.target;
        // Samba's record: only the attribute field (offset 12) has changed.
        std::string expected = records[c.target];
        ASSERT_EQ(expected.size(), 24u) << c.target;
        for (int i = 0; i < 4; ++i)
            expected[12 + static_cast<size_t>(i)] = static_cast<char>((stored >> (8 * i)) & 0xFF);
        EXPECT_EQ(HostXattr(m.HostPath(c.target), "user.DOSATTRIB"), expected) << c.target;
    }
}

// The layer sets, Samba reads, Samba changes, the layer reads.
TEST(SambaShare, WhatTheLayerSetsSambaSeesAndChanges) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    struct Case {
        const char* target;
        uint16_t set;        // through the layer
        const char* setmode; // then through Samba
        uint16_t after;      // seen by the layer, without the folder bit
    } cases[] = {
        {"C:\\H.TXT", ATTR_HIDDEN, "-h", ATTR_NORMAL},
        {"C:\\S.TXT", ATTR_SYSTEM, "+h", ATTR_SYSTEM | ATTR_HIDDEN},
        {"C:\\A.TXT", ATTR_ARCHIVE, "+r", ATTR_ARCHIVE | ATTR_READONLY},
        {"C:\\HSA.TXT", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "-s", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"C:\\R.TXT", ATTR_READONLY, "+h", ATTR_READONLY | ATTR_HIDDEN},
        {"C:\\DH", ATTR_HIDDEN, "+s", ATTR_HIDDEN | ATTR_SYSTEM},
        {"C:\\DS", ATTR_SYSTEM, "-s", ATTR_NORMAL},
        {"C:\\DA", ATTR_ARCHIVE, "+h", ATTR_ARCHIVE | ATTR_HIDDEN},
        {"C:\\DHSA", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "-h", ATTR_SYSTEM | ATTR_ARCHIVE},
        {"C:\\DR", ATTR_READONLY, "-r", ATTR_NORMAL},
    };
    std::vector<std::string> targets, names;
    for (const Case& c : cases) {
        targets.push_back(c.target);
        names.push_back(Name(c.target));
    }
    MachineFixture m;
    LayOut(&m, targets);
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");

    for (const Case& c : cases)
        ASSERT_EQ(SetFileAttributes(c.target, c.set), RC_OK) << c.target;
    ASSERT_EQ(WriteExtendedAttribute("C:\\NOTE.TXT", "COLOUR", "green", 5, 0), RC_OK);
    std::map<std::string, Seen> seen = AllInfo(server, names);
    for (const Case& c : cases) {
        uint32_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        EXPECT_EQ(seen[Name(c.target)].attributes, c.set | folder) << c.target;
    }
    std::string eas = server.Client("geteas NOTE.TXT");
    EXPECT_NE(eas.find("COLOUR"), std::string::npos) << eas;
    EXPECT_NE(eas.find("green"), std::string::npos) << eas;

    std::string commands = "setea NOTE.TXT COLOUR red; ";
    for (const Case& c : cases)
        commands += "setmode " + Name(c.target) + " " + c.setmode + "; ";
    server.Client(commands);
    for (const Case& c : cases) {
        uint16_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes(c.target, &got), RC_OK) << c.target;
        EXPECT_EQ(got, c.after | folder) << c.target;
    }
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "COLOUR"), "red");
}
