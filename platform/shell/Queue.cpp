/*
 * Runs the message traffic between threads under one shared lock. Posted messages and sends are
 * put into the target's queue and signalled; the owning thread picks them up in TryTake, passes
 * what it took through the translator and hooks in Filter, and dispatches it to the window
 * procedure. Window procedures and hooks run with the lock released, since they may call back into
 * these functions, so a queue or window pointer found earlier may be stale afterwards and is
 * looked up again by handle. A sender on another thread waits on its own condition variable until
 * its record is marked done.
 */
#include "platform/shell/Queue.h"

#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/private/InputRouting.h"
#include "platform/shell/private/ShellState.h"

#include <algorithm>
#include <chrono>

namespace qrx {

using namespace shell;

namespace {

// Lets a thread without a queue send and wait for the answer; a thread with a queue waits on that
// queue's own condition variable, which new work for it also signals.
thread_local std::condition_variable t_wakeWithoutQueue;

std::condition_variable* WakeOfThisThread() {
    Queue* q = QueueOfThisThread();
    return q ? &q->wake : &t_wakeWithoutQueue;
}

// Publishes the answer of a send; the lock must be held. A sender that timed out has set
// abandoned, and its condition variable is then left alone because that thread may have ended
// since.
void Complete(SendRecord& record, MResult result) {
    record.result = result;
    record.done = true;
    if (!record.abandoned && record.wake)
        record.wake->notify_all();
}

// Handles the oldest send to `queue` (the caller's own). Releases the lock
// around the procedure call.
bool HandleOneSend(std::unique_lock<std::mutex>& lock, Queue& queue) {
    if (queue.sends.empty())
        return false;
    // The shared pointer keeps the record alive if the sender gives up during the call. It leaves
    // the queue before the lock is dropped, so a nested message loop inside the procedure cannot
    // run the same send twice.
    std::shared_ptr<SendRecord> record = queue.sends.front();
    queue.sends.pop_front();
    lock.unlock();
    MResult result = CallProcedure(record->window, record->msg, record->mp1, record->mp2);
    lock.lock();
    Complete(*record, result);
    return true;
}

void Stamp(QueueMessage& m) {
    m.time = NowMs();
    m.pointer = State().pointer;
}

// Takes the first timer in list order that is due. Nothing is stored for a waiting tick: the
// message is made up on the spot, so timers use no room in the queue.
bool TakeTimer(Queue& q, QueueMessage* out, bool remove, uint64_t now) {
    for (TimerEntry& t : q.timers) {
        if (t.due > now)
            continue;
        out->window = t.window;
        out->msg = QM_TIMER;
        out->mp1 = t.id;
        out->mp2 = 0;
        Stamp(*out);
        // Counts from now and not from the old due time, which drops missed periods: with an
        // interval of 100 and a due time of 1000, a tick taken at 1350 sets the next one to 1450.
        if (remove)
            t.due = now + t.interval;
        return true;
    }
    return false;
}

enum class Take { Message, Nothing, Stopped };

// One attempt to take a message: sends first, then posted, input, timers,
// paint. `stop` ends the attempt when it turns true during a send.
Take TryTake(std::unique_lock<std::mutex>& lock, Queue& q, QueueMessage* out, bool remove,
             const bool* stop) {
    // Sends are run even when the caller only peeks, because their senders are blocked until they
    // are answered.
    while (HandleOneSend(lock, q))
        if (stop && *stop)
            return Take::Stopped;
    // Also catches a flag that was already true when no send was waiting; the posted messages then
    // stay queued for the outer loop.
    if (stop && *stop)
        return Take::Stopped;
    if (!q.posted.empty()) {
        *out = q.posted.front().message;
        // A message that is only peeked at stays in front and keeps its place in the count.
        if (remove) {
            if (q.posted.front().counted)
                --q.countedPosted;
            q.posted.pop_front();
        }
        return Take::Message;
    }
    if (TakeInputLocked(q, out, remove))
        return Take::Message;
    if (TakeTimer(q, out, remove, NowMs()))
        return Take::Message;
    // Comes last because taking a paint message removes nothing: the window is found again until
    // its update region has been dealt with, and would hold back any source placed after it.
    if (Window* desktop = FindWindow(DESKTOP_WINDOW))
        if (Window* w = FindPaintWindowLocked(*desktop, q.handle)) {
            *out = QueueMessage{};
            out->window = w->handle;
            out->msg = QM_PAINT;
            Stamp(*out);
            return Take::Message;
        }
    return Take::Nothing;
}

// Sleeps until a signal or the earliest timer. With timers due at 1200 and 1500 and the clock at
// 1000 it waits at most 200 ms; one already due returns at once. It may also wake for no reason,
// so the caller has to look at the queue again.
void WaitForWork(std::unique_lock<std::mutex>& lock, Queue& q) {
    uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const TimerEntry& t : q.timers)
        next = std::min(next, t.due);
    if (next == UINT64_MAX)
        q.wake.wait(lock);
    else if (next > now)
        q.wake.wait_for(lock, std::chrono::milliseconds(next - now));
}

// Runs the key translator and the input hooks on a taken message. Answers
// true when a hook discarded it. Lock not held.
bool Filter(AnchorHandle anchor, QueueHandle queue, QueueMessage* m, uint16_t remove) {
    KeyTranslator translator;
    std::vector<InputHook> hooks;
    {
        // Works on copies, so that a hook may add or release hooks while the chain runs without
        // upsetting the loop below.
        auto lock = Lock();
        translator = State().translator;
        if (Queue* q = FindQueue(queue))
            hooks = q->hooks;
    }
    // Runs before the hooks, which therefore see the rewritten message.
    if (translator && m->msg == QM_CHAR && remove == PEEK_REMOVE)
        translator(anchor, m);
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if ((*it)(anchor, m, remove))
            return true;
    return false;
}

// Takes the next message for the calling thread, waiting for one.
Take WaitAndTake(AnchorHandle anchor, QueueMessage* out, const bool* stop) {
    auto lock = Lock();
    for (;;) {
        Queue* q = QueueOfThisThread();
        // Without a queue nothing could ever arrive, so a quit message is made up to end the
        // caller's loop instead of blocking forever.
        if (!q) {
            *out = QueueMessage{};
            out->msg = QM_QUIT;
            return Take::Message;
        }
        uint64_t signals = q->signals;
        Take took = TryTake(lock, *q, out, true, stop);
        if (took == Take::Stopped)
            return took;
        if (took == Take::Message) {
            // The handle is saved while the lock is held, since q must not be used once it is
            // released. If a hook discards the message, the next round finds the queue anew.
            QueueHandle handle = q->handle;
            lock.unlock();
            if (!Filter(anchor, handle, out, PEEK_REMOVE))
                return Take::Message;
            lock.lock();
            continue;
        }
        // TryTake may have dropped the lock (a send, an activation): what
        // arrived meanwhile signalled nobody, so look again before sleeping.
        if (q->signals == signals)
            WaitForWork(lock, *q);
    }
}

// Only counted messages fill the queue: with a size of 10 and ten counted entries, a further
// counted one is refused while an uncounted one still goes in. The lock must be held.
bool PushPosted(Queue& q, const QueueMessage& m, bool counted) {
    if (counted && q.countedPosted >= q.size)
        return false;
    q.posted.push_back(PostedEntry{m, counted});
    if (counted)
        ++q.countedPosted;
    SignalQueue(q);
    return true;
}

} // namespace

AnchorHandle OpenAnchor(uint32_t /*options*/) {
    if (!ShellStarted() && !StartShell(ShellOptions{}))
        return 0;
    auto lock = Lock();
    AnchorHandle anchor = NewHandle();
    State().anchors[anchor] = std::this_thread::get_id();
    return anchor;
}

bool ReleaseAnchor(AnchorHandle anchor) {
    auto lock = Lock();
    return State().anchors.erase(anchor) > 0;
}

QueueHandle CreateQueue(AnchorHandle anchor, int32_t size) {
    auto lock = Lock();
    auto& s = State();
    if (!s.anchors.count(anchor) || QueueOfThisThread())
        return 0;
    auto q = std::make_shared<Queue>();
    q->handle = NewHandle();
    q->anchor = anchor;
    q->thread = std::this_thread::get_id();
    // Negative sizes get the default too.
    q->size = size > 0 ? size : DEFAULT_QUEUE_SIZE;
    s.queues[q->handle] = q;
    return q->handle;
}

bool DestroyQueue(QueueHandle queue) {
    std::vector<WindowHandle> mine;
    {
        auto lock = Lock();
        Queue* q = FindQueue(queue);
        if (!q)
            return false;
        // Collects the topmost windows of this queue, those whose parent is missing or belongs to
        // another queue. They are destroyed after the loop, with the lock released, so the window
        // map does not change while it is being walked.
        for (auto& [handle, w] : State().windows) {
            Window* parent = FindWindow(w->parent);
            if (w->queue == queue && (!parent || parent->queue != queue))
                mine.push_back(handle);
        }
    }
    for (WindowHandle w : mine)
        DestroyWindow(w);
    auto lock = Lock();
    // Looked up again because the lock was released for the windows, and the queue may have been
    // destroyed in the meantime.
    auto it = State().queues.find(queue);
    if (it == State().queues.end())
        return false;
    // Holds the queue alive after it leaves the map, so the senders still waiting on it can be
    // answered.
    std::shared_ptr<Queue> q = it->second;
    State().queues.erase(it);
    for (auto& record : q->sends)
        Complete(*record, 0);
    q->sends.clear();
    return true;
}

QueueHandle QueueOfCurrentThread() {
    auto lock = Lock();
    Queue* q = QueueOfThisThread();
    return q ? q->handle : 0;
}

QueueHandle QueueOfWindow(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->queue : 0;
}

AnchorHandle AnchorOfWindow(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Queue* q = w ? FindQueue(w->queue) : nullptr;
    return q ? q->anchor : 0;
}

bool PostMessage(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Queue* q = w ? FindQueue(w->queue) : nullptr;
    if (!q)
        return false;
    QueueMessage m;
    m.window = window;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    // Time and pointer position are those of the moment of posting, not of the moment the message
    // is taken.
    Stamp(m);
    return PushPosted(*q, m, true);
}

bool PostQueueMessage(QueueHandle queue, MessageId msg, MParam mp1, MParam mp2) {
    auto lock = Lock();
    Queue* q = FindQueue(queue);
    if (!q)
        return false;
    QueueMessage m;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    Stamp(m);
    return PushPosted(*q, m, true);
}

namespace shell {

// Posts a message that does not count against the queue's size (input
// replays, a quit handed back by a modal loop).
bool PostUncounted(QueueHandle queue, const QueueMessage& m) {
    auto lock = Lock();
    Queue* q = FindQueue(queue);
    return q && PushPosted(*q, m, false);
}

MResult SendMessageTimeout(WindowHandle window, MessageId msg, MParam mp1, MParam mp2,
                           uint32_t milliseconds, bool* answered) {
    auto lock = Lock();
    if (answered)
        *answered = false;
    Window* w = FindWindow(window);
    Queue* target = w ? FindQueue(w->queue) : nullptr;
    if (!target)
        return 0;
    // A send within one thread is a direct call; queueing it would leave the thread waiting for
    // itself.
    if (target->thread == std::this_thread::get_id()) {
        lock.unlock();
        if (answered)
            *answered = true;
        return CallProcedure(window, msg, mp1, mp2);
    }
    auto record = std::make_shared<SendRecord>();
    record->window = window;
    record->msg = msg;
    record->mp1 = mp1;
    record->mp2 = mp2;
    record->wake = WakeOfThisThread();
    target->sends.push_back(record);
    SignalQueue(*target);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The loop tests done again after each wake, because the same condition variable is also
    // signalled for posted messages, timers and incoming sends.
    while (!record->done) {
        // A thread blocked in a send still answers sends to its own windows.
        if (Queue* mine = QueueOfThisThread(); mine && HandleOneSend(lock, *mine))
            continue;
        if (milliseconds == UINT32_MAX) {
            record->wake->wait(lock);
        } else if (record->wake->wait_until(lock, deadline) == std::cv_status::timeout &&
                   !record->done) {
            // Tells Complete not to touch this thread's condition variable if the procedure is
            // already running the send; its result is then dropped.
            record->abandoned = true;
            // The target may have gone while the lock was released in the wait, so its pointer is
            // not used; the record is searched for in the queues that exist now. It is found in
            // none if the owner has already taken it.
            for (auto& [h, q] : State().queues) {
                auto& sends = q->sends;
                sends.erase(std::remove(sends.begin(), sends.end(), record), sends.end());
            }
            return 0;
        }
    }
    if (answered)
        *answered = true;
    return record->result;
}

} // namespace shell

MResult SendMessage(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    return SendMessageTimeout(window, msg, mp1, mp2, UINT32_MAX, nullptr);
}

// No stop flag is passed, so the wait ends with a message and *message is filled in whenever this
// returns.
bool GetMessage(AnchorHandle anchor, QueueMessage* message) {
    WaitAndTake(anchor, message, nullptr);
    return message->msg != QM_QUIT;
}

bool PeekMessage(AnchorHandle anchor, QueueMessage* message, uint16_t remove) {
    auto lock = Lock();
    for (;;) {
        Queue* q = QueueOfThisThread();
        if (!q)
            return false;
        if (TryTake(lock, *q, message, remove == PEEK_REMOVE, nullptr) != Take::Message)
            return false;
        // A message left in the queue skips the translator and hooks; they run when it is removed,
        // so they do not handle it twice.
        if (remove != PEEK_REMOVE)
            return true;
        QueueHandle handle = q->handle;
        lock.unlock();
        if (!Filter(anchor, handle, message, PEEK_REMOVE))
            return true;
        lock.lock();
    }
}

MResult DispatchMessage(AnchorHandle /*anchor*/, const QueueMessage* message) {
    if (!message || message->window == NO_WINDOW)
        return 0;
    if (message->msg != QM_PAINT)
        return CallProcedure(message->window, message->msg, message->mp1, message->mp2);
    // Remembers what needed painting before the call. Subtracting just that afterwards keeps areas
    // outside it that were invalidated while the procedure ran.
    Region before;
    {
        auto lock = Lock();
        if (Window* w = FindWindow(message->window))
            before = w->update;
    }
    MResult result = CallProcedure(message->window, QM_PAINT, message->mp1, message->mp2);
    // A procedure that does not paint must not be asked again and again.
    auto lock = Lock();
    // Found again by handle, as the procedure may have destroyed its window.
    if (Window* w = FindWindow(message->window))
        for (const Rect& r : before.Rects())
            w->update.Subtract(r);
    return result;
}

bool SetInputHook(AnchorHandle /*anchor*/, QueueHandle queue, InputHook hook) {
    auto lock = Lock();
    Queue* q = queue ? FindQueue(queue) : QueueOfThisThread();
    if (!q || !hook)
        return false;
    // Duplicates are not filtered out: a hook installed twice runs twice and needs two releases.
    q->hooks.push_back(hook);
    return true;
}

bool ReleaseInputHook(AnchorHandle /*anchor*/, QueueHandle queue, InputHook hook) {
    auto lock = Lock();
    Queue* q = queue ? FindQueue(queue) : QueueOfThisThread();
    if (!q)
        return false;
    // Finds the earliest installation of the hook, the one that runs last.
    auto it = std::find(q->hooks.begin(), q->hooks.end(), hook);
    if (it == q->hooks.end())
        return false;
    q->hooks.erase(it);
    return true;
}

void SetKeyTranslator(KeyTranslator translator) {
    auto lock = Lock();
    State().translator = translator;
}

bool StartTimer(AnchorHandle /*anchor*/, WindowHandle window, uint16_t id, uint32_t milliseconds) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Queue* q = w ? FindQueue(w->queue) : nullptr;
    if (!q)
        return false;
    // An interval of 0 becomes 1 ms; otherwise the timer would be due again the moment it was
    // taken. The sum is made in 64 bits so that a long interval cannot wrap.
    uint32_t interval = std::max<uint32_t>(milliseconds, 1);
    uint64_t due = uint64_t(NowMs()) + interval;
    // Window and id together name a timer, so a second start changes the entry in place. The
    // signal lets a thread already asleep work out its waiting time again.
    for (TimerEntry& t : q->timers)
        if (t.window == window && t.id == id) {
            t.interval = interval;
            t.due = due;
            SignalQueue(*q);
            return true;
        }
    q->timers.push_back(TimerEntry{window, id, interval, due, false});
    SignalQueue(*q);
    return true;
}

bool StopTimer(AnchorHandle /*anchor*/, WindowHandle window, uint16_t id) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Queue* q = w ? FindQueue(w->queue) : nullptr;
    if (!q)
        return false;
    auto& timers = q->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const TimerEntry& t) { return t.window == window && t.id == id; });
    if (it == timers.end())
        return false;
    timers.erase(it);
    return true;
}

bool RunModalLoop(AnchorHandle anchor, const bool* done) {
    QueueMessage m;
    while (!*done) {
        // Passing done as the stop flag ends the wait when a send handled inside it sets the flag,
        // even if no message follows.
        Take took = WaitAndTake(anchor, &m, done);
        if (took == Take::Stopped)
            break;
        if (m.msg == QM_QUIT) {
            // The quit goes back uncounted, so a full queue cannot lose it. A thread without a
            // queue gets here through the made-up quit and has nowhere to post it.
            QueueHandle queue = QueueOfCurrentThread();
            if (queue)
                PostUncounted(queue, m);
            return false;
        }
        DispatchMessage(anchor, &m);
    }
    return true;
}

uint32_t ShellTime() {
    return NowMs();
}

} // namespace qrx
