/*
 * Translates between single-byte code page text and UTF-8 through one pair of lookup tables shared
 * by the whole process. Build fills both from iconv, called either by LoadCodePage or by the first
 * conversion, which then settles on code page 850. CodePageToUtf8 looks up each byte and encodes
 * the code point; Utf8ToCodePage decodes each sequence and searches the reverse map.
 */
#include "platform/shell/CodePage.h"

#include <iconv.h>

#include <array>
#include <map>
#include <mutex>

namespace qrx::shell {

namespace {

struct Tables {
    std::array<uint32_t, 256> toUnicode{};
    std::map<uint32_t, uint8_t> fromUnicode;
};

std::mutex g_lock;
Tables& g_tables = *new Tables; // never destroyed: other threads may convert until the very end
bool g_loaded = false;

// Both callers already hold g_lock. A std::mutex cannot be locked twice by one thread, so this
// must not take it.
void Build(uint16_t codePage) {
    for (uint32_t i = 0; i < 256; ++i)
        g_tables.toUnicode[i] = i; // Latin-1 when the host has no table
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd != iconv_t(-1)) {
        // Bytes below 0x80 stay equal to their code points. An upper byte that iconv rejects keeps
        // the Latin-1 value set above.
        for (uint32_t i = 0x80; i < 256; ++i) {
            char in = char(i);
            uint32_t out = 0;
            char* inp = &in;
            char* outp = reinterpret_cast<char*>(&out);
            size_t inLeft = 1, outLeft = 4;
            // The call with null buffers resets the conversion state, so a failed byte cannot
            // affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 0)
                g_tables.toUnicode[i] = out;
        }
        iconv_close(cd);
    }
    g_tables.fromUnicode.clear();
    // emplace keeps an existing entry, so when two bytes share a code point the lower byte is used
    // on the way back.
    for (uint32_t i = 0; i < 256; ++i)
        g_tables.fromUnicode.emplace(g_tables.toUnicode[i], uint8_t(i));
    g_loaded = true;
}

const Tables& Get() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_loaded)
        Build(850);
    return g_tables;
}

// For example 0xE9 takes the two-byte branch and becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

void LoadCodePage(uint16_t codePage) {
    std::lock_guard<std::mutex> guard(g_lock);
    Build(codePage ? codePage : 850);
}

uint32_t CodePointOf(uint8_t byte) {
    return Get().toUnicode[byte];
}

std::string CodePageToUtf8(const std::string& text) {
    const Tables& t = Get();
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        AppendUtf8(out, t.toUnicode[c]);
    return out;
}

std::string Utf8ToCodePage(const std::string& utf8) {
    const Tables& t = Get();
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0 && i + 3 < utf8.size() + 0) {
            code = (c & 0x07) << 18 | (utf8[i + 1] & 0x3F) << 12 | (utf8[i + 2] & 0x3F) << 6 |
                   (utf8[i + 3] & 0x3F);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < utf8.size()) {
            code = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            code = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            length = 2;
        } else if (c >= 0x80) {
            // A continuation byte with no lead byte before it becomes one question mark.
            code = '?';
        }
        auto it = t.fromUnicode.find(code);
        out += it == t.fromUnicode.end() ? '?' : char(it->second);
        i += length;
    }
    return out;
}

} // namespace qrx::shell
