#include "platform/shell/private/Transcript.h"

#include "platform/shell/CodePage.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/DialogState.h"
#include "platform/shell/private/ScriptQueries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qrx {

using namespace shell;

namespace {

// Guards the two variables below. It is not recursive, so a function that holds it must not call
// another one here that takes it.
std::mutex g_lock;
FILE* g_file = nullptr;
// True when fopen made the stream; standard error must not be closed by CloseTranscript.
bool g_ownFile = false;

} // namespace

namespace shell {

bool OpenTranscript(const std::string& where, std::string* error) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Having no transcript is a valid choice, not an error.
    if (where.empty() || where == "off")
        return true;
    if (where == "-") {
        g_file = stderr;
        g_ownFile = false;
        return true;
    }
    g_file = std::fopen(where.c_str(), "w");
    if (!g_file) {
        *error = "transcript " + where + ": " + std::strerror(errno);
        return false;
    }
    g_ownFile = true;
    return true;
}

void CloseTranscript() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_file && g_ownFile)
        std::fclose(g_file);
    g_file = nullptr;
    g_ownFile = false;
}

bool TranscriptOpen() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_file != nullptr;
}

} // namespace shell

void WriteTranscript(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_file)
        return;
    std::string text = CodePageToUtf8(line);
    std::fputs(text.c_str(), g_file);
    std::fputc('\n', g_file);
    // Flushed after each line, so the lines written so far survive if the program ends abruptly.
    std::fflush(g_file);
}

// Keeps a text on one line of the record: quotes are doubled and line breaks and tabs become
// escapes. The text a"b becomes "a""b".
std::string TranscriptQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

void TranscribeWindowShown(WindowHandle window) {
    if (!TranscriptOpen())
        return;
    // A dialog that places and shows itself in its QM_INIT_DIALOG fills its
    // texts after that: InitializeDialog writes its line once they are set.
    if (std::shared_ptr<DialogState> dialog = DialogStateOf(window);
        dialog && dialog->initializing) {
        dialog->shownWhileInitializing = true;
        return;
    }
    char title[512];
    QueryWindowText(window, title, sizeof title);
    std::string id = "#" + std::to_string(WindowId(window));
    if (RoleOf(window).role == SCRIPT_ROLE_MESSAGE_BOX) {
        WriteTranscript("message-box " + id + " " + TranscriptQuote(title) + " " +
                        TranscriptQuote(ScriptTextOf(window)));
        return;
    }
    std::string line = "window " + id + " " + TranscriptQuote(title);
    for (WindowHandle item : DescendantsOf(window)) {
        std::string text = ScriptTextOf(item);
        if (!text.empty())
            line += " " + TranscriptQuote(text);
    }
    WriteTranscript(line);
}

} // namespace qrx
