/*
 * Tells comment lines from the rest and cuts a script line into tokens at spaces and tabs, with
 * double quotes holding a token together. Neither function keeps any state between calls.
 */
#include "platform/shell/private/ScriptLine.h"

namespace qrx::shell {

bool IsScriptComment(const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return true;
    if (line[first] != '#')
        return false;
    // `# note` and a lone `#` are comments, but `#12` is not: the mark needs a blank or the line's
    // end after it.
    return first + 1 == line.size() || line[first + 1] == ' ' || line[first + 1] == '\t';
}

bool SplitScriptLine(const std::string& line, std::vector<ScriptToken>* tokens, std::string* why) {
    tokens->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        ScriptToken token;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote stands for one, so `"a""b"` gives a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        token.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                token.text += line[i++];
            }
            if (!closed) {
                *why = "a quoted text has no closing double quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                token.text += line[i++];
        }
        // `""` still counts as a token, quoted and with empty text.
        tokens->push_back(token);
    }
    return true;
}

} // namespace qrx::shell
