// tendrak-machine: shows the machine that QRX_MACHINE describes, as the
// kernel services see it: the drives table, the country and the firmware
// data.

#include "base/ProgramOptions.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/DeviceHandles.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/Process.h"

#include <cstdio>

namespace {

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when a kind is added. The "?" is for a value outside the enumeration.
const char* KindName(qrx::DriveKind kind) {
    switch (kind) {
    case qrx::DriveKind::Diskette:
        return "diskette";
    case qrx::DriveKind::Fixed:
        return "fixed";
    case qrx::DriveKind::Removable:
        return "removable";
    case qrx::DriveKind::Cdrom:
        return "cdrom";
    case qrx::DriveKind::Network:
        return "network";
    }
    return "?";
}

// Prints one row of the table. Each query stands alone: one that fails puts a mark or its error
// number into its own column, and the row is printed all the same.
void ShowDrive(const qrx::DriveDescription& d) {
    char device[3] = {d.letter, ':', 0};
    qrx::FsAttachment attachment{};
    (void)qrx::QueryFsAttachment(device, &attachment); // unanswered, the kind shows as "?"

    char freeText[24] = "-";
    qrx::FsAllocation allocation{};
    // Drives are numbered from 1 here, so C is 'C' - 'A' + 1 = 3.
    qrx::Result rc = qrx::QueryFsAllocation(static_cast<uint16_t>(d.letter - 'A' + 1), &allocation);
    if (rc == qrx::RC_OK) {
        // The leading 1ull makes the whole product 64 bits wide. 2,097,152 units of 8 sectors of
        // 512 bytes are 8,589,934,592 bytes, too many for 32 bits, and show as 8388608 KB.
        unsigned long long bytes =
            1ull * allocation.freeUnits * allocation.sectorsPerUnit * allocation.bytesPerSector;
        std::snprintf(freeText, sizeof freeText, "%llu", bytes / 1024);
    } else {
        std::snprintf(freeText, sizeof freeText, "(error %u)", unsigned{rc});
    }

    // The query is given 12 bytes; the rest of the array is room for the error text, as "(error
    // 1234)" already needs 13.
    char label[24] = "";
    rc = qrx::QueryVolumeLabel(static_cast<uint16_t>(d.letter - 'A' + 1), label, 12);
    if (rc != qrx::RC_OK)
        std::snprintf(label, sizeof label, "(error %u)", unsigned{rc});

    // Stays "?" when the drive opens but the request fails, or when opening fails for a reason
    // other than an empty drive.
    const char* removable = "?";
    qrx::FileHandle handle = qrx::NO_HANDLE;
    rc = qrx::OpenDevice(device, qrx::OPEN_DRIVE | qrx::SHARE_DENY_NONE, &handle);
    if (rc == qrx::RC_OK) {
        // The answer is the reverse of the column: 0 means removable and shows "yes".
        uint8_t fixed = 0;
        if (qrx::DeviceRequest(handle, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_REMOVABLE_MEDIA,
                               nullptr, 0, &fixed, 1) == qrx::RC_OK)
            removable = fixed ? "no" : "yes";
        // Closed whether or not the request was answered.
        qrx::CloseDevice(handle);
    } else if (rc == qrx::RC_NOT_READY) {
        // A drive that is not ready has no medium in it, so its medium can be taken out.
        removable = "yes (empty)";
    }

    std::printf("%c:  %-9s %-7s %-6s %12s  %-11s  %s\n", d.letter, KindName(d.kind),
                attachment.type == qrx::ATTACH_REMOTE_DRIVE ? "remote" : "local", attachment.fsName,
                freeText, label, removable);
}

// Prints the country's settings, then the present date and time written by those settings.
void ShowCountry() {
    qrx::CountryInfo info{};
    (void)qrx::QueryCountryInfo(&info); // refuses only a null record
    static const char* orders[] = {"month-day-year", "day-month-year", "year-month-day"};
    qrx::DateTime now{};
    (void)qrx::QueryDateTime(&now);
    // The remainder keeps the index inside the three names whatever number the record holds.
    std::printf("\nCountry %u, code page %u, dates %s with \"%s\", times with \"%s\"\n",
                info.country, info.codePage, orders[info.dateFormat % 3], info.dateSeparator,
                info.timeSeparator);
    const char* sep = info.dateSeparator;
    // Widened to unsigned because that is what %u reads.
    unsigned y = now.year, m = now.month, d = now.day;
    // Each branch prints the date without a line end; the time printed after them completes the
    // line. Any format other than the two named is written month first.
    if (info.dateFormat == qrx::DATE_DMY)
        std::printf("Now: %02u%s%02u%s%04u", d, sep, m, sep, y);
    else if (info.dateFormat == qrx::DATE_YMD)
        std::printf("Now: %04u%s%02u%s%02u", y, sep, m, sep, d);
    else
        std::printf("Now: %02u%s%02u%s%04u", m, sep, d, sep, y);
    std::printf(" %02u%s%02u\n", now.hours, info.timeSeparator, now.minutes);
}

// Without the device nothing is printed; with it, a refused request is told with its error number.
void ShowFirmware() {
    qrx::FileHandle handle = qrx::NO_HANDLE;
    if (qrx::OpenDevice("\\DEV\\OEMHLP$", qrx::ACCESS_READWRITE, &handle) != qrx::RC_OK)
        return;
    uint8_t data[8] = {};
    qrx::Result rc = qrx::DeviceRequest(handle, qrx::DEVICE_CATEGORY_MACHINE,
                                        qrx::MACHINE_QUERY_INFO, nullptr, 0, data, sizeof data);
    // The result is already in rc, so the handle is closed once for both outcomes.
    qrx::CloseDevice(handle);
    if (rc == qrx::RC_OK)
        std::printf("Machine: model 0x%02X, submodel 0x%02X, revision 0x%02X\n", data[0], data[2],
                    data[4]);
    else
        std::printf("Machine: no firmware data (error %u)\n", unsigned{rc});
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Shows the machine that QRX_MACHINE describes as the host layer sees it: its "
                 "drives (kind, file system, free space, label, removable), the country and the "
                 "firmware data. A second diskette in drive A is inserted and shown, then the "
                 "first one goes back.\n",
                 "tendrak-machine");
    AddProgramOptions(app);
    app.footer("\nExit status: 0, or 1 when the machine description cannot be loaded.\n"
               "Environment: QRX_MACHINE, the machine description. See tendrak-machine(1) and "
               "tendrak-machine(5).");
    // A status of 0 or more ends the program here; a negative one means go on.
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    // Must come before the queries below, which all ask about the machine loaded here.
    if (!qrx::StartMachine())
        return 1;
    const qrx::MachineDescription& machine = qrx::CurrentMachine();
    std::printf("Machine description: %s\n", machine.file.c_str());
    // The boot drive is counted from 1 as well: 3 gives 'A' + 3 - 1 = 'C'.
    std::printf("Boot drive: %c:\n\n", static_cast<char>('A' + qrx::BootDrive() - 1));
    std::printf("Drive kind      attach  fs          free KB  label        removable\n");
    for (const auto& [letter, drive] : machine.drives)
        ShowDrive(drive);
    ShowCountry();
    ShowFirmware();

    // The person changes the diskette: the drive now shows the second one.
    // The change holds for every process of the machine, so the first one
    // goes back in for the tool that starts next.
    if (qrx::MediaCount('A') > 1 && qrx::InsertMedium('A', 2) == qrx::RC_OK) {
        // Starts empty, and drive number 1 is A.
        char label[12] = "";
        (void)qrx::QueryVolumeLabel(1, label, sizeof label); // unread, it shows empty
        std::printf("\nDiskette 2 inserted in A: its label is \"%s\"\n", label);
        (void)qrx::InsertMedium('A', 1); // the drive just took medium 2 of them
    }
    // Failed queries show in the output and do not change the exit status.
    return 0;
}
