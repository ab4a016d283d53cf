/*
 * Keeps the list of programs a person can switch to in one process-wide table behind its own
 * mutex. Callers work with handles from AddTask and get copies of the entries from QueryTasks, so
 * they hold no reference into the table. SwitchToTask turns a handle back into a window and
 * activates it.
 */
#include "platform/shell/TaskList.h"

#include "platform/shell/Window.h"

#include <algorithm>
#include <mutex>

namespace qrx {

namespace {

struct Tasks {
    std::mutex lock;
    std::vector<TaskEntry> entries;
    TaskHandle next = 1;
};

Tasks& TheTasks() {
    static Tasks tasks;
    return tasks;
}

} // namespace

TaskHandle AddTask(WindowHandle window, uint32_t process, const char* title, uint16_t flags) {
    if (!title || !IsWindow(window))
        return 0;
    Tasks& t = TheTasks();
    std::lock_guard guard(t.lock);
    // Handles count up from 1, which leaves 0 free to mean failure, and the handle of a removed
    // task is not given out to the next one.
    TaskEntry entry{t.next++, window, process, title, flags};
    t.entries.push_back(entry);
    return entry.handle;
}

bool RemoveTask(TaskHandle task) {
    Tasks& t = TheTasks();
    std::lock_guard guard(t.lock);
    auto it = std::find_if(t.entries.begin(), t.entries.end(),
                           [&](const TaskEntry& e) { return e.handle == task; });
    if (it == t.entries.end())
        return false;
    t.entries.erase(it);
    return true;
}

bool SetTaskTitle(TaskHandle task, const char* title) {
    if (!title)
        return false;
    Tasks& t = TheTasks();
    std::lock_guard guard(t.lock);
    for (TaskEntry& e : t.entries)
        if (e.handle == task) {
            e.title = title;
            return true;
        }
    return false;
}

std::vector<TaskEntry> QueryTasks(bool all) {
    // IsWindow below takes the shell lock while this lock is held. Code that holds the shell lock
    // must therefore not call into the task list, or two threads could wait for each other.
    Tasks& t = TheTasks();
    std::lock_guard guard(t.lock);
    std::vector<TaskEntry> out;
    for (const TaskEntry& e : t.entries)
        if (all || (e.flags & TASK_VISIBLE))
            out.push_back(e);
    // An entry whose window is gone no longer stands for anything.
    std::erase_if(out, [](const TaskEntry& e) { return !IsWindow(e.window); });
    return out;
}

bool SwitchToTask(TaskHandle task) {
    WindowHandle window = NO_WINDOW;
    {
        // The block ends the lock before the window calls: std::mutex is not recursive, so a
        // window procedure that used the task list from there would otherwise block itself.
        Tasks& t = TheTasks();
        std::lock_guard guard(t.lock);
        for (const TaskEntry& e : t.entries)
            if (e.handle == task && (e.flags & TASK_JUMPABLE))
                window = e.window;
    }
    // An unknown or non-jumpable task has left `window` at NO_WINDOW and fails here too.
    if (!IsWindow(window))
        return false;
    ShowWindow(window, true);
    return SetActiveWindow(window);
}

void ClearTasks() {
    Tasks& t = TheTasks();
    std::lock_guard guard(t.lock);
    t.entries.clear();
}

} // namespace qrx
