#pragma once
// Everything the folders below the interface may ask of the person: the
// error report, the questions (diskette, file in use, newer, protected or
// kept file), information and Wait boxes, the progress dialog and its
// notices, status text, and the two announcements of the service phase.
//
// The operations below are the callers' side. Each hands its request to
// the port that run control connected (the interface's, through the
// request bridge when called on the worker; a test's stand-in in tests).
// An entry the port leaves empty, and every entry before a port is
// connected, gets the answer of nobody there: the request is said on
// standard error and answered as its no-harm choice (named below).
//
// Threading: every operation may be called from either thread unless said
// otherwise. Connect the port before the worker starts; never call one of
// these while holding a lock the interface thread may take.

#include "base/MessageTable.h"

#include <cstdint>

// Flags of ReportError: the first of the first four set chooses the dialog.
constexpr uint16_t ERR_FATAL = 0x0001;
constexpr uint16_t ERR_RETRY = 0x0002;
constexpr uint16_t ERR_RETRY_CANCEL = 0x0004;
constexpr uint16_t ERR_YES_NO = 0x0008;
constexpr uint16_t ERR_ALLOW_EXIT = 0x0010;

// Answers of the error dialogs: the id of the button chosen (Exit never
// reaches the caller).
constexpr uint16_t ANSWER_CANCEL = 2;
constexpr uint16_t ANSWER_YES = 6;
constexpr uint16_t ANSWER_NO = 7;
constexpr uint16_t ANSWER_RETRY = 9;
constexpr uint16_t ANSWER_EXIT = 15;

// What the insert-diskette dialog checks (`checkFlags`).
constexpr uint16_t DSK_CHECK_LABEL = 0x01;  // the volume label is "DISK " and the number - 1
constexpr uint16_t DSK_SAME_PACKAGE = 0x04; // the label file's level is the package's

// The creation parameter of the insert-diskette dialog.
struct DisketteRequest {
    uint16_t messageId;      // the request's text (MSG_INSERT_DISKETTE)
    uint16_t checkFlags;     // DSK_*
    uint16_t disketteNumber; // counted from 1
    char expectedLabel[14];  // written by the dialog, zero-terminated
};

// The creation parameter of the file-in-use dialog.
struct FileInUseRecord {
    const char* file;
    const char* product;
};

// Answers of the file-in-use question. Nobody there to ask answers
// IN_USE_NOBODY: the caller decides what stands for it.
constexpr uint16_t IN_USE_RETRY = 0;
constexpr uint16_t IN_USE_REBOOT = 8;
constexpr uint16_t IN_USE_NOBODY = 0xFFFE;

// Media kinds of serviceState.mediaType.
constexpr uint16_t MEDIA_UNKNOWN = 0;
constexpr uint16_t MEDIA_525 = 1;   // a 5.25-inch high-capacity diskette drive
constexpr uint16_t MEDIA_OTHER = 2; // 3.5-inch, or not a diskette drive

// The port: one function for each thing the person is asked or shown.
// Window handles are the shell's (0 none, 1 the desktop).
struct PersonPort {
    // The error report as the person sees it: the answer (ANSWER_*), or
    // never back when Exit is chosen. The arguments are ReportError's.
    uint16_t (*reportError)(uint16_t code, uint16_t textId, uint16_t secondTextId,
                            const MessageArgument* arguments, uint16_t argumentCount,
                            uint16_t flags, uint32_t owner) = nullptr;
    // The insert-diskette dialog for `request` (the 5.25-inch icon when
    // `mediaType` is MEDIA_525); back once the diskette asked for is in.
    void (*askForDiskette)(DisketteRequest* request, uint16_t mediaType, uint32_t owner) = nullptr;
    // The file-in-use question, after the warning alarm: IN_USE_*.
    uint16_t (*askFileInUse)(const FileInUseRecord* record, uint32_t owner) = nullptr;
    // The permission questions about `file`: 1 replace (keep old: the file
    // stays unserviced), 0 keep (keep old: the user went back).
    uint16_t (*askNewerFile)(const char* file, uint32_t owner) = nullptr;
    uint16_t (*askProtectedFile)(const char* file, uint32_t owner) = nullptr;
    uint16_t (*askKeepOldFile)(const char* file, uint32_t owner) = nullptr;
    // A box with OK and the information icon.
    void (*showInformation)(const char* text, const char* caption, uint32_t owner,
                            uint16_t helpId) = nullptr;
    // The Wait box showing message `messageId`: back once it exists (0 when
    // it cannot be shown); it stays until closed.
    uint32_t (*openWaitDialog)(uint16_t messageId, uint32_t owner) = nullptr;
    // The progress dialog: back once it exists (0 when it cannot be shown);
    // it runs until closed and then goes.
    uint32_t (*showProgressDialog)(uint16_t lastDiskette, uint32_t owner) = nullptr;
    // Progress notices: one step done; a new diskette and its steps (back
    // once the dialog has it); a status line (the port copies `text`).
    void (*stepProgress)(uint32_t dialog) = nullptr;
    void (*sendProgress)(uint32_t dialog, uint16_t disketteNumber, uint16_t steps) = nullptr;
    void (*postStatusText)(uint32_t window, const char* text) = nullptr;
    // Closing a Wait or progress dialog: asked and waited for; asked
    // without waiting, when the dialog is still there; asked, then the
    // window destroyed.
    void (*sendCloseRequest)(uint32_t dialog) = nullptr;
    void (*postCloseRequest)(uint32_t dialog) = nullptr;
    void (*closeDialog)(uint32_t dialog) = nullptr;
    // The service phase's announcements: the machine must be restarted from
    // diskette 1 (the restart notice, which never closes); service done
    // (message 30, then the run ends).
    void (*restartFromDiskette)() = nullptr;
    void (*serviceDone)() = nullptr;
};

// The two texts of an error report, as ReportError's arguments name them:
// message `textId` (or, when it is 0, the one text in `arguments`), and
// message `secondTextId` or nothing. Every answerer of a report reads them
// this way.
constexpr uint16_t REPORT_TEXT_SIZE = 260;
struct ReportTexts {
    char first[REPORT_TEXT_SIZE] = "";
    char second[REPORT_TEXT_SIZE] = "";
};
void LoadReportTexts(uint16_t textId, uint16_t secondTextId, const MessageArgument* arguments,
                     uint16_t argumentCount, ReportTexts* texts);

// The port every operation below uses; null: nobody there. The record must
// outlive its use (a static one).
void ConnectPersonPort(const PersonPort* port);

// code: the exit code if the user chooses Exit. textId: the message, or 0
// when `arguments` is itself one text to show. Never returns when the user
// chooses Exit. Nobody there: the text on standard error, and a report that
// offers Exit ends the process with `code`; else answers 0.
uint16_t ReportError(uint16_t code, uint16_t textId, uint16_t secondTextId,
                     const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                     uint32_t owner);

// Asks for diskette `disketteNumber` until it is in the source drive.
// From a directory source nothing is asked: only the number is recorded in
// the package label. Always answers 1.
uint16_t PromptForDiskette(uint16_t disketteNumber, uint16_t checkFlags, uint32_t owner,
                           uint16_t messageId);
// The media kind of the source drive from its device parameters.
uint16_t ProbeDisketteDrive();

// A file held open by a running program (worker). Returns after Retry (and
// when nobody is there); after Reboot asks for diskette 1, announces the
// restart and never returns: the worker stays blocked until the machine
// restarts.
void AskFileInUse(const char* file, const char* product);
// The file-in-use question only (the pre-service checks): IN_USE_*.
uint16_t AskFileInUseAnswer(const char* file, const char* product);
// 1: replace the newer installed file; 0: keep it (also nobody there).
uint16_t AskNewerFile(const char* file, uint32_t owner);
// 1: replace the read-only, hidden or system file; 0: keep it (also nobody
// there).
uint16_t AskProtectedFile(const char* file, uint32_t owner);
// 1: the file stays unserviced (also nobody there); 0: the user went back.
uint16_t AskKeepOldFile(const char* file, uint32_t owner);
void ShowInformation(const char* text, const char* caption, uint32_t owner, uint16_t helpId);

// The Wait box; 0 when it cannot be shown (nobody there).
uint32_t OpenWaitDialog(uint16_t messageId, uint32_t owner);
// The progress dialog (owner the frame), for the worker; 0 when it cannot
// be shown (nobody there).
uint32_t ShowProgressDialog(uint16_t lastDiskette);

// Notices to the Wait and progress dialogs; window 0: nothing.
void StepProgress(uint32_t dialog);
// From a directory source only the first call of the run sends.
void SendProgress(uint32_t dialog, uint16_t disketteNumber, uint16_t steps);
void PostStatusText(uint32_t window, const char* text);
void SendCloseRequest(uint32_t dialog);
void CloseWaitDialog(uint32_t dialog); // without waiting; a dialog gone is left alone
void CloseDialog(uint32_t dialog);

// The announcements of the service phase (worker).
void AnnounceRestartFromDiskette();
void AnnounceServiceDone();
