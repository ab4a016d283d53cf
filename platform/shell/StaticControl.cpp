// Static controls: text (left, centred, right; one line or word-wrapped),
// icons and bitmaps from resources, plain and half-tone frames.

#include "platform/shell/Controls.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"

#include <cstdlib>

namespace qrx::shell {

namespace {

// Hangs on window word 0 from QM_CREATE to QM_DESTROY. ownsBitmap separates a picture loaded here,
// which must be deleted here, from one handed in by QM_STATIC_SET_BITMAP, which stays the
// sender's.
struct StaticData {
    BitmapHandle bitmap = 0;
    bool ownsBitmap = false;
};

StaticData* DataOf(WindowHandle window) {
    return reinterpret_cast<StaticData*>(QueryWindowWord(window, 0));
}

// The window text names the resource: "#14" loads id 14. Text of another form returns early and
// leaves the present picture in place.
void LoadPicture(WindowHandle window, StaticData* data) {
    uint32_t kind = WindowStyle(window) & STATIC_KIND_MASK;
    if (kind != STATIC_ICON && kind != STATIC_BITMAP)
        return;
    std::string text = TextOf(window);
    if (text.size() < 2 || text[0] != '#')
        return;
    // Parsing stops at the first character that is not a digit, and the number is cut to 16 bits,
    // so "#65537" gives id 1.
    uint16_t id = uint16_t(std::strtoul(text.c_str() + 1, nullptr, 10));
    if (data->ownsBitmap && data->bitmap)
        DeleteBitmap(data->bitmap);
    data->bitmap = kind == STATIC_ICON ? LoadPointerResource(OWN_MODULE, id)
                                       : LoadBitmapResource(OWN_MODULE, id);
    // A failed load leaves bitmap 0 and nothing owned, so neither painting nor QM_DESTROY touches
    // it.
    data->ownsBitmap = data->bitmap != 0;
}

// Splits the text into lines, finds the top of the block, then places each line by its own width.
void PaintText(WindowHandle window, PsHandle ps, const Rect& r, uint32_t style) {
    std::string text = TextOf(window);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    int32_t width = r.xRight - r.xLeft;
    std::vector<std::string> lines;
    // Wrapped text has its mnemonic marks stripped first and is drawn plainly below. Unwrapped
    // text ends at the first CR or LF; with neither, substr takes the whole string.
    if (style & STATIC_WORD_WRAP)
        lines = WrapText(ps, style & STATIC_MNEMONIC ? StripMnemonic(text) : text, width);
    else
        lines.push_back(text.substr(0, text.find_first_of("\r\n")));
    int32_t height = int32_t(lines.size()) * m.maxBaselineExtent;
    int32_t top = r.yTop;
    // y grows upwards, so centring lowers the top by half the spare height: two lines of 14 in a
    // box from 0 to 40 give height 28 and top 34.
    if (style & STATIC_VCENTER)
        top = r.yTop - (r.yTop - r.yBottom - height) / 2;
    SetColor(ps, IsWindowEnabled(window) ? SYSTEM_COLOR_WINDOW_TEXT : SYSTEM_COLOR_DISABLED_TEXT);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        bool mnemonic = (style & STATIC_MNEMONIC) && !(style & STATIC_WORD_WRAP);
        int32_t w = mnemonic ? MnemonicTextWidth(ps, line)
                             : TextWidth(ps, line.c_str(), int32_t(line.size()));
        int32_t x = r.xLeft;
        if (style & STATIC_CENTER)
            x = r.xLeft + (width - w) / 2;
        else if (style & STATIC_RIGHT)
            x = r.xRight - w;
        // Drawing starts at the baseline, one ascender below the line's top. With top 34, ascender
        // 11 and line height 14 the baselines are 23 and 9.
        Point at{x, top - int32_t(i) * m.maxBaselineExtent - m.maxAscender};
        if (mnemonic)
            DrawMnemonicText(ps, at, line);
        else
            DrawString(ps, at, line.c_str(), int32_t(line.size()));
    }
}

void Paint(WindowHandle window) {
    PsHandle ps = BeginPaint(window, nullptr);
    Rect r;
    QueryWindowRect(window, &r);
    uint32_t style = WindowStyle(window);
    uint32_t kind = style & STATIC_KIND_MASK;
    // The whole box is filled before the kind is looked at, so a picture control without a bitmap
    // still shows a clean background.
    FillRect(ps, &r, BackgroundOf(window));
    switch (kind) {
    case STATIC_ICON:
    case STATIC_BITMAP: {
        StaticData* data = DataOf(window);
        int32_t w = 0, h = 0;
        if (data && data->bitmap && QueryBitmapSize(data->bitmap, &w, &h)) {
            // Icons centre in their box; bitmaps sit at the top left.
            Point at = kind == STATIC_ICON ? Point{(r.xRight - w) / 2, (r.yTop - h) / 2}
                                           : Point{0, r.yTop - h};
            DrawBitmap(ps, data->bitmap, at);
        }
        break;
    }
    case STATIC_HALFTONE_FRAME:
        DrawDottedOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
        break;
    case STATIC_FRAME:
        DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
        break;
    default:
        PaintText(window, ps, r, style);
        break;
    }
    EndPaint(ps);
}

} // namespace

// Owns the StaticData of its window. DataOf gives null before QM_CREATE has stored it and after
// QM_DESTROY has cleared it, so handlers that use it test the pointer.
MResult StaticProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CREATE: {
        auto* data = new StaticData;
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(data));
        LoadPicture(window, data);
        return 0;
    }
    case QM_DESTROY: {
        StaticData* data = DataOf(window);
        if (data && data->ownsBitmap)
            DeleteBitmap(data->bitmap);
        delete data;
        // Clearing the word keeps a later message from reaching the deleted data.
        SetWindowWord(window, 0, 0);
        return 0;
    }
    // For icons and bitmaps the text is the resource name, so new text means a new picture; for
    // the other kinds LoadPicture returns at once and the repaint is enough.
    case QM_TEXT_CHANGED:
        if (StaticData* data = DataOf(window))
            LoadPicture(window, data);
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_STATIC_SET_BITMAP:
        if (StaticData* data = DataOf(window)) {
            // The old picture is deleted if it was loaded here; the new one is borrowed, so it
            // must outlive its use by this control.
            if (data->ownsBitmap && data->bitmap)
                DeleteBitmap(data->bitmap);
            data->bitmap = BitmapHandle(mp1);
            data->ownsBitmap = false;
            InvalidateRect(window, nullptr, false);
        }
        return 1;
    case QM_PAINT:
        Paint(window);
        return 0;
    // The enabled state picks the text colour, so a change needs a repaint.
    case QM_ENABLE:
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_BUTTON1_DOWN:
    case QM_BUTTON2_DOWN:
        return 0; // statics never take the focus
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_STATIC, 0);
    case QM_SCRIPT_TEXT: {
        uint32_t kind = WindowStyle(window) & STATIC_KIND_MASK;
        // Text kinds, and kind 0, which Paint also draws as text, return 0 with the caller's
        // string untouched.
        if (kind == STATIC_TEXT || kind == 0)
            return 0;
        *ParamPointer<std::string>(mp1) = ""; // "#14" is not a text a person sees
        return 1;
    }
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace qrx::shell
