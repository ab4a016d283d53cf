#include "ui/InsertDisketteDialog.h"

#include "base/DiskLabel.h"
#include "base/HardErrorPopupsOff.h"
#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Machine.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "products/LabelFile.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace qrx;

namespace {

constexpr uint16_t MSG_REMOVE_DISKETTE = 23; // "Remove the diskette from drive %c."
constexpr uint16_t RC_DRIVE_NOT_READY = 21;

// Upper case is needed for the drive number and the drive lookup below. The cast keeps toupper
// defined for characters above 127.
char SourceDrive() {
    return char(std::toupper(static_cast<unsigned char>(serviceState.sourcePath[0])));
}

// The volume label of the source drive, without the hard-error pop-ups.
uint16_t ReadVolumeLabel(char* label, uint16_t capacity) {
    label[0] = '\0';
    uint16_t rc = 0;
    {
        HardErrorPopupsOff popupsOff;
        rc = QueryVolumeLabel(uint16_t(SourceDrive() - 'A' + 1), label, capacity);
    }
    if (rc != 0)
        label[0] = '\0';
    return rc;
}

// Answers 0 when the right diskette is in the drive (and takes its label
// file as the package's); otherwise the volume label's error, or 1.
uint16_t CheckDiskette(DisketteRequest* request, bool initializing) {
    char volume[12];
    uint16_t rc = ReadVolumeLabel(volume, sizeof volume);
    // Done before the read error is returned, so the label is there for later checks even if the
    // drive was empty at first. Diskette 1 expects "DISK 0".
    if (initializing && (request->checkFlags & DSK_CHECK_LABEL))
        std::snprintf(request->expectedLabel, sizeof request->expectedLabel, "DISK %u",
                      unsigned(request->disketteNumber - 1));
    if (rc != 0)
        return rc;
    if (!(request->checkFlags & DSK_CHECK_LABEL) ||
        CompareNoCase(volume, request->expectedLabel) != 0)
        return 1;
    DiskLabel label{};
    if (ReadDiskLabel(&label) != 0 || label.disketteNumber != request->disketteNumber)
        return 1;
    // The level is compared as raw bytes over its full width, and before packageLabel is
    // overwritten below.
    if ((request->checkFlags & DSK_SAME_PACKAGE) &&
        std::memcmp(label.level, serviceState.packageLabel.level, sizeof label.level) != 0)
        return 1;
    serviceState.packageLabel = label;
    return 0;
}

void ShowPrompt(WindowHandle dialog, const DisketteRequest* request, uint16_t labelError) {
    char drive = SourceDrive();
    char text[1024];
    // With an empty drive there is nothing to remove, so the upper text keeps the blank of the
    // template.
    if (labelError != RC_DRIVE_NOT_READY) {
        const MessageArgument letter{uint16_t(uint8_t(drive))};
        LoadMessage(MSG_REMOVE_DISKETTE, sizeof text, text, &letter, 1);
        SetDialogItemText(dialog, ITEM_DISKETTE_REMOVE, text);
    }
    // Only this message takes arguments. The package name comes from the label accepted last,
    // since the failed check left it alone.
    if (request->messageId == MSG_INSERT_DISKETTE && (request->checkFlags & DSK_CHECK_LABEL)) {
        const MessageArgument arguments[] = {serviceState.packageLabel.name,
                                             request->disketteNumber, uint16_t(uint8_t(drive))};
        LoadMessage(request->messageId, sizeof text, text, arguments, 3);
    } else {
        LoadMessage(request->messageId, sizeof text, text, nullptr, 0);
    }
    SetDialogItemText(dialog, ITEM_DISKETTE_REQUEST, text);
    Alarm(ALARM_WARNING);
    SetUpDialogFrame(dialog, MENU_DIALOG_FIXED);
    CenterDialog(dialog);
}

// For the automation script: the medium of the source drive that carries
// the expected label, else the one counted like the diskettes.
MResult MediumAsked(const DisketteRequest* request) {
    char drive = SourceDrive();
    uint16_t index = request->disketteNumber;
    const MachineDescription& machine = CurrentMachine();
    auto found = machine.drives.find(drive);
    if (found != machine.drives.end())
        for (size_t i = 0; i < found->second.media.size(); ++i)
            if (CompareNoCase(found->second.media[i].label.c_str(), request->expectedLabel) == 0)
                index = uint16_t(i + 1);
    return MakeParam(uint16_t(uint8_t(drive)), index);
}

} // namespace

MResult InsertDisketteDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    auto* request = static_cast<DisketteRequest*>(QueryDialogCreateParam(dialog));
    if (request == nullptr)
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    switch (msg) {
    case QM_INIT_DIALOG: {
        serviceState.disketteRequest = request;
        uint16_t rc = CheckDiskette(request, true);
        if (rc == 0)
            DismissDialog(dialog, 1); // never shown
        else
            ShowPrompt(dialog, request, rc);
        return 0;
    }
    case QM_COMMAND:
        // The id is not looked at: Esc also runs the check, and ends the dialog with 1 if the
        // diskette is right.
        if (CheckDiskette(request, false) == 0)
            DismissDialog(dialog, 1);
        else
            Alarm(ALARM_WARNING);
        return 0;
    case QM_SCRIPT_MEDIUM:
        return MediumAsked(request);
    case QM_DESTROY:
        // Clears the pointer only while it is still this dialog's, so the request of another
        // prompt survives.
        if (serviceState.disketteRequest == request)
            serviceState.disketteRequest = nullptr;
        break;
    default:
        break;
    }
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}
