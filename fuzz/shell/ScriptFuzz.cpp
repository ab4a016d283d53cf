// Feeds arbitrary text to the automation script's line reader: each line is
// told comment or step and split into its words.

#include "fuzz/support/FuzzMachine.h"
#include "platform/shell/private/ScriptLine.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qrx::shell::ScriptToken;

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// Every word written as a quoted text, its quotes doubled.
std::string Requoted(const std::vector<ScriptToken>& tokens) {
    std::string line;
    for (const ScriptToken& token : tokens) {
        line += " \"";
        for (char c : token.text) {
            line += c;
            if (c == '"')
                line += '"';
        }
        line += '"';
    }
    return line;
}

void CheckLine(const std::string& line) {
    bool comment = qrx::shell::IsScriptComment(line);
    std::vector<ScriptToken> tokens;
    std::string why;
    if (!qrx::shell::SplitScriptLine(line, &tokens, &why)) {
        Require(!why.empty() && line.find('"') != std::string::npos);
        return;
    }
    // A line of blanks is a comment; any other comment begins with "#".
    if (tokens.empty())
        Require(comment);
    if (comment && !tokens.empty())
        Require(tokens[0].text[0] == '#' && !tokens[0].quoted);
    for (const ScriptToken& token : tokens)
        if (!token.quoted)
            Require(!token.text.empty() && token.text.find_first_of(" \t") == std::string::npos);
    // Quoted texts are taken literally: written again quoted, they read back
    // as the same words.
    std::vector<ScriptToken> again;
    Require(qrx::shell::SplitScriptLine(Requoted(tokens), &again, &why));
    Require(again.size() == tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
        Require(again[i].quoted && again[i].text == tokens[i].text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        CheckLine(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}
