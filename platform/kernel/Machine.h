#pragma once
// The machine description: the TOML file that QRX_MACHINE names. It says
// which drives exist and where they live on the host, the country, the
// firmware data, the screen, the user profile, shares and program stand-ins.
//
// Threading: loaded once at start, before any second thread exists; read-only
// afterwards except for the inserted medium of removable drives (Drives.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qrx {

enum class DriveKind { Diskette, Fixed, Removable, Cdrom, Network };

struct Medium {
    std::string hostPath; // absolute
    std::string label;
};

struct DriveDescription {
    char letter = 0;
    DriveKind kind = DriveKind::Fixed;
    std::string hostPath; // absolute; empty for diskette and removable drives
    std::string fs;       // file-system name the drive reports
    std::string label;
    std::string form = "3.5";        // diskette form: "3.5" or "5.25"
    std::vector<Medium> media;       // diskette and removable drives
    uint16_t inserted = 0;           // 1-based index into media, 0 = empty
    std::optional<uint64_t> freeCap; // bytes
    bool needsCheck = false;
};

struct CountryDescription {
    uint16_t dateFormat = 0;
    std::string dateSeparator = "-";
    std::string timeSeparator = ":";
    uint16_t codePage = 850;
    uint16_t country = 1;
};

struct MachineFirmware {
    uint8_t model = 0;
    uint8_t submodel = 0;
    uint8_t revision = 0;
};

struct MachineDescription {
    std::string file; // the description's own host path
    char boot = 'C';
    std::string program; // argument 0 as the tool sees it: `program`, else where the
                         // running host file lies on a drive, else empty
    CountryDescription country;
    std::optional<MachineFirmware> firmware;
    int screenWidth = 640;
    int screenHeight = 480;
    std::map<std::string, std::map<std::string, int32_t>> profile; // application -> key -> value
    std::map<char, DriveDescription> drives;
    std::map<std::string, std::string> shares;   // "\\SERVER\SHARE" (upper-cased) -> host path
    std::map<std::string, std::string> programs; // target name (upper-cased) -> host command
};

// Loads `hostFile`. On failure answers false and sets `error` to one line
// naming the file, the line and the key ("FILE:LINE: KEY: what is wrong").
bool LoadMachine(const std::string& hostFile, MachineDescription* machine, std::string* error);

// What every program says, after its name, when QRX_MACHINE is not set.
inline constexpr char MACHINE_NOT_SET[] =
    "QRX_MACHINE is not set; it names the machine description (a TOML file, see "
    "tendrak-machine(5)) to run on; \"./run demo\" lays out a sample one";

// Loads the description QRX_MACHINE names and makes it the machine of this
// process. On failure writes the one-line error to standard error and
// answers false; the caller ends with exit status 1.
bool StartMachine();

// Makes `machine` the machine of this process (tests and tools).
void UseMachine(const MachineDescription& machine);

// The machine of this process. Only valid after StartMachine or UseMachine.
const MachineDescription& CurrentMachine();
MachineDescription& MutableMachine(); // the diskette changer only

} // namespace qrx
