/*
 * Runs the help of frames. A help instance is a hidden window whose handle is also its key in a
 * registry; its Instance holds the library, the associated frame and the page on view. Requests
 * arrive as messages to the hidden window or through RequestHelp; help tables turn window and item
 * ids into a panel id, the library gives the text, and Show stores the page and brings up a help
 * window made on first use. An instance must be associated with a frame before RequestHelp can
 * find it from there. The registry's lock covers lookups and changes of the map, not work on
 * windows.
 */
#include "platform/shell/HelpManager.h"

#include "platform/kernel/Files.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Frame.h"
#include "platform/shell/HelpLibrary.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace qrx {

using namespace shell;

namespace {

// Page windows are created with client style 0, so this bit is how HelpClientProc tells the two
// uses of its class apart.
constexpr uint32_t HELP_INSTANCE_STYLE = 0x0001; // the instance's own hidden window

const char* USING_HELP_TEXT =
    "Help shows a panel about the window you are working in.\n\n"
    "Press F1 for the help of the active window or of the item that has the focus, or press a "
    "Help button. The Help menu offers the help index, general help and this panel.\n\n"
    "Press Esc, or choose Close from the help window's system menu, to put the help away.";

// The page's title and text are copies, so painting and scrolling never go back to the library.
struct Instance {
    HelpLibrary library;
    bool libraryLoaded = false;
    std::string title;
    ModuleHandle module = OWN_MODULE;
    uint16_t tableId = 0;
    WindowHandle frame = NO_WINDOW; // associated
    WindowHandle helpFrame = NO_WINDOW;
    WindowHandle helpClient = NO_WINDOW;
    HelpInstance handle = NO_WINDOW;
    uint16_t panel = 0;
    std::string panelTitle;
    std::string panelText;
    // The page's view: the first line shown and, on the index page, the
    // panel of each line and the line chosen.
    int32_t firstLine = 0;
    // Empty means a text page; painting, keys and clicks tell the two kinds of page apart by this
    // alone.
    std::vector<uint16_t> indexPanels;
    int32_t selected = 0;
};

// The library at a target path, read through the kernel's files.
bool ReadTargetHelpLibrary(const char* path, HelpLibrary* library, std::string* error) {
    FileHandle handle = NO_HANDLE;
    uint16_t action = 0;
    if (OpenFile(path, &handle, &action, 0, 0, OPEN_IF_EXISTS | OPEN_FAIL_IF_NEW,
                 ACCESS_READ | SHARE_DENY_WRITE | OPEN_NO_INHERIT) != 0)
        return false;
    std::vector<uint8_t> image;
    uint8_t chunk[4096];
    uint32_t done = 0;
    Result rc = 0;
    // A read that succeeds with no bytes is the end of the file. With full chunks, 10000 bytes
    // arrive as 4096, 4096 and 1808, and a fourth read ends the loop.
    while ((rc = ReadFile(handle, chunk, sizeof chunk, &done)) == 0 && done > 0)
        image.insert(image.end(), chunk, chunk + done);
    (void)CloseFile(handle);
    // The loop also ends on a read error; rc tells the two apart, so a partly read image is not
    // decoded.
    return rc == 0 && DecodeHelpLibrary(image, library, error);
}

struct Registry {
    std::mutex lock;
    std::map<HelpInstance, std::shared_ptr<Instance>> instances;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The caller gets its own reference, so the Instance outlives the lock and even a
// DestroyHelpInstance that runs meanwhile.
std::shared_ptr<Instance> Find(HelpInstance help) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.instances.find(help);
    return it == r.instances.end() ? nullptr : it->second;
}

// Tells the client of the associated frame, or the frame itself when it has no client; without
// either the error goes unreported.
void ReportError(HelpInstance help, const Instance& in, uint32_t code) {
    WindowHandle target = in.frame;
    if (WindowHandle client = WindowFromId(in.frame, FRAME_ID_CLIENT))
        target = client;
    if (target)
        Deliver(target, QM_HELP_ERROR, MParam(code), MParam(help));
}

bool EnsureHelpWindow(Instance& in) {
    // Asks whether the window still exists, not whether a handle is stored, so a help window that
    // was destroyed is made again.
    if (IsWindow(in.helpFrame))
        return true;
    WindowHandle client = NO_WINDOW;
    in.helpFrame = CreateStandardFrame(
        DESKTOP_WINDOW, 0,
        FRAME_TITLE_BAR | FRAME_SYSTEM_MENU | FRAME_SIZE_BORDER | FRAME_MINIMIZE | FRAME_MAXIMIZE,
        CLASS_HELP_CLIENT, in.title.c_str(), 0, in.module, 0, &client);
    if (!in.helpFrame)
        return false;
    in.helpClient = client;
    SetWindowId(in.helpFrame, HELP_WINDOW_ID);
    // Three fifths of the screen, 8 pixels from its far edges: on a width of 1280, cx is 768 and x
    // is 504.
    int32_t cx = ScreenWidth() * 3 / 5, cy = ScreenHeight() * 3 / 5;
    SetWindowPos(in.helpFrame, NO_WINDOW, ScreenWidth() - cx - 8, ScreenHeight() - cy - 8, cx, cy,
                 POS_MOVE | POS_SIZE);
    return true;
}

// Shows a page in the help window; false when it cannot be created.
bool Show(Instance& in, uint16_t panel, const std::string& title, const std::string& text,
          std::vector<uint16_t> indexPanels = {}) {
    // Comes before the page fields change, so a failure leaves the old page as it was.
    if (!EnsureHelpWindow(in))
        return false;
    in.panel = panel;
    in.panelTitle = title;
    in.panelText = text;
    in.firstLine = 0;
    in.selected = 0;
    in.indexPanels = std::move(indexPanels);
    // A help window that is already on view would otherwise go on showing the previous page.
    InvalidateRect(in.helpClient, nullptr, false);
    SetWindowPos(in.helpFrame, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ZORDER | POS_ACTIVATE);
    // The page handles its keys in the client, so the focus has to go there and not stay with the
    // frame.
    SetFocus(in.helpClient);
    return true;
}

bool ShowPanel(HelpInstance help, Instance& in, uint16_t panel) {
    // A library that failed to load and a panel that is not in it are reported as different
    // errors; in both cases the page on view stays.
    const HelpPanel* p = in.libraryLoaded ? FindHelpPanel(in.library, panel) : nullptr;
    if (!p) {
        ReportError(help, in, in.libraryLoaded ? HELP_ERROR_NO_PANEL : HELP_ERROR_LIBRARY);
        return false;
    }
    return Show(in, panel, p->title, p->text);
}

// The built-in text needs no library, so this page can be shown even when loading failed.
bool ShowUsing(HelpInstance help, Instance& in) {
    if (in.libraryLoaded && in.library.usingPanel != 0)
        return ShowPanel(help, in, in.library.usingPanel);
    return Show(in, HELP_PANEL_USING, "Using help", USING_HELP_TEXT);
}

// Works on a copy, so the library keeps its own order. A library without an index gets one made of
// its panel titles; with no panels either, the result is an empty text page.
bool ShowIndex(Instance& in) {
    std::vector<HelpIndexEntry> entries = in.library.index;
    if (entries.empty())
        for (const HelpPanel& p : in.library.panels)
            entries.push_back({p.title, p.id});
    // Compares lower-case copies: by plain bytes "Zoom" (Z is 90) would come before "apple" (a is
    // 97). The stable sort keeps entries that differ only in case in library order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        std::string x = a.text, y = b.text;
        for (char& c : x)
            c = char(std::tolower(uint8_t(c)));
        for (char& c : y)
            c = char(std::tolower(uint8_t(c)));
        return x < y;
    });
    std::string text;
    std::vector<uint16_t> panels;
    for (const HelpIndexEntry& e : entries) {
        text += (text.empty() ? "" : "\n") + e.text;
        panels.push_back(e.panel);
    }
    return Show(in, HELP_PANEL_INDEX, "Help index", text, panels);
}

const HelpTableEntry* EntryFor(const Instance& in, uint16_t windowId) {
    const HelpTable* table = FindHelpTable(in.module, in.tableId);
    if (!table)
        return nullptr;
    for (int32_t i = 0; i < table->count; ++i)
        if (table->entries[i].windowId == windowId)
            return &table->entries[i];
    return nullptr;
}

// The panel for an item of a window, or 0 with `error` set.
uint16_t PanelFor(const Instance& in, uint16_t windowId, uint16_t item, bool itemFirst,
                  uint32_t* error) {
    if (!FindHelpTable(in.module, in.tableId)) {
        *error = HELP_ERROR_NO_TABLE;
        return 0;
    }
    const HelpTableEntry* entry = EntryFor(in, windowId);
    if (!entry) {
        *error = HELP_ERROR_NO_ENTRY;
        return 0;
    }
    // An item that the subtable does not list falls through to the panel of the whole window, so
    // it still gets some help.
    if (itemFirst)
        if (const HelpSubtable* sub = FindHelpSubtable(in.module, entry->subtableId))
            for (int32_t i = 0; i < sub->count; ++i)
                if (sub->entries[i].itemId == item)
                    return sub->entries[i].panel;
    return entry->extendedPanel;
}

bool Extended(HelpInstance help, Instance& in) {
    WindowHandle active = QueryActiveWindow();
    // The active window counts only when its help leads to this instance, such as a dialog owned
    // by the associated frame. The help window itself would lead here too, hence the extra test.
    if (!active || QueryHelpInstance(active) != help || active == in.helpFrame)
        active = in.frame;
    uint32_t error = 0;
    uint16_t panel = PanelFor(in, WindowId(active), 0, false, &error);
    if (!panel) {
        ReportError(help, in, error);
        return false;
    }
    return ShowPanel(help, in, panel);
}

// Worked out anew for each paint, key, click and wheel turn, so they agree on the line breaks and
// nothing goes stale when the window is resized.
struct HelpLayout {
    int32_t titleBaseline = 0;
    Rect text{}; // where the lines go
    Rect bar{};  // the vertical scroll bar
    int32_t lineHeight = 1;
    int32_t visible = 1;
    std::vector<std::string> lines;
};

constexpr int32_t TITLE_PIXELS = DEFAULT_FONT_PIXELS + 2;

HelpLayout LayOutHelp(WindowHandle client, PsHandle ps, const Instance& in) {
    HelpLayout l;
    Rect r;
    QueryWindowRect(client, &r);
    FontMetrics title, body;
    SetFont(ps, FONT_SANS_BOLD, TITLE_PIXELS);
    QueryFontMetrics(ps, &title);
    // The body font has to be selected last, because the text is wrapped with ps as it stands
    // after this.
    SetFont(ps, FONT_SANS, DEFAULT_FONT_PIXELS);
    QueryFontMetrics(ps, &body);
    // y grows upward, so the layout subtracts its way down. With yTop 400, ascender 14 and
    // descender 4 the baseline is 378 and the text starts at 366; with yBottom 0 and lines of 16,
    // (366 - 4) / 16 gives 22 visible lines.
    l.titleBaseline = r.yTop - 8 - title.maxAscender;
    int32_t top = l.titleBaseline - title.maxDescender - 8;
    l.bar = {r.xRight - SCROLL_BAR_SIZE, r.yBottom, r.xRight, top};
    // The right edge is at least 9, which leaves the text one pixel of width in a very narrow
    // window.
    l.text = {8, r.yBottom + 4, std::max(9, l.bar.xLeft - 8), top};
    // At least 1, as it is a divisor here and in HelpClick.
    l.lineHeight = std::max(1, body.maxBaselineExtent);
    l.visible = std::max(1, (l.text.yTop - l.text.yBottom) / l.lineHeight);
    // Index entries are not wrapped: one spread over two lines would shift the lines after it
    // against indexPanels.
    if (!in.indexPanels.empty()) {
        size_t start = 0;
        // With <= a text that ends in a newline still yields its last, empty line.
        while (start <= in.panelText.size()) {
            size_t feed = in.panelText.find('\n', start);
            l.lines.push_back(in.panelText.substr(
                start, feed == std::string::npos ? std::string::npos : feed - start));
            if (feed == std::string::npos)
                break;
            start = feed + 1;
        }
    } else {
        l.lines = WrapText(ps, in.panelText, l.text.xRight - l.text.xLeft);
    }
    return l;
}

void PaintHelp(WindowHandle client, const Instance& in) {
    PsHandle ps = BeginPaint(client, nullptr);
    Rect r;
    QueryWindowRect(client, &r);
    FillRect(ps, &r, SYSTEM_COLOR_HELP_BACKGROUND);
    HelpLayout l = LayOutHelp(client, ps, in);
    // LayOutHelp leaves the body font selected, so the title font has to be set again.
    SetFont(ps, FONT_SANS_BOLD, TITLE_PIXELS);
    SetColor(ps, SYSTEM_COLOR_WINDOW_TEXT);
    DrawString(ps, {8, l.titleBaseline}, in.panelTitle.c_str(), int32_t(in.panelTitle.size()));
    SetFont(ps, FONT_SANS, DEFAULT_FONT_PIXELS);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    IntersectClipRect(ps, &l.text);
    // Goes one row past the visible count to fill the rest of the height with part of a line; the
    // clip rectangle cuts it off.
    for (int32_t row = 0; row <= l.visible; ++row) {
        int32_t index = in.firstLine + row;
        if (index >= int32_t(l.lines.size()))
            break;
        int32_t top = l.text.yTop - row * l.lineHeight;
        bool chosen = !in.indexPanels.empty() && index == in.selected;
        if (chosen) {
            Rect band{l.text.xLeft - 2, top - l.lineHeight, l.text.xRight, top};
            FillRect(ps, &band, SYSTEM_COLOR_HIGHLIGHT);
        }
        SetColor(ps, chosen ? SYSTEM_COLOR_HIGHLIGHT_TEXT : SYSTEM_COLOR_WINDOW_TEXT);
        const std::string& line = l.lines[size_t(index)];
        DrawString(ps, {l.text.xLeft, top - m.maxAscender}, line.c_str(), int32_t(line.size()));
    }
    // The scroll bar lies outside the text rectangle and would be clipped away.
    ResetClipRect(ps);
    DrawScrollBar(ps, l.bar, true, {in.firstLine, l.visible, int32_t(l.lines.size())});
    EndPaint(ps);
}

// Keeps the first line in range and, on the index page, the chosen line in view.
void Clamp(Instance& in, const HelpLayout& l) {
    int32_t count = int32_t(l.lines.size());
    if (!in.indexPanels.empty()) {
        in.selected = std::clamp(in.selected, 0, std::max(0, count - 1));
        if (in.selected < in.firstLine)
            in.firstLine = in.selected;
        else if (in.selected >= in.firstLine + l.visible)
            in.firstLine = in.selected - l.visible + 1;
    }
    // The last page stays full: 30 lines with 22 visible allow firstLine up to 8. A text shorter
    // than the window stays at 0.
    in.firstLine = std::clamp(in.firstLine, 0, std::max(0, count - l.visible));
}

// Answers 1 for a key it used and 0 for the rest; releases and plain characters are left alone.
MResult HelpKeys(WindowHandle client, Instance& in, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    if ((flags & KEY_UP) || !(flags & KEY_VIRTUAL))
        return 0;
    PsHandle ps = GetPS(client);
    HelpLayout l = LayOutHelp(client, ps, in);
    ReleasePS(ps);
    bool index = !in.indexPanels.empty();
    // The same keys move the chosen line on the index page and scroll a text page; Clamp then puts
    // either right.
    int32_t& at = index ? in.selected : in.firstLine;
    // One line less than the window shows, so a line of the old view stays as a guide.
    int32_t page = std::max(1, l.visible - 1);
    switch (HighWord(mp2)) {
    case VKEY_ESC:
        ShowWindow(ParentOf(client), false);
        return 1;
    case VKEY_UP:
        at -= 1;
        break;
    case VKEY_DOWN:
        at += 1;
        break;
    case VKEY_PAGE_UP:
        at -= page;
        break;
    case VKEY_PAGE_DOWN:
        at += page;
        break;
    case VKEY_HOME:
        at = 0;
        break;
    case VKEY_END:
        at = int32_t(l.lines.size());
        break;
    case VKEY_ENTER:
    case VKEY_NEWLINE:
        // The id is passed by value, which matters because Show replaces indexPanels while opening
        // the panel.
        if (index && in.selected < int32_t(in.indexPanels.size()))
            ShowPanel(in.handle, in, in.indexPanels[size_t(in.selected)]);
        return 1;
    default:
        return 0;
    }
    Clamp(in, l);
    InvalidateRect(client, nullptr, false);
    return 1;
}

void HelpClick(WindowHandle client, Instance& in, Point p) {
    SetFocus(client);
    PsHandle ps = GetPS(client);
    HelpLayout l = LayOutHelp(client, ps, in);
    ReleasePS(ps);
    if (Inside(l.bar, p)) {
        in.firstLine =
            ScrollBarClick(l.bar, true, {in.firstLine, l.visible, int32_t(l.lines.size())}, p);
        InvalidateRect(client, nullptr, false);
        return;
    }
    if (in.indexPanels.empty() || !Inside(l.text, p))
        return;
    // Counts rows down from the top edge, which itself lies outside the row. With yTop 366 and
    // lines of 16, y 365 to 350 is row 0 and y 349 is row 1.
    int32_t line = in.firstLine + (l.text.yTop - 1 - p.y) / l.lineHeight;
    // Below the last entry there is no panel, so a click there does nothing.
    if (line >= 0 && line < int32_t(in.indexPanels.size()))
        ShowPanel(in.handle, in, in.indexPanels[size_t(line)]); // a click opens the entry
}

// Moves the view, not the chosen index line; the keys bring that back.
void HelpWheel(WindowHandle client, Instance& in, int32_t lines) {
    PsHandle ps = GetPS(client);
    HelpLayout l = LayOutHelp(client, ps, in);
    ReleasePS(ps);
    int32_t count = int32_t(l.lines.size());
    in.firstLine = std::clamp(in.firstLine + lines, 0, std::max(0, count - l.visible));
    InvalidateRect(client, nullptr, false);
}

// Finds nothing while the help window is still being created, since helpClient is stored only
// afterwards; HelpClientProc must cope with nullptr.
std::shared_ptr<Instance> InstanceOfClient(WindowHandle client) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (auto& [handle, in] : r.instances)
        if (in->helpClient == client)
            return in;
    return nullptr;
}

} // namespace

namespace shell {

MResult HelpClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (WindowStyle(window) & HELP_INSTANCE_STYLE) {
        // Missing while CreateHelpInstance is still at work, because the instance is registered
        // last, and again once DestroyHelpInstance has removed it.
        std::shared_ptr<Instance> in = Find(window);
        if (!in)
            return DefaultWindowProc(window, msg, mp1, mp2);
        switch (msg) {
        case QM_HELP_DISPLAY:
            return ShowUsing(window, *in) ? 1 : 0;
        case QM_HELP_EXTENDED:
            return Extended(window, *in) ? 1 : 0;
        case QM_HELP_INDEX:
            return ShowIndex(*in) ? 1 : 0;
        case QM_HELP_SHOW_PANEL:
            return ShowPanel(window, *in, LowWord(mp1)) ? 1 : 0;
        default:
            return DefaultWindowProc(window, msg, mp1, mp2);
        }
    }
    std::shared_ptr<Instance> in = InstanceOfClient(window);
    switch (msg) {
    case QM_PAINT:
        if (in)
            PaintHelp(window, *in);
        else
            DefaultWindowProc(window, msg, mp1, mp2);
        return 0;
    case QM_CLOSE:
        // Closing the help window puts it away; the program goes on.
        ShowWindow(ParentOf(window), false);
        return 0;
    case QM_CHAR:
        return in ? HelpKeys(window, *in, mp1, mp2) : 0;
    case QM_BUTTON1_DOWN:
        if (in)
            HelpClick(window, *in, {LowShort(mp1), HighShort(mp1)});
        return 0;
    case QM_MOUSE_WHEEL:
        if (in)
            HelpWheel(window, *in, WheelLines(mp2));
        return 1;
    case QM_SIZE:
        // A new width can change the wrapping of each line, so the whole page is painted again.
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_OTHER, 0);
    case QM_SCRIPT_TEXT:
        if (!in)
            return 0;
        *ParamPointer<std::string>(mp1) = in->panelTitle + "\n" + in->panelText;
        return 1;
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace shell

// Returns a handle even when the library or table is missing; the caller learns of that from
// returnCode alone. A library at a target path takes precedence over one at a host path.
HelpInstance CreateHelpInstance(HelpInit* init) {
    if (!init || !ShellStarted())
        return NO_WINDOW;
    EnsureControlClasses();
    HelpInstance help = CreateWindow(DESKTOP_WINDOW, CLASS_HELP_CLIENT, "", HELP_INSTANCE_STYLE, 0,
                                     0, 1, 1, NO_WINDOW, PLACE_BOTTOM, 0, nullptr);
    if (!help)
        return NO_WINDOW;
    auto in = std::make_shared<Instance>();
    in->handle = help;
    in->title = init->title ? init->title : "";
    in->module = init->module;
    in->tableId = init->helpTableId;
    std::string error;
    if (init->targetLibrary)
        in->libraryLoaded = ReadTargetHelpLibrary(init->targetLibrary, &in->library, &error);
    else
        in->libraryLoaded = init->library && ReadHelpLibrary(init->library, &in->library, &error);
    init->returnCode = 0;
    // Only one code fits, so a missing library hides a missing table. Table id 0 means no table
    // was asked for and is no error.
    if (!in->libraryLoaded)
        init->returnCode = HELP_ERROR_LIBRARY;
    else if (init->helpTableId != 0 && !FindHelpTable(init->module, init->helpTableId))
        init->returnCode = HELP_ERROR_NO_TABLE;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.instances[help] = in;
    return help;
}

// Removes the instance from the map first, so messages that arrive during the destruction find
// none and take the default path. The lock must be released before DestroyWindow: the window
// procedure takes the same mutex, which is not recursive.
bool DestroyHelpInstance(HelpInstance help) {
    std::shared_ptr<Instance> in;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.instances.find(help);
        if (it == r.instances.end())
            return false;
        in = it->second;
        r.instances.erase(it);
    }
    if (IsWindow(in->helpFrame))
        DestroyWindow(in->helpFrame);
    DestroyWindow(help);
    return true;
}

bool AssociateHelpInstance(HelpInstance help, WindowHandle frame) {
    std::shared_ptr<Instance> in = Find(help);
    // NO_WINDOW is accepted and ends the association.
    if (!in || (frame != NO_WINDOW && !IsWindow(frame)))
        return false;
    in->frame = frame;
    return true;
}

// Climbs from the top-level window through its owners until one belongs to an instance, so a
// dialog gets the help of the frame that owns it. The help window counts as part of its instance.
HelpInstance QueryHelpInstance(WindowHandle window) {
    WindowHandle w = TopLevelOf(window);
    // The limit of 64 steps ends the search even if the owners form a circle.
    for (int depth = 0; w && w != DESKTOP_WINDOW && depth < 64; ++depth) {
        {
            Registry& r = TheRegistry();
            std::lock_guard guard(r.lock);
            for (auto& [handle, in] : r.instances)
                if (in->frame == w || in->helpFrame == w)
                    return handle;
        }
        WindowHandle owner = OwnerOf(w);
        w = owner ? TopLevelOf(owner) : NO_WINDOW;
    }
    return NO_WINDOW;
}

WindowHandle QueryHelpWindow(HelpInstance help) {
    std::shared_ptr<Instance> in = Find(help);
    return in ? in->helpFrame : NO_WINDOW;
}

// The page shown last, also after the help window was hidden; 0 before the first one.
uint16_t QueryHelpPanel(HelpInstance help) {
    std::shared_ptr<Instance> in = Find(help);
    return in ? in->panel : 0;
}

bool RequestHelp(WindowHandle window, uint16_t item) {
    WindowHandle top = TopLevelOf(window);
    HelpInstance help = QueryHelpInstance(top);
    std::shared_ptr<Instance> in = Find(help);
    // A request from the help window itself is refused, so it does not replace the page being
    // read.
    if (!in || top == in->helpFrame)
        return false;
    uint32_t error = 0;
    uint16_t panel = PanelFor(*in, WindowId(top), item, true, &error);
    if (!panel) {
        ReportError(help, *in, error);
        return false;
    }
    return ShowPanel(help, *in, panel);
}

} // namespace qrx
