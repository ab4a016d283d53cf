/*
 * Rewrites one line on standard error in place and clears it again. A text passes Wanted(), is
 * turned into terminal bytes and is written under g_lock, so lines from two threads do not mix.
 * g_shown, kept under the same lock, lets EndStatusLine write nothing when no line is up; the
 * transcript flag is atomic because it is read outside the lock.
 */
#include "platform/shell/StatusLine.h"

#include "platform/shell/CodePage.h"
#include "platform/shell/Shell.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qrx {

namespace {

std::mutex g_lock;
bool g_shown = false;
std::atomic<bool> g_transcriptOnErrors{false};

bool Wanted() {
    return !g_transcriptOnErrors && isatty(STDERR_FILENO) && PresenterName() == "headless";
}

// A failed query or a reported width of 0 or 1 falls back to 80.
int Columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
    return 80;
}

// A write may take part of the bytes, so it goes on from `done`; an interrupted call is repeated.
void Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return; // a terminal that takes nothing: the line is only a courtesy
        done += size_t(put);
    }
}

} // namespace

std::string StatusLineBytes(const std::string& text, int columns) {
    std::string shown;
    for (char c : text)
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    // 80 columns leave room for 79 characters, 1 or fewer for none. Cutting comes before the UTF-8
    // conversion, so no multi-byte character is split.
    size_t room = columns > 1 ? size_t(columns - 1) : 0;
    if (shown.size() > room)
        shown.resize(room); // one code page byte is one character
    return "\r" + shell::CodePageToUtf8(shown) + "\x1b[K";
}

void ShowStatusLine(const std::string& text) {
    if (!Wanted())
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    Write(StatusLineBytes(text, Columns()));
    g_shown = true;
}

void EndStatusLine() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_shown)
        return;
    Write("\r\x1b[K");
    g_shown = false;
}

namespace shell {

void NoteTranscriptTarget(const std::string& where) {
    g_transcriptOnErrors = where == "-";
}

} // namespace shell

} // namespace qrx
