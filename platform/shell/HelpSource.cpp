// The text source of a help library; its syntax is in docs/help-library.md.

#include "platform/shell/HelpLibrary.h"

#include <cstdlib>
#include <sstream>

namespace qrx {

namespace {

// Strips blanks and tabs from both ends and leaves inner ones alone. Text made of nothing else
// gives "", so Trim(x).empty() serves below as the test for a blank line.
std::string Trim(const std::string& text) {
    size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos)
        return "";
    size_t to = text.find_last_not_of(" \t");
    return text.substr(from, to - from + 1);
}

// Splits ":word rest" into the word and the trimmed rest.
void SplitDirective(const std::string& line, std::string* word, std::string* rest) {
    // The search starts at 1 to step over the colon. For ":panel 12 Files" the blank is at 6, so
    // the word is the 5 characters "panel" and the rest is "12 Files".
    size_t end = line.find_first_of(" \t", 1);
    *word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    *rest = end == std::string::npos ? "" : Trim(line.substr(end));
}

// A decimal panel id 1..65535 at the start of `text`; the rest goes to *rest.
bool ParsePanelId(const std::string& text, uint16_t* id, std::string* rest) {
    size_t end = text.find_first_of(" \t");
    // Without a blank, `end` is npos and the whole text is taken as the id, which leaves an empty
    // rest (a panel without a title).
    std::string digits = text.substr(0, end);
    // The length is checked before the conversion, so strtoul cannot overflow: "00012" is read as
    // 12, while "000012" and "+12" are refused.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
    if (value == 0 || value > 0xFFFF)
        return false;
    *id = uint16_t(value);
    *rest = end == std::string::npos ? "" : Trim(text.substr(end));
    return true;
}

// Closes the open panel: blank lines at both ends of the body go, those in the middle stay, and
// the body is emptied for the next panel. The lines "", "a", "", "b", "" become "a\n\nb".
void FinishPanel(HelpLibrary* library, HelpPanel* panel, std::vector<std::string>* body) {
    while (!body->empty() && Trim(body->back()).empty())
        body->pop_back();
    size_t first = 0;
    while (first < body->size() && Trim((*body)[first]).empty())
        ++first;
    std::string text;
    for (size_t i = first; i < body->size(); ++i) {
        if (i > first)
            text += '\n';
        text += (*body)[i];
    }
    panel->text = text;
    library->panels.push_back(*panel);
    body->clear();
}

std::string At(int line, const std::string& what) {
    return std::to_string(line) + ": " + what;
}

} // namespace

// Reads the source line by line into a local library and moves it to *library as the last step, so
// a failure leaves the caller's library as it was and sets *error.
bool CompileHelpSource(const std::string& source, HelpLibrary* library, std::string* error) {
    HelpLibrary result;
    // The panel being read. It joins result.panels when the next :panel or the end of the source
    // closes it.
    HelpPanel panel;
    bool inPanel = false;
    bool haveTitle = false;
    std::vector<std::string> body;
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes the '\n' alone, so a source with CR LF line ends still has the '\r'
        // here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The library's texts end at a zero byte: refused here, where the
        // line is known, rather than when the library is stored.
        if (line.find('\0') != std::string::npos) {
            *error = At(number, "the line holds a zero byte");
            return false;
        }
        // Tested before the directives, since both start with a colon: "::note" loses one colon
        // and goes on as the text ":note".
        if (line.rfind("::", 0) == 0) {
            line.erase(0, 1); // a text line that starts with ':'
        } else if (!line.empty() && line[0] == ':') {
            std::string word, rest;
            SplitDirective(line, &word, &rest);
            if (word == "comment")
                continue;
            if (word == "title") {
                if (haveTitle) {
                    *error = At(number, "a second :title");
                    return false;
                }
                result.title = rest;
                haveTitle = true;
            } else if (word == "panel") {
                uint16_t id = 0;
                std::string title;
                if (!ParsePanelId(rest, &id, &title)) {
                    *error = At(number, ":panel needs an id from 1 to 65535");
                    return false;
                }
                for (const HelpPanel& p : result.panels)
                    if (p.id == id) {
                        *error = At(number, "panel " + std::to_string(id) + " is defined twice");
                        return false;
                    }
                // The open panel is not in result.panels yet, so the loop above cannot find it.
                if (inPanel && panel.id == id) {
                    *error = At(number, "panel " + std::to_string(id) + " is defined twice");
                    return false;
                }
                // The previous panel has to be stored before `panel` is overwritten and its body
                // reused.
                if (inPanel)
                    FinishPanel(&result, &panel, &body);
                panel = HelpPanel{id, title, ""};
                inPanel = true;
            } else if (word == "index") {
                if (!inPanel || rest.empty()) {
                    *error = At(number, ":index needs a text and belongs inside a panel");
                    return false;
                }
                // Tested before the push, so entry 65535 is still accepted and the next one is
                // refused.
                if (result.index.size() == 0xFFFF) {
                    *error = At(number, "more than 65535 index entries");
                    return false;
                }
                result.index.push_back(HelpIndexEntry{rest, panel.id});
            } else if (word == "using") {
                if (!inPanel) {
                    *error = At(number, ":using belongs inside a panel");
                    return false;
                }
                // A later :using replaces an earlier one.
                result.usingPanel = panel.id;
            } else {
                *error = At(number, "unknown directive :" + word);
                return false;
            }
            continue;
        }
        if (!inPanel) {
            if (!Trim(line).empty()) {
                *error = At(number, "text before the first :panel");
                return false;
            }
            continue;
        }
        // Stored untrimmed, so the indentation of a text line is kept.
        body.push_back(line);
    }
    // No :panel follows the last panel to close it, so that happens here.
    if (inPanel)
        FinishPanel(&result, &panel, &body);
    if (result.panels.empty()) {
        *error = At(number, "the source defines no panel");
        return false;
    }
    // The result is encoded and then read back from the image, so the caller gets what a decoder
    // makes of the stored form, and a library that either step refuses fails here.
    std::vector<uint8_t> image;
    if (!EncodeHelpLibrary(result, &image, error) || !DecodeHelpLibrary(image, &result, error))
        return false;
    *library = std::move(result);
    return true;
}

} // namespace qrx
