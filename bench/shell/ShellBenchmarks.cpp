// The windowing core's speed: repainting a whole screen of windows, and a
// send from one thread to a window of another and back.

#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace qrx;

namespace {

void StartHeadless(int32_t width, int32_t height) {
    StopShell();
    ShellOptions options;
    options.presenter = "headless";
    options.script = "-";
    options.transcript = "off";
    options.width = width;
    options.height = height;
    StartShell(options);
}

// Paints its background, a frame line and a label, like a simple control.
MResult Painted(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != QM_PAINT)
        return DefaultWindowProc(w, msg, mp1, mp2);
    Rect update;
    PsHandle ps = BeginPaint(w, &update);
    FillRect(ps, &update, SYSTEM_COLOR_DIALOG_BACKGROUND);
    Rect r;
    QueryWindowRect(w, &r);
    SetColor(ps, COLOR_BLACK);
    MoveTo(ps, Point{0, 0});
    Box(ps, Point{r.xRight - 1, r.yTop - 1}, 0, 0);
    DrawString(ps, Point{4, 4}, "Select ~directories", -1);
    EndPaint(ps);
    return 0;
}

// A 640 x 480 screen: one frame with a client holding a grid of children,
// each with two children of its own; the whole screen is invalidated and
// painted again per iteration.
void BM_FullScreenRepaintOfAWindowTree(benchmark::State& state) {
    StartHeadless(640, 480);
    AnchorHandle anchor = OpenAnchor(0);
    CreateQueue(anchor, 0);
    RegisterClass(anchor, "Painted", Painted, 0, 0);
    WindowHandle frame = CreateWindow(DESKTOP_WINDOW, "Painted", "", WIN_VISIBLE, 0, 0, 640, 480,
                                      NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle client = CreateWindow(frame, "Painted", "", WIN_VISIBLE, 4, 4, 632, 452, frame,
                                       PLACE_TOP, 2, nullptr);
    int windows = 2;
    const int columns = int(state.range(0)), rows = int(state.range(0));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            int32_t cx = 632 / columns, cy = 452 / rows;
            WindowHandle cell =
                CreateWindow(client, "Painted", "", WIN_VISIBLE, column * cx, row * cy, cx - 2,
                             cy - 2, client, PLACE_TOP, 3, nullptr);
            for (int k = 0; k < 2; ++k)
                CreateWindow(cell, "Painted", "", WIN_VISIBLE, 2 + k * (cx / 2), 2, cx / 2 - 4,
                             cy / 2, cell, PLACE_TOP, 4, nullptr);
            windows += 3;
        }
    PaintPending();
    for (auto _ : state) {
        InvalidateRect(DESKTOP_WINDOW, nullptr, true);
        PaintPending();
    }
    state.counters["windows"] = windows;
    StopShell();
}
BENCHMARK(BM_FullScreenRepaintOfAWindowTree)
    ->Arg(2)
    ->Arg(6)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

MResult Answer(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_USER)
        return mp1 + 1;
    return DefaultWindowProc(w, msg, mp1, mp2);
}

// A send from this thread to a window whose thread waits in its message
// loop, and the answer back.
void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
    StartHeadless(64, 48);
    std::atomic<WindowHandle> window{NO_WINDOW};
    std::thread receiver([&] {
        AnchorHandle a = OpenAnchor(0);
        QueueHandle q = CreateQueue(a, 0);
        RegisterClass(a, "Answer", Answer, 0, 0);
        window = CreateWindow(DESKTOP_WINDOW, "Answer", "", 0, 0, 0, 1, 1, NO_WINDOW, PLACE_TOP, 1,
                              nullptr);
        QueueMessage m;
        while (GetMessage(a, &m))
            DispatchMessage(a, &m);
        DestroyQueue(q);
    });
    while (window == NO_WINDOW)
        std::this_thread::yield();
    MParam n = 0;
    for (auto _ : state)
        n = SendMessage(window, QM_USER, n, 0);
    benchmark::DoNotOptimize(n);
    PostMessage(window, QM_QUIT, 0, 0);
    receiver.join();
    StopShell();
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->Unit(benchmark::kMicrosecond);

// The same within one thread: the procedure is called directly.
void BM_SameThreadSend(benchmark::State& state) {
    StartHeadless(64, 48);
    AnchorHandle a = OpenAnchor(0);
    CreateQueue(a, 0);
    RegisterClass(a, "Answer", Answer, 0, 0);
    WindowHandle w =
        CreateWindow(DESKTOP_WINDOW, "Answer", "", 0, 0, 0, 1, 1, NO_WINDOW, PLACE_TOP, 1, nullptr);
    MParam n = 0;
    for (auto _ : state)
        n = SendMessage(w, QM_USER, n, 0);
    benchmark::DoNotOptimize(n);
    StopShell();
}
BENCHMARK(BM_SameThreadSend);

} // namespace
