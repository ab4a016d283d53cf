/*
 * Supplies country settings, letter case, double-byte rules, text conversion and the clock to the
 * rest of the program. Case mapping, comparison and conversion look up the active code page on
 * each call, so they follow a change of the current machine without a reset. HostCountryDefaults
 * derives a description from the host's locale, while QueryCountryInfo starts from the machine's
 * description and takes only currency, number punctuation and the clock style from that locale.
 * The state kept here between calls is each thread's pair of iconv converters.
 */
#include "platform/kernel/Country.h"

#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <string_view>
#include <sys/time.h>

namespace qrx {

namespace {

using CaseMap = std::array<uint8_t, 256>;

struct CasePair {
    uint8_t lower;
    uint8_t upper;
};

// The accented lower-case letters of each single-byte code page and their
// capitals; letters whose capital the code page lacks stay as they are.
constexpr CasePair CP850_PAIRS[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
    {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED}};

// Not a subset of the 850 pairs: here 0xE5 maps to 0xE4, there 0xE4 maps to 0xE5, so the two
// tables cannot share entries.
constexpr CasePair CP437_PAIRS[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
                                    {0xE5, 0xE4}, {0xED, 0xE8}};

// Runs at compile time. The loop fills in a to z and leaves other bytes as themselves, then the
// pairs overwrite their lower-case entries: {0x81, 0x9A} sets map[0x81] to 0x9A, while map[0x9A]
// stays 0x9A. The zero byte maps to itself, which CompareNoCase needs at the end of a text.
template <size_t N> constexpr CaseMap BuildMap(const CasePair (&pairs)[N]) {
    CaseMap map{};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        map[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
    for (const CasePair& p : pairs)
        map[p.lower] = p.upper;
    return map;
}

// Only A to Z: the double-byte code page has no other single-byte letters.
constexpr CasePair ASCII_PAIRS[] = {{'a', 'A'}};

constexpr CaseMap MAP_850 = BuildMap(CP850_PAIRS);
constexpr CaseMap MAP_437 = BuildMap(CP437_PAIRS);
// The single pair repeats what the a to z loop already did; it is there because an array cannot
// have zero elements.
constexpr CaseMap MAP_ASCII = BuildMap(ASCII_PAIRS);

// Before a machine is loaded the answer is 850, so case mapping and conversion already work then.
uint16_t ActiveCodePage() {
    return MachineLoaded() ? CurrentMachine().country.codePage : 850;
}

const CaseMap& ActiveMap() {
    switch (ActiveCodePage()) {
    case 437:
        return MAP_437;
    case 932:
        return MAP_ASCII;
    default:
        return MAP_850;
    }
}

bool DoubleByte() {
    return ActiveCodePage() == 932;
}

// The gap from 0xA0 to 0xDF holds single-byte characters. QueryDbcsRanges lists the same two
// ranges, so a change here must be made there too.
bool IsLeadIn932(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

const char* IconvName(uint16_t codePage) {
    switch (codePage) {
    case 437:
        return "CP437";
    case 932:
        return "CP932";
    default:
        return "CP850";
    }
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// One converter per thread and direction: iconv state is not shared.
iconv_t Converter(uint16_t codePage, bool toUtf8) {
    struct Cached {
        uint16_t codePage = 0;
        IconvHandle handle;
    };
    thread_local Cached cached[2];
    Cached& c = cached[toUtf8 ? 1 : 0];
    // The cache holds one converter per direction, so a new code page replaces the old one. The
    // cache keeps ownership: callers must not close what they get.
    if (!c.handle || c.codePage != codePage) {
        const char* page = IconvName(codePage);
        iconv_t cd = toUtf8 ? iconv_open("UTF-8", page) : iconv_open(page, "UTF-8");
        // The failure value must not reach the handle, whose deleter would pass it to iconv_close.
        // The earlier converter stays cached under its own code page.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return cd;
        c.handle.reset(cd);
        c.codePage = codePage;
    }
    // Puts the converter back in its initial state, since an earlier conversion may have stopped
    // in the middle of a text.
    iconv(static_cast<iconv_t>(c.handle.get()), nullptr, nullptr, nullptr, nullptr);
    return static_cast<iconv_t>(c.handle.get());
}

// `in` must not view `*out`, which is cleared first. On failure `*out` may hold the part converted
// so far; empty input succeeds with an empty result.
bool Convert(iconv_t cd, std::string_view in, std::string* out) {
    out->clear();
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out->append(buffer, outPtr - buffer);
        // E2BIG only means that the buffer is full: 300 bytes of ASCII give 256 in the first pass
        // and 44 in the second. An invalid or cut-off sequence ends the conversion.
        if (done == static_cast<size_t>(-1) && errno != E2BIG)
            return false;
        // A converter that counts a substitution as irreversible has still
        // found a counterpart: only a refusal above fails.
    }
    // A call without input writes out whatever the converter still holds back to finish the text.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    out->append(buffer, outPtr - buffer);
    return true;
}

// Cuts the text to `size` - 1 bytes and terminates it, so a field of two bytes keeps one
// character. `size` must be at least 1.
void CopyField(char* field, size_t size, std::string_view text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// The first character of a strftime format that is not a conversion.
std::string SeparatorOf(const char* format) {
    // "%d.%m.%Y" gives "."; "%T" has nothing but a conversion and gives an empty string, which
    // leaves the caller's default in place.
    for (const char* p = format; *p; ++p) {
        if (*p == '%') {
            if (p[1])
                ++p;
            continue;
        }
        return std::string(1, *p);
    }
    return {};
}

struct HostLocale {
    locale_t locale = nullptr;
    // The empty name selects the locale from the environment. The process's own locale stays
    // unchanged, and a failure leaves null, which Meaningful checks.
    HostLocale() { locale = newlocale(LC_ALL_MASK, "", nullptr); }
    ~HostLocale() {
        if (locale)
            freelocale(locale);
    }
    // The neutral host locales say nothing about a country.
    bool Meaningful() const {
        if (!locale)
            return false;
        std::string_view name = nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, locale);
        const char* code = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
        return !name.empty() && code && *code && name != "ISO";
    }
};

} // namespace

// Each setting the locale does not clearly give keeps the default of CountryDescription; the code
// page is not derived here at all.
CountryDescription HostCountryDefaults() {
    CountryDescription country;
    HostLocale host;
    if (!host.Meaningful())
        return country;
    const char* dateFormat = nl_langinfo_l(D_FMT, host.locale);
    const char* d = std::strstr(dateFormat, "%d");
    const char* m = std::strstr(dateFormat, "%m");
    const char* y = std::strpbrk(dateFormat, "yY");
    if (d && m && y) {
        // Compares positions within the format: "%d.%m.%Y" has the day before the month and gives
        // DMY, "%m/%d/%Y" falls through to MDY.
        if (y < m && m < d)
            country.dateFormat = DATE_YMD;
        else if (d < m)
            country.dateFormat = DATE_DMY;
        else
            country.dateFormat = DATE_MDY;
    }
    std::string separator = SeparatorOf(dateFormat);
    if (separator.size() == 1)
        country.dateSeparator = separator;
    separator = SeparatorOf(nl_langinfo_l(T_FMT, host.locale));
    if (separator.size() == 1)
        country.timeSeparator = separator;
    int code = std::atoi(nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, host.locale));
    if (code > 0 && code < 1000)
        country.country = static_cast<uint16_t>(code);
    return country;
}

Result QueryCountryInfo(CountryInfo* info) {
    if (!info)
        return RC_INVALID_PARAMETER;
    CountryDescription country = MachineLoaded() ? CurrentMachine().country : CountryDescription{};
    std::memset(info, 0, sizeof *info);
    info->country = country.country;
    info->codePage = country.codePage;
    info->dateFormat = country.dateFormat;
    CopyField(info->dateSeparator, sizeof info->dateSeparator, country.dateSeparator);
    CopyField(info->timeSeparator, sizeof info->timeSeparator, country.timeSeparator);

    // Currency and number punctuation have no key of their own: they come
    // from the host locale, or the neutral forms without one.
    CopyField(info->currency, sizeof info->currency, "$");
    CopyField(info->thousandsSeparator, sizeof info->thousandsSeparator, ",");
    CopyField(info->decimalSeparator, sizeof info->decimalSeparator, ".");
    info->timeFormat = 1;
    HostLocale host;
    if (host.Meaningful()) {
        std::string currency = nl_langinfo_l(CRNCYSTR, host.locale);
        // The first character of CRNCYSTR tells where the sign stands and is not part of it: "-$"
        // becomes "$".
        if (!currency.empty() && (currency[0] == '-' || currency[0] == '+' || currency[0] == '.'))
            currency.erase(0, 1);
        std::string local;
        // A sign that does not convert to the active code page, or needs more than four bytes
        // there, leaves "$" in place.
        if (!currency.empty() && Utf8ToCodePage(currency, &local) && local.size() < 5)
            CopyField(info->currency, sizeof info->currency, local);
        std::string_view thousands = nl_langinfo_l(THOUSEP, host.locale);
        std::string_view decimal = nl_langinfo_l(RADIXCHAR, host.locale);
        // Counts bytes: a separator that the locale encodes in several bytes does not fit the
        // field's form, so the comma stays.
        if (thousands.size() == 1)
            CopyField(info->thousandsSeparator, sizeof info->thousandsSeparator, thousands);
        if (decimal.size() == 1)
            CopyField(info->decimalSeparator, sizeof info->decimalSeparator, decimal);
        const char* timeFormat = nl_langinfo_l(T_FMT, host.locale);
        // 1 stands for the 24-hour clock, 0 for the 12-hour one.
        info->timeFormat = (std::strstr(timeFormat, "%H") || std::strstr(timeFormat, "%T")) ? 1 : 0;
    }
    return RC_OK;
}

uint8_t UpperCaseByte(uint8_t byte) {
    return ActiveMap()[byte];
}

// Works in place. Length 0 means a zero-terminated text; with any other length, zero bytes inside
// the text do not stop the mapping.
Result MapCase(char* text, uint16_t length) {
    if (!text)
        return RC_INVALID_PARAMETER;
    const CaseMap& map = ActiveMap();
    const bool dbcs = DoubleByte();
    size_t end = length ? length : std::strlen(text);
    for (size_t i = 0; i < end; ++i) {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        if (length == 0 && byte == 0)
            break;
        // Under 932 a trail byte can have the value of a letter: the pair 0x83 0x61 stays as it
        // is, while a lone 0x61 becomes 0x41.
        if (dbcs && IsLeadIn932(byte)) {
            ++i; // the trail byte is never a letter of its own
            continue;
        }
        text[i] = static_cast<char>(map[byte]);
    }
    return RC_OK;
}

// The list is made of first and last lead bytes and ends with two zeros. It takes 6 bytes for 932
// and 2 otherwise; a smaller buffer, or a null one, gets nothing written.
Result QueryDbcsRanges(uint8_t* ranges, uint16_t capacity) {
    static constexpr uint8_t RANGES_932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    static constexpr uint8_t RANGES_NONE[] = {0, 0};
    const uint8_t* source = DoubleByte() ? RANGES_932 : RANGES_NONE;
    uint16_t size = DoubleByte() ? sizeof RANGES_932 : sizeof RANGES_NONE;
    if (!ranges || capacity < size)
        return RC_BUFFER_OVERFLOW;
    std::memcpy(ranges, source, size);
    return RC_OK;
}

bool IsDbcsLeadByte(uint8_t byte) {
    return DoubleByte() && IsLeadIn932(byte);
}

// Orders by the mapped bytes, so "readme" equals "README". Double-byte characters compare exactly,
// lead byte first and then trail byte.
int CompareNoCase(const char* a, const char* b) {
    const CaseMap& map = ActiveMap();
    const bool dbcs = DoubleByte();
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    while (*x && *y) {
        if (dbcs && IsLeadIn932(*x) && IsLeadIn932(*y)) {
            if (*x != *y)
                return *x - *y;
            ++x, ++y;
            if (*x != *y)
                return *x - *y; // also covers a text ending after its lead byte
            // Both texts end after the same lead byte; stepping on would read past their
            // terminating zeros.
            if (!*x)
                return 0;
            ++x, ++y;
            continue;
        }
        int fx = map[*x];
        int fy = map[*y];
        // One byte is a lead byte and the other is not, so the raw values always differ and the
        // comparison ends here, before a trail byte could be taken for a letter.
        if (dbcs && (IsLeadIn932(*x) || IsLeadIn932(*y))) {
            fx = *x;
            fy = *y;
        }
        if (fx != fy)
            return fx - fy;
        ++x, ++y;
    }
    // At least one text has ended, and its zero maps to 0: "abc" against "ab" gives 'C' - 0, a
    // positive result.
    return static_cast<int>(map[*x]) - static_cast<int>(map[*y]);
}

bool CodePageToUtf8(const char* text, std::string* utf8) {
    if (!text || !utf8)
        return false;
    return Convert(Converter(ActiveCodePage(), true), text, utf8);
}

bool Utf8ToCodePage(const std::string& utf8, std::string* text) {
    if (!text)
        return false;
    return Convert(Converter(ActiveCodePage(), false), utf8, text);
}

Result QueryDateTime(DateTime* now) {
    if (!now)
        return RC_INVALID_PARAMETER;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    now->hours = static_cast<uint8_t>(local.tm_hour);
    now->minutes = static_cast<uint8_t>(local.tm_min);
    // A leap second can be reported as 60; it is held at 59.
    now->seconds = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    // Taken from the same clock reading as the seconds, so the two agree: 370000000 ns gives 37.
    now->hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
    now->day = static_cast<uint8_t>(local.tm_mday);
    now->month = static_cast<uint8_t>(local.tm_mon + 1);
    now->year = static_cast<uint16_t>(local.tm_year + 1900);
    // Minutes east of UTC, daylight saving included: an offset of 3600 seconds gives 60, places
    // west of it are negative.
    now->timeZone = static_cast<int16_t>(local.tm_gmtoff / 60);
    now->weekday = static_cast<uint8_t>(local.tm_wday);
    return RC_OK;
}

} // namespace qrx
