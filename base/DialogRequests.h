#pragma once
// The dialogs the service engine and run control ask for, from either
// thread (through the request bridge on the worker), and the notices the
// worker sends to the Wait and progress dialogs.
//
// The dialogs' procedures come from the registry (base/DialogProcedures.h).
// A template without a registered procedure is written to standard error
// and answered as that dialog's cancel or keep answer, never shown.

#include "platform/shell/Types.h"

#include <cstdint>

// Dialog templates asked for here.
constexpr uint16_t DLG_FILE_IN_USE = 202;
constexpr uint16_t DLG_UPDATING_FILES = 203;
constexpr uint16_t DLG_INSERT_DISKETTE = 204;     // 3.5-inch icon, also for a hard disk
constexpr uint16_t DLG_INSERT_DISKETTE_525 = 224; // 5.25-inch icon
constexpr uint16_t DLG_PROTECTED_FILE = 206;
constexpr uint16_t DLG_KEEP_OLD_FILE = 208;
constexpr uint16_t DLG_NEWER_FILE = 209;
constexpr uint16_t DLG_WAIT = 223;

// What the insert-diskette dialog checks (`checkFlags`).
constexpr uint16_t DSK_CHECK_LABEL = 0x01;  // the volume label is "DISK " and the number - 1
constexpr uint16_t DSK_SAME_PACKAGE = 0x04; // the label file's level is the package's

// The creation parameter of the insert-diskette dialog.
struct DisketteRequest {
    uint16_t messageId;      // the request's text (24)
    uint16_t checkFlags;     // DSK_*
    uint16_t disketteNumber; // counted from 1
    char expectedLabel[14];  // written by the dialog, zero-terminated
};

// The creation parameter of the file-in-use dialog.
struct FileInUseRecord {
    const char* file;
    const char* product;
};

// Answers of the file-in-use dialog.
constexpr uint16_t IN_USE_RETRY = 0;
constexpr uint16_t IN_USE_REBOOT = 8;

// Media kinds of serviceState.mediaType.
constexpr uint16_t MEDIA_UNKNOWN = 0;
constexpr uint16_t MEDIA_525 = 1;   // a 5.25-inch high-capacity diskette drive
constexpr uint16_t MEDIA_OTHER = 2; // 3.5-inch, or not a diskette drive

// Asks for diskette `disketteNumber` until it is in the source drive.
// From a directory source nothing is shown: only the number is recorded in
// the package label. Always answers 1.
uint16_t PromptForDiskette(uint16_t disketteNumber, uint16_t checkFlags, qrx::WindowHandle owner,
                           uint16_t messageId);
// The media kind of the source drive from its device parameters.
uint16_t ProbeDisketteDrive();

// A file held open by a running program (worker). Returns after Retry;
// after Reboot asks for diskette 1, posts REQ_RESTART_FROM_DISKETTE and
// never returns: the worker stays blocked until the machine restarts.
void AskFileInUse(const char* file, const char* product);
// 1: replace the newer installed file; 0: keep it.
uint16_t AskNewerFile(const char* file, qrx::WindowHandle owner);
// 1: replace the read-only, hidden or system file; 0: keep it.
uint16_t AskProtectedFile(const char* file, qrx::WindowHandle owner);
// 1: the file stays unserviced; 0: the user went back.
uint16_t AskKeepOldFile(const char* file, qrx::WindowHandle owner);
// A message box with OK and the information icon.
void ShowInformation(const char* text, const char* caption, qrx::WindowHandle owner,
                     uint16_t helpId);

// The Wait dialog showing message `messageId`, until UM_CLOSE. 0 when it
// cannot be loaded.
qrx::WindowHandle OpenWaitDialog(uint16_t messageId, qrx::WindowHandle owner);
// The progress dialog (owner the frame), for the worker: back as soon as
// it exists; the interface runs it until UM_CLOSE and destroys it.
qrx::WindowHandle ShowProgressDialog(uint16_t lastDiskette);

// Notices to the Wait and progress dialogs.
void StepProgress(qrx::WindowHandle dialog); // posts UM_STEP
// Sends UM_PROGRESS. From a directory source only the first call of the
// run sends.
void SendProgress(qrx::WindowHandle dialog, uint16_t disketteNumber, uint16_t steps);
// Window 0: nothing. Otherwise posts UM_SET_TEXT with a pool copy of
// `text`, which the receiver frees.
void PostStatusText(qrx::WindowHandle window, const char* text);
void SendCloseRequest(qrx::WindowHandle dialog); // sends UM_CLOSE
void CloseDialog(qrx::WindowHandle dialog);      // sends UM_CLOSE, then destroys it
