#pragma once
// The window procedures of the control, frame, menu, dialog and help
// classes, and small helpers they share. Internal.

#include "platform/shell/Types.h"

#include <cstdint>
#include <string>

namespace qrx::shell {

MResult StaticProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult ButtonProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult ListBoxProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult EditProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult FrameProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult TitleBarProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult MenuProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult DialogClassProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
MResult HelpClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);

constexpr const char* CLASS_FRAME = "#frame";
constexpr const char* CLASS_TITLE_BAR = "#titlebar";
constexpr const char* CLASS_MENU = "#menu";
constexpr const char* CLASS_DIALOG = "#dialog";
constexpr const char* CLASS_HELP_CLIENT = "#helpclient";

// Registers the classes if the shell forgot them (after a restart).
void EnsureControlClasses();

// The background a control paints behind itself: the dialog colour inside
// dialogs and message boxes, the window colour elsewhere.
int32_t BackgroundOf(WindowHandle window);
// The window's text as a string.
std::string TextOf(WindowHandle window);
// The owner a control reports to: its owner, else its parent.
WindowHandle NotifyTarget(WindowHandle window);
// Posts, or sends when the queue is full.
void Deliver(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
bool IsClass(WindowHandle window, const char* className);

} // namespace qrx::shell
