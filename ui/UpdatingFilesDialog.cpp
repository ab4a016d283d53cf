#include "ui/UpdatingFilesDialog.h"

#include "base/MemoryPool.h"
#include "base/MessageTable.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/StatusLine.h"
#include "platform/shell/Window.h"
#include "ui/Artwork.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"
#include "ui/ProgressControl.h"

#include <cstdio>

using namespace qrx;

namespace {

constexpr uint16_t MSG_DISKETTE_OF = 72; // "Diskette %s of %s"

void SetPercent(uint16_t percent) {
    SendMessage(serviceState.progressControl, UM_SET_PERCENT, MakeParam(percent, 0), 0);
}

void Initialize(WindowHandle dialog, uint16_t disketteCount) {
    // The template item serves as a placeholder: its position and size become the bar's.
    WindowPos place{};
    QueryWindowPos(DialogItem(dialog, ITEM_PROGRESS_PLACE), &place);
    serviceState.progressControl = CreateProgressControl(
        dialog, place.x, place.y, place.cx, place.cy, UPDATING_BAR_BAND, UPDATING_BAR_BORDER,
        BITMAP_PROGRESS_TILE, COLOR_BLACK, SYSTEM_COLOR_DIALOG_BACKGROUND, COLOR_BLACK);
    serviceState.disketteCount = disketteCount;
    serviceState.disketteSteps = 0;
    serviceState.stepsDone = 0;
    CenterDialog(dialog);
}

std::string ItemText(WindowHandle dialog, uint16_t item) {
    char text[260] = "";
    QueryDialogItemText(dialog, item, text, sizeof text);
    return text;
}

void ShowStatus(WindowHandle dialog) {
    std::string disketteLine =
        (serviceState.flags & SERVICE_FROM_DIRECTORY) ? "" : ItemText(dialog, ITEM_MESSAGE);
    ShowStatusLine(ProgressStatusText(serviceState.stepsDone, serviceState.disketteSteps,
                                      disketteLine, ItemText(dialog, ITEM_CURRENT_FILE)));
}

void Step() {
    // Keeps stepsDone from passing disketteSteps, so the bar stays within 100 %. With both at 0,
    // as after initialization, a step is dropped.
    if (serviceState.stepsDone >= serviceState.disketteSteps)
        return;
    ++serviceState.stepsDone;
    SetPercent(StepPercent(serviceState.stepsDone, serviceState.disketteSteps));
}

void StartDiskette(WindowHandle dialog, uint16_t diskette, uint16_t steps) {
    serviceState.stepsDone = 0;
    serviceState.disketteSteps = steps;
    SetPercent(0);
    SetDialogItemText(dialog, ITEM_CURRENT_FILE, "");
    // With a directory as source the diskette line is left alone; the bar and file line are
    // already reset.
    if (serviceState.flags & SERVICE_FROM_DIRECTORY)
        return;
    char number[8], count[8];
    std::snprintf(number, sizeof number, "%u", unsigned(diskette));
    std::snprintf(count, sizeof count, "%u", unsigned(serviceState.disketteCount));
    const MessageArgument arguments[] = {number, count};
    char line[128];
    LoadMessage(MSG_DISKETTE_OF, sizeof line, line, arguments, 2);
    SetDialogItemText(dialog, ITEM_MESSAGE, line);
}

} // namespace

std::string ProgressStatusText(uint16_t done, uint16_t steps, const std::string& disketteLine,
                               const std::string& fileLine) {
    std::string text = std::to_string(done) + " of " + std::to_string(steps) + " files";
    for (const std::string* part : {&disketteLine, &fileLine})
        if (!part->empty())
            text += "  " + *part;
    return text;
}

uint16_t StepPercent(uint16_t done, uint16_t steps) {
    // Avoids a division by zero for a diskette without steps.
    if (steps == 0)
        return 0;
    // Rounds down: 2 of 3 steps give 66, and 100 comes only with the last step.
    return uint16_t(uint32_t(done) * 100u / steps);
}

MResult UpdatingFilesDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog, LowWord(mp2));
        return 0;
    case QM_COMMAND:
        return 0;
    case UM_STEP:
        Step();
        ShowStatus(dialog);
        return 0;
    case UM_CLOSE:
        EndStatusLine();
        DismissDialog(dialog, 1);
        return 0;
    case UM_SET_TEXT: {
        char* text = ParamPointer<char>(mp1);
        SetDialogItemText(dialog, ITEM_CURRENT_FILE, text);
        if (text)
            PoolFree(text);
        ShowStatus(dialog);
        return 0;
    }
    case UM_PROGRESS:
        StartDiskette(dialog, LowWord(mp1), LowWord(mp2));
        ShowStatus(dialog);
        return 0;
    case QM_DESTROY:
        EndStatusLine();
        serviceState.progressControl = NO_WINDOW;
        break;
    default:
        break;
    }
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}
