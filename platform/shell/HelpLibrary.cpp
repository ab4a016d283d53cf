/*
 * Converts a help library to one flat byte image and back, and moves such images to and from host
 * files. The image is a fixed header, a panel table, an index table and a text pool, with texts
 * named by their offset in the pool. Encoding sorts and checks a copy before it lays out any
 * bytes. Decoding builds a local library and hands it over only when everything has passed, so a
 * failure leaves the caller's library unchanged. The file functions wrap these two, and failures
 * come back as false with a reason in `error`.
 */
#include "platform/shell/HelpLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace qrx {

namespace {

constexpr char MAGIC[8] = {'T', 'D', 'K', 'H', 'E', 'L', 'P', 0x1A};
constexpr uint16_t VERSION = 1;
constexpr size_t HEADER_BYTES = 32;
// A panel record has its id at 0, the title offset at 4 and the text offset at 8. An index record
// has the text offset at 0 and the panel id at 4. Bytes between the fields stay zero.
constexpr size_t PANEL_BYTES = 12;
constexpr size_t INDEX_BYTES = 8;

// The low byte goes first whatever the host's byte order: 0x1234 is stored as 34 12. The vector
// must already reach past `at + 1`.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint16_t Get16(const std::vector<uint8_t>& in, size_t at) {
    return uint16_t(in[at] | (in[at + 1] << 8));
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    uint32_t value = 0;
    // Starts at the highest byte and shifts the rest in below it: 01 02 00 00 gives 0x0201, or
    // 513.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[at + size_t(i)];
    return value;
}

// The text pool: zero-terminated strings, each stored once.
class Pool {
  public:
    // Returns the offset within the pool, not within the image. Adding "OK", "Yes" and "OK" gives
    // 0, 3 and 0 again.
    uint32_t Add(const std::string& text) {
        auto it = offsets_.find(text);
        if (it != offsets_.end())
            return it->second;
        uint32_t at = uint32_t(bytes_.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        offsets_.emplace(text, at);
        return at;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    std::map<std::string, uint32_t> offsets_;
};

// Pool strings end at their first zero byte, so a text holding one would come back cut short.
bool HasZero(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// A pool string at `offset`: false when it does not end inside the pool.
bool PoolString(const std::vector<uint8_t>& image, size_t poolStart, size_t poolSize,
                uint32_t offset, std::string* out) {
    // This test must come first: it also keeps `poolSize - offset` below from wrapping around.
    if (offset >= poolSize)
        return false;
    const uint8_t* begin = image.data() + poolStart + offset;
    const void* end = std::memchr(begin, 0, poolSize - offset);
    if (!end)
        return false;
    out->assign(reinterpret_cast<const char*>(begin),
                size_t(static_cast<const uint8_t*>(end) - begin));
    return true;
}

} // namespace

// A binary search, so the panels must be in ascending order of id. The pointer leads into
// `library.panels` and lasts only until that vector changes.
const HelpPanel* FindHelpPanel(const HelpLibrary& library, uint16_t id) {
    auto it = std::lower_bound(library.panels.begin(), library.panels.end(), id,
                               [](const HelpPanel& p, uint16_t v) { return p.id < v; });
    return it != library.panels.end() && it->id == id ? &*it : nullptr;
}

bool EncodeHelpLibrary(const HelpLibrary& library, std::vector<uint8_t>* image,
                       std::string* error) {
    // The header stores both counts in 16 bits.
    if (library.panels.size() > 0xFFFF || library.index.size() > 0xFFFF) {
        *error = "too many panels or index entries";
        return false;
    }
    std::vector<HelpPanel> panels = library.panels;
    // Sorting puts equal ids side by side for the duplicate check below, and gives the ascending
    // order that decoding insists on.
    std::sort(panels.begin(), panels.end(),
              [](const HelpPanel& a, const HelpPanel& b) { return a.id < b.id; });
    for (size_t i = 0; i < panels.size(); ++i) {
        if (panels[i].id == 0) {
            *error = "panel id 0 is not allowed";
            return false;
        }
        if (i > 0 && panels[i].id == panels[i - 1].id) {
            *error = "panel " + std::to_string(panels[i].id) + " is defined twice";
            return false;
        }
        if (HasZero(panels[i].title) || HasZero(panels[i].text)) {
            *error = "panel " + std::to_string(panels[i].id) + " holds a zero byte";
            return false;
        }
    }
    // The caller's panels may be in any order, so the lookups below need this sorted copy.
    HelpLibrary sorted = library;
    sorted.panels = panels;
    for (const HelpIndexEntry& entry : library.index) {
        if (!FindHelpPanel(sorted, entry.panel) || HasZero(entry.text)) {
            *error = "index entry \"" + entry.text + "\" names no panel";
            return false;
        }
    }
    if (library.usingPanel != 0 && !FindHelpPanel(sorted, library.usingPanel)) {
        *error = "the using-help panel " + std::to_string(library.usingPanel) + " is missing";
        return false;
    }
    if (HasZero(library.title)) {
        *error = "the title holds a zero byte";
        return false;
    }

    Pool pool;
    uint32_t titleAt = pool.Add(library.title);
    // The pool follows the tables without a gap: 2 panels and 3 index entries put it at 32 + 24 +
    // 24 = 80.
    size_t poolStart =
        HEADER_BYTES + PANEL_BYTES * panels.size() + INDEX_BYTES * library.index.size();
    std::vector<uint8_t> out(poolStart, 0);
    std::memcpy(out.data(), MAGIC, sizeof MAGIC);
    Put16(out, 8, VERSION);
    Put16(out, 10, uint16_t(panels.size()));
    Put16(out, 12, uint16_t(library.index.size()));
    Put32(out, 16, titleAt);
    Put16(out, 28, library.usingPanel);
    size_t at = HEADER_BYTES;
    for (const HelpPanel& panel : panels) {
        Put16(out, at, panel.id);
        Put32(out, at + 4, pool.Add(panel.title));
        Put32(out, at + 8, pool.Add(panel.text));
        at += PANEL_BYTES;
    }
    for (const HelpIndexEntry& entry : library.index) {
        Put32(out, at, pool.Add(entry.text));
        Put16(out, at + 4, entry.panel);
        at += INDEX_BYTES;
    }
    // The pool's size is known only now, after the last text has been added.
    Put32(out, 20, uint32_t(poolStart));
    Put32(out, 24, uint32_t(pool.Bytes().size()));
    out.insert(out.end(), pool.Bytes().begin(), pool.Bytes().end());
    *image = std::move(out);
    return true;
}

bool DecodeHelpLibrary(const std::vector<uint8_t>& image, HelpLibrary* library,
                       std::string* error) {
    // The length is tested first, so the fixed header fields can be read below without further
    // checks.
    if (image.size() < HEADER_BYTES || std::memcmp(image.data(), MAGIC, sizeof MAGIC) != 0) {
        *error = "not a help library";
        return false;
    }
    if (Get16(image, 8) != VERSION) {
        *error = "help library version " + std::to_string(Get16(image, 8)) + " is not known";
        return false;
    }
    size_t panelCount = Get16(image, 10);
    size_t indexCount = Get16(image, 12);
    size_t poolStart = Get32(image, 20);
    size_t poolSize = Get32(image, 24);
    // The counts must account for the pool's start, and the pool must end where the image ends.
    // One panel and no index entries need a pool at 44; with 60 bytes of text the image must be
    // 104 bytes long.
    if (poolStart != HEADER_BYTES + PANEL_BYTES * panelCount + INDEX_BYTES * indexCount ||
        poolStart + poolSize != image.size()) {
        *error = "the help library's tables do not match its size";
        return false;
    }
    HelpLibrary result;
    result.usingPanel = Get16(image, 28);
    if (!PoolString(image, poolStart, poolSize, Get32(image, 16), &result.title)) {
        *error = "the title lies outside the text pool";
        return false;
    }
    size_t at = HEADER_BYTES;
    for (size_t i = 0; i < panelCount; ++i, at += PANEL_BYTES) {
        HelpPanel panel;
        panel.id = Get16(image, at);
        // Strictly ascending ids rule out duplicates too, and make `result` fit for FindHelpPanel
        // in the index loop.
        if (panel.id == 0 || (!result.panels.empty() && panel.id <= result.panels.back().id)) {
            *error = "panel ids are not ascending at entry " + std::to_string(i);
            return false;
        }
        if (!PoolString(image, poolStart, poolSize, Get32(image, at + 4), &panel.title) ||
            !PoolString(image, poolStart, poolSize, Get32(image, at + 8), &panel.text)) {
            *error = "panel " + std::to_string(panel.id) + " lies outside the text pool";
            return false;
        }
        result.panels.push_back(std::move(panel));
    }
    // `at` carries on from the panel loop and now stands at the first index record.
    for (size_t i = 0; i < indexCount; ++i, at += INDEX_BYTES) {
        HelpIndexEntry entry;
        entry.panel = Get16(image, at + 4);
        if (!PoolString(image, poolStart, poolSize, Get32(image, at), &entry.text) ||
            !FindHelpPanel(result, entry.panel)) {
            *error = "index entry " + std::to_string(i) + " is damaged";
            return false;
        }
        result.index.push_back(std::move(entry));
    }
    if (result.usingPanel != 0 && !FindHelpPanel(result, result.usingPanel)) {
        *error = "the using-help panel is missing";
        return false;
    }
    *library = std::move(result);
    return true;
}

bool WriteHelpLibrary(const std::string& hostPath, const HelpLibrary& library, std::string* error) {
    std::vector<uint8_t> image;
    // Encoding comes before opening, so a library that cannot be stored does not empty an existing
    // file.
    if (!EncodeHelpLibrary(library, &image, error))
        return false;
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // Buffered bytes may fail to reach the file only at the close, so the stream is tested after
    // it.
    out.close();
    if (!out) {
        *error = hostPath + ": cannot be written";
        return false;
    }
    return true;
}

bool ReadHelpLibrary(const std::string& hostPath, HelpLibrary* library, std::string* error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        *error = hostPath + ": cannot be opened";
        return false;
    }
    // The extra parentheses keep this from being read as a function declaration.
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = hostPath + ": cannot be read";
        return false;
    }
    if (!DecodeHelpLibrary(image, library, error)) {
        *error = hostPath + ": " + *error;
        return false;
    }
    return true;
}

} // namespace qrx
