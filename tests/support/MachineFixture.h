#pragma once
// Lays out a Quarix machine in a temporary host folder for a test: the
// machine description, drives, folders, files, attributes, extended
// attributes and times. Load() makes it the machine of the test process and
// points QRX_MACHINE at it, so children see the same drives.
//
//   MachineFixture m;
//   m.Drive('C').Drive('D', "network")
//    .File("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", bytes)
//    .Attributes("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", qrx::ATTR_READONLY);
//   m.Load();
//
// Target paths given here are laid out on the host exactly as spelled
// (case kept); attributes and extended attributes go through the kernel
// services, so they are stored the way the tool stores them.

#include "platform/kernel/Machine.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class MachineFixture {
  public:
    MachineFixture();
    ~MachineFixture();
    MachineFixture(const MachineFixture&) = delete;
    MachineFixture& operator=(const MachineFixture&) = delete;

    // The temporary folder; removed by the destructor.
    const std::string& Root() const { return root_; }

    MachineFixture& Boot(char letter);
    // Argument 0 as the tool sees it (`program`), e.g. "A:\\TENDRAK.EXE".
    MachineFixture& Program(const std::string& targetPath);
    // A drive with its folder. `kind`: fixed, removable, cdrom, network.
    // `extraToml` adds lines to the drive's table, e.g. "free = \"10M\"".
    MachineFixture& Drive(char letter, std::string_view kind = "fixed",
                          std::string_view extraToml = "");
    // A diskette (or removable) drive with one medium per label; `inserted`
    // is 1-based, 0 = empty.
    MachineFixture& Diskette(char letter, const std::vector<std::string>& labels, int inserted,
                             std::string_view form = "3.5", std::string_view kind = "diskette");
    // Raw TOML appended to the description ([country], [machine], [screen],
    // [profile.X], [programs], [shares] tables).
    MachineFixture& Toml(std::string_view lines);

    MachineFixture& Folder(const std::string& targetPath);
    MachineFixture& File(const std::string& targetPath, std::string_view content);
    MachineFixture& File(const std::string& targetPath, const std::vector<uint8_t>& bytes);
    // A file on medium `medium` (1-based) of a diskette drive; `relativePath`
    // without drive, e.g. "FIX\\P1\\KVT$PROD.001".
    MachineFixture& MediumFile(char letter, int medium, const std::string& relativePath,
                               std::string_view content);
    MachineFixture& MediumFile(char letter, int medium, const std::string& relativePath,
                               const std::vector<uint8_t>& bytes);

    // Applied through the kernel at Load() (or at once when loaded).
    MachineFixture& Attributes(const std::string& targetPath, uint16_t attributes);
    MachineFixture& ExtendedAttribute(const std::string& targetPath, const std::string& name,
                                      std::string_view value, uint8_t flags = 0);
    // Last-write time in the machine's local time.
    MachineFixture& Modified(const std::string& targetPath, int year, int month, int day,
                             int hour = 12, int minute = 0, int second = 0);

    // The host path of a target path as this fixture lays it out. On a
    // diskette or removable drive it is the medium inserted when the drive
    // was described (a test fails when none is).
    std::string HostPath(const std::string& targetPath) const;
    std::string MediumHostPath(char letter, int medium) const;
    std::string DescriptionPath() const { return root_ + "/machine.toml"; }
    // The description text as written by Load().
    std::string DescriptionText() const;

    // Writes the description, loads it, makes it current, sets QRX_MACHINE.
    // Fails the test (ADD_FAILURE) when the description does not load.
    void Load();
    bool Loaded() const { return loaded_; }

  private:
    struct Pending {
        enum Kind { Attr, Ea } kind;
        std::string path;
        uint16_t attributes = 0;
        std::string name;
        std::string value;
        uint8_t flags = 0;
    };
    void Apply(const Pending& p);
    void WriteHostFile(const std::string& hostPath, const void* data, size_t size);

    std::string root_;
    std::string head_;    // top-level keys
    std::string program_; // the `program` line, if any
    std::string tables_;  // drive tables and raw TOML
    std::vector<Pending> pending_;
    std::map<char, int> insertedMedia_; // drives with media: letter -> medium, 0 = none
    bool loaded_ = false;
};
