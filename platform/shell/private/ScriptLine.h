#pragma once
// One line of the automation script, split into its words. Internal.

#include <string>
#include <vector>

namespace qrx::shell {

struct ScriptToken {
    std::string text; // without quotes, doubled quotes undone
    bool quoted = false;
};

// Splits a line into words and quoted texts. False with `why` for an
// unterminated quote.
bool SplitScriptLine(const std::string& line, std::vector<ScriptToken>* tokens, std::string* why);
// A comment ("#" and a blank, or "#" alone) or an empty line.
bool IsScriptComment(const std::string& line);

} // namespace qrx::shell
