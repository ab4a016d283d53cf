#pragma once
// The task list: the programs a person can switch to, each with the window
// that stands for it. Entries are ours only (the host's own task switcher
// is not involved); the frame's system menu "Switch to" shows them.

#include "platform/shell/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrx {

using TaskHandle = uint32_t;

// The window id of the task list dialog (the system menu's "Switch to").
constexpr uint16_t TASK_LIST_WINDOW_ID = 0x7F01;

constexpr uint16_t TASK_VISIBLE = 0x0001;
constexpr uint16_t TASK_JUMPABLE = 0x0002;

struct TaskEntry {
    TaskHandle handle = 0;
    WindowHandle window = NO_WINDOW;
    uint32_t process = 0;
    std::string title;
    uint16_t flags = 0; // TASK_*
};

// Adds an entry; 0 when the title is missing or the window does not exist.
TaskHandle AddTask(WindowHandle window, uint32_t process, const char* title, uint16_t flags);
bool RemoveTask(TaskHandle task);
bool SetTaskTitle(TaskHandle task, const char* title);
// The entries in the order they were added (visible ones only unless
// `all`), leaving out those whose window has been destroyed.
std::vector<TaskEntry> QueryTasks(bool all);
// Activates the entry's window when it is jumpable; false otherwise.
bool SwitchToTask(TaskHandle task);
void ClearTasks(); // tests

} // namespace qrx
