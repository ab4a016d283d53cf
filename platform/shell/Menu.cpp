// Menu bars, title-bar menu buttons and their submenus. The bar (or
// button) owns the item tree; an open submenu is a child window of the
// frame that shows one list of that tree. While a submenu is open the bar
// holds the mouse capture and handles every click itself.

#include "platform/shell/Menu.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Input.h"
#include "platform/shell/Queue.h"
#include "platform/shell/ShellError.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qrx {

using namespace shell;

namespace {

constexpr uint32_t MENU_POPUP = 0x0004; // internal: an open submenu

struct MenuItem {
    uint16_t id = 0;
    uint16_t style = 0;
    uint16_t attributes = 0;
    std::string text;
    std::vector<MenuItem> items;
};

// State of one menu window, kept on the heap with its address in window word 0. In a bar, list
// points at its own tree; in a submenu it points at the items of a MenuItem inside that tree, so
// those vectors must not be resized while a submenu is open.
struct MenuData {
    std::vector<MenuItem> tree;            // a bar's own items
    std::vector<MenuItem>* list = nullptr; // what this window shows
    WindowHandle root = NO_WINDOW;         // the bar a submenu belongs to
    std::vector<WindowHandle> popups;      // the bar's open submenus, outermost first
    std::vector<int32_t> popupOf;          // the item of the level above each opened
    int32_t highlight = -1;
    // Set while the menu owns the keys, also after a mouse click opened a submenu; oldFocus has a
    // meaning only then.
    bool keyboard = false;
    WindowHandle oldFocus = NO_WINDOW;
};

// Passed by address as creation data and read in QM_CREATE.
struct PopupInit {
    WindowHandle root;
    std::vector<MenuItem>* list;
};

MenuData* DataOf(WindowHandle window) {
    return reinterpret_cast<MenuData*>(QueryWindowWord(window, 0));
}

// Copies a template tree recursively, text included. A null template gives an empty list, a null
// text an empty string.
std::vector<MenuItem> Build(const MenuTemplate* t) {
    std::vector<MenuItem> out;
    if (!t)
        return out;
    for (int32_t i = 0; i < t->count; ++i) {
        const MenuItemTemplate& src = t->items[i];
        MenuItem item{src.id, src.style, src.attributes, src.text ? src.text : "", {}};
        if (src.style & MENU_STYLE_SUBMENU)
            item.items = Build(src.submenu);
        out.push_back(std::move(item));
    }
    return out;
}

// The path to an item (each level's index), searching submenus when asked.
bool FindPath(std::vector<MenuItem>& list, uint16_t id, bool deep, std::vector<MenuItem*>* path) {
    for (MenuItem& item : list) {
        // Separators are passed over so that their id cannot hide a real item's.
        if (!(item.style & MENU_STYLE_SEPARATOR) && item.id == id) {
            path->push_back(&item);
            return true;
        }
        if (deep && !item.items.empty()) {
            path->push_back(&item);
            if (FindPath(item.items, id, deep, path))
                return true;
            // Takes back the step into a submenu without a match, so that on success path holds
            // just the ancestors and the item, outermost first.
            path->pop_back();
        }
    }
    return false;
}

MenuItem* FindItem(MenuData* data, uint16_t id, bool deep) {
    std::vector<MenuItem*> path;
    return FindPath(data->tree, id, deep, &path) ? path.back() : nullptr;
}

// A tab parts the label from the accelerator text; without one, find answers npos and substr keeps
// the whole text.
std::string Label(const MenuItem& item) {
    return item.text.substr(0, item.text.find('\t'));
}
std::string AccelText(const MenuItem& item) {
    size_t tab = item.text.find('\t');
    return tab == std::string::npos ? "" : item.text.substr(tab + 1);
}
bool Selectable(const MenuItem& item) {
    return !(item.style & MENU_STYLE_SEPARATOR);
}
bool Enabled(const MenuItem& item) {
    return !(item.attributes & MENU_ATTR_DISABLED);
}

// --- Geometry ------------------------------------------------------------

bool IsPopup(WindowHandle w) {
    return WindowStyle(w) & MENU_POPUP;
}
bool IsButton(WindowHandle w) {
    return WindowStyle(w) & MENU_TITLE_BUTTON;
}

int32_t RowHeight(const MenuItem& item) {
    return (item.style & MENU_STYLE_SEPARATOR) ? 5 : LineHeight() + 4;
}

// Gives one rectangle per item, index for index, in the window's own coordinates with y growing
// upwards. Painting and hit testing both use it, so what is drawn is what can be hit.
std::vector<Rect> ItemRects(WindowHandle window, const std::vector<MenuItem>& list) {
    std::vector<Rect> rects;
    Rect r;
    QueryWindowRect(window, &r);
    // Each item of a title-bar button gets the whole window, so a hit test finds the first one
    // that is not a separator.
    if (IsButton(window)) {
        for (size_t i = 0; i < list.size(); ++i)
            rects.push_back(r);
        return rects;
    }
    PsHandle ps = GetPS(window);
    if (IsPopup(window)) {
        // Rows are stacked down from 2 below the top edge. In a window 100 high, a first row of 20
        // spans 78 to 98.
        int32_t top = r.yTop - 2;
        for (const MenuItem& item : list) {
            int32_t h = RowHeight(item);
            rects.push_back({2, top - h, r.xRight - 2, top});
            top -= h;
        }
    } else {
        int32_t x = 2;
        for (const MenuItem& item : list) {
            // 14 is 7 on each side of the label, the same 7 by which Paint indents it.
            int32_t w = MnemonicTextWidth(ps, Label(item)) + 14;
            rects.push_back({x, 1, x + w, r.yTop - 1});
            x += w;
        }
    }
    ReleasePS(ps);
    return rects;
}

// Has to agree with ItemRects and Paint: the starting height of 4 is 2 above and 2 below the rows,
// and the side margins hold the check mark and the arrow. A widest label of 60 and a widest
// accelerator of 30 give 20 + 60 + 46 + 20 = 146.
void PopupSize(WindowHandle frame, const std::vector<MenuItem>& list, int32_t* cx, int32_t* cy) {
    PsHandle ps = GetPS(frame);
    int32_t label = 0, accel = 0, height = 4;
    for (const MenuItem& item : list) {
        label = std::max(label, MnemonicTextWidth(ps, Label(item)));
        std::string a = AccelText(item);
        accel = std::max(accel, TextWidth(ps, a.c_str(), int32_t(a.size())));
        height += RowHeight(item);
    }
    ReleasePS(ps);
    *cx = 20 + label + (accel ? 16 + accel : 0) + 20;
    *cy = height;
}

// Disabled items count as hits, so they can be highlighted and Choose decides what to do with
// them; separators and gaps give -1.
int32_t HitItem(WindowHandle window, const std::vector<MenuItem>& list, Point p) {
    std::vector<Rect> rects = ItemRects(window, list);
    for (size_t i = 0; i < rects.size(); ++i)
        if (Inside(rects[i], p) && Selectable(list[i]))
            return int32_t(i);
    return -1;
}

// --- Painting --------------------------------------------------------------

void DrawBitmapCentred(PsHandle ps, uint16_t systemId, const Rect& r) {
    BitmapHandle b = QuerySystemBitmap(systemId);
    int32_t w = 0, h = 0;
    if (b && QueryBitmapSize(b, &w, &h))
        DrawBitmap(
            ps, b,
            {r.xLeft + (r.xRight - r.xLeft - w) / 2, r.yBottom + (r.yTop - r.yBottom - h) / 2});
}

void Paint(WindowHandle window, MenuData* data) {
    PsHandle ps = BeginPaint(window, nullptr);
    Rect r;
    QueryWindowRect(window, &r);
    FillRect(ps, &r, SYSTEM_COLOR_MENU);
    if (IsPopup(window))
        DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
    if (!data->list) {
        EndPaint(ps);
        return;
    }
    const std::vector<MenuItem>& list = *data->list;
    std::vector<Rect> rects = ItemRects(window, list);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    for (size_t i = 0; i < list.size(); ++i) {
        const MenuItem& item = list[i];
        const Rect& ir = rects[i];
        if (item.style & MENU_STYLE_SEPARATOR) {
            // A separator row is 5 high, so a line from 2 to 3 above its bottom sits in the
            // middle.
            Rect line{ir.xLeft + 2, ir.yBottom + 2, ir.xRight - 2, ir.yBottom + 3};
            FillRect(ps, &line, SYSTEM_COLOR_BUTTON_DARK);
            continue;
        }
        bool lit = int32_t(i) == data->highlight;
        if (lit)
            FillRect(ps, &ir, SYSTEM_COLOR_HIGHLIGHT);
        if (item.style & MENU_STYLE_BITMAP) {
            // QM_MENU_SET_BITMAP stores the bitmap id as text, so "#12" is read back as 12; other
            // text falls back to the system menu bitmap.
            uint16_t id = item.text.size() > 1 && item.text[0] == '#'
                              ? uint16_t(std::strtoul(item.text.c_str() + 1, nullptr, 10))
                              : SYSTEM_BITMAP_SYSTEM_MENU;
            DrawBitmapCentred(ps, id, ir);
            continue;
        }
        int32_t color = !Enabled(item) ? SYSTEM_COLOR_DISABLED_TEXT
                        : lit          ? SYSTEM_COLOR_HIGHLIGHT_TEXT
                                       : SYSTEM_COLOR_MENU_TEXT;
        SetColor(ps, color);
        // Centres the font's full height in the row, then goes up by the descender. A row of 20
        // with an extent of 16 and a descender of 4 puts the baseline 2 + 4 = 6 above the bottom.
        int32_t baseline =
            ir.yBottom + (ir.yTop - ir.yBottom - m.maxBaselineExtent) / 2 + m.maxDescender;
        int32_t x = IsPopup(window) ? ir.xLeft + 18 : ir.xLeft + 7;
        DrawMnemonicText(ps, {x, baseline}, Label(item));
        if (!IsPopup(window))
            continue;
        if (item.attributes & MENU_ATTR_CHECKED)
            DrawBitmapCentred(ps, SYSTEM_BITMAP_CHECK,
                              {ir.xLeft, ir.yBottom, ir.xLeft + 16, ir.yTop});
        std::string accel = AccelText(item);
        if (!accel.empty()) {
            int32_t w = TextWidth(ps, accel.c_str(), int32_t(accel.size()));
            DrawString(ps, {ir.xRight - 16 - w, baseline}, accel.c_str(), int32_t(accel.size()));
        }
        if (item.style & MENU_STYLE_SUBMENU)
            DrawBitmapCentred(ps, SYSTEM_BITMAP_ARROW_RIGHT,
                              {ir.xRight - 14, ir.yBottom, ir.xRight, ir.yTop});
    }
    EndPaint(ps);
}

// --- Opening, closing, choosing -----------------------------------------

WindowHandle FrameOfMenu(WindowHandle bar) {
    return ParentOf(bar);
}

void Repaint(WindowHandle w) {
    InvalidateRect(w, nullptr, false);
}

// Closes the submenus deeper than `keep` levels.
void ClosePopups(MenuData* bar, size_t keep) {
    // Works from the innermost outwards and cuts both vectors together to keep their indexes
    // matched. Each destroyed submenu frees its MenuData, so pointers that DataOf gave for it are
    // dead afterwards.
    while (bar->popups.size() > keep) {
        DestroyWindow(bar->popups.back());
        bar->popups.pop_back();
        bar->popupOf.pop_back();
    }
}

// Submenus go before the capture is released, so the QM_CAPTURE_LOST handler finds none left to
// close. Pass restoreFocus as false when the focus has already gone elsewhere.
void CloseAll(WindowHandle barWindow, MenuData* bar, bool restoreFocus) {
    ClosePopups(bar, 0);
    bar->highlight = -1;
    if (QueryCapture() == barWindow)
        SetCapture(NO_WINDOW);
    if (bar->keyboard) {
        // Cleared before SetFocus, because losing the focus with keyboard still set makes
        // QM_FOCUS_CHANGE call CloseAll again.
        bar->keyboard = false;
        if (restoreFocus && IsWindow(bar->oldFocus))
            SetFocus(bar->oldFocus);
    }
    Repaint(barWindow);
}

// The next item the keyboard can land on; in submenus the arrows pass
// over disabled items, on the bar they stop at every title.
int32_t FirstSelectable(const std::vector<MenuItem>& list, int32_t from, int32_t step,
                        bool skipDisabled = false) {
    int32_t n = int32_t(list.size());
    for (int32_t k = 0; k < n; ++k) {
        // Adding n turns a negative remainder positive: with 5 items, -1 gives (-1 + 5) % 5 = 4,
        // while 5 wraps to 0. Each item is tried at most once, and an empty list skips the loop
        // and gives -1.
        int32_t i = ((from + step * k) % n + n) % n;
        const MenuItem& item = list[size_t(i)];
        if (Selectable(item) && (!skipDisabled || Enabled(item)))
            return i;
    }
    return -1;
}

// Opens the submenu of item `index` of the window at `level` (0 = the bar).
void OpenPopup(WindowHandle barWindow, MenuData* bar, size_t level, int32_t index, bool keyboard) {
    // Anything open at this depth or deeper closes first, so the new window can be appended as the
    // innermost one.
    ClosePopups(bar, level);
    WindowHandle owner = level == 0 ? barWindow : bar->popups[level - 1];
    MenuData* ownerData = DataOf(owner);
    MenuItem& item = (*ownerData->list)[size_t(index)];
    if (item.items.empty())
        return;
    WindowHandle frame = FrameOfMenu(barWindow);
    int32_t cx, cy;
    PopupSize(frame, item.items, &cx, &cy);
    Rect ir = ItemRects(owner, *ownerData->list)[size_t(index)];
    Point corner = level == 0 ? Point{ir.xLeft, ir.yBottom} : Point{ir.xRight, ir.yTop};
    MapWindowPoints(owner, frame, &corner, 1);
    WindowPos fp;
    QueryWindowPos(frame, &fp);
    int32_t x = std::clamp(corner.x, 0, std::max(0, fp.cx - cx));
    // A window's y is its bottom edge, so the height comes off the corner: a corner at 300 and a
    // height of 120 give 180. The inner max keeps the clamp range valid when the submenu is larger
    // than the frame, which pins it to 0.
    int32_t y = std::clamp(corner.y - cy, 0, std::max(0, fp.cy - cy));
    PopupInit init{barWindow, &item.items};
    WindowHandle popup = CreateWindow(frame, CLASS_MENU, "", MENU_POPUP | WIN_VISIBLE, x, y, cx, cy,
                                      barWindow, PLACE_TOP, 0, &init);
    if (!popup)
        return;
    bar->popups.push_back(popup);
    bar->popupOf.push_back(index);
    if (keyboard)
        DataOf(popup)->highlight = FirstSelectable(item.items, 0, 1, true);
    Repaint(popup);
    // Brings the bar the mouse messages over the submenus and also outside them, where a press has
    // to close the menu.
    SetCapture(barWindow);
}

// The choice goes to the frame. Items of the system menu, or marked as system commands, are sent
// as QM_SYSTEM_COMMAND even if they also carry the help style.
void Send(WindowHandle barWindow, const MenuItem& item, bool byMouse) {
    WindowHandle frame = FrameOfMenu(barWindow);
    MessageId msg = QM_COMMAND;
    if (WindowId(barWindow) == FRAME_ID_SYSTEM_MENU || (item.style & MENU_STYLE_SYSTEM_COMMAND))
        msg = QM_SYSTEM_COMMAND;
    else if (item.style & MENU_STYLE_HELP)
        msg = QM_HELP;
    Deliver(frame, msg, MakeParam(item.id, 0), MakeParam(COMMAND_FROM_MENU, byMouse ? 1 : 0));
}

// Chooses item `index` at `level`: opens its submenu or sends its command.
void Choose(WindowHandle barWindow, MenuData* bar, size_t level, int32_t index, bool byMouse) {
    WindowHandle w = level == 0 ? barWindow : bar->popups[level - 1];
    MenuData* data = DataOf(w);
    MenuItem& item = (*data->list)[size_t(index)];
    if (!Enabled(item)) {
        if (!byMouse)
            Alarm(ALARM_WARNING);
        return;
    }
    if (!item.items.empty()) {
        data->highlight = index;
        Repaint(w);
        // Saved once per menu session: when a nested submenu opens, the bar already has the focus,
        // and saving again would lose the window to go back to.
        if (!bar->keyboard) {
            // An open menu takes the keys, however it was opened.
            bar->oldFocus = QueryFocus();
            bar->keyboard = true;
            SetFocus(barWindow);
        }
        OpenPopup(barWindow, bar, level, index, !byMouse);
        return;
    }
    // A copy, because closing the menu destroys windows and moves the focus before the command is
    // sent. In this order the command starts with the menu gone and the old focus back.
    MenuItem chosen = item;
    CloseAll(barWindow, bar, true);
    Send(barWindow, chosen, byMouse);
}

// --- Mouse, through the bar's capture -----------------------------------

void OnMouse(WindowHandle barWindow, MenuData* bar, MessageId msg, MParam mp1) {
    // Captured positions are relative to the bar, so they go through desktop coordinates to be
    // tested against each submenu.
    Point p{LowShort(mp1), HighShort(mp1)};
    Point screen = p;
    MapWindowPoints(barWindow, DESKTOP_WINDOW, &screen, 1);
    // Innermost first, since a nested submenu may overlap the one it came from.
    for (size_t level = bar->popups.size(); level > 0; --level) {
        WindowHandle popup = bar->popups[level - 1];
        Point local = screen;
        MapWindowPoints(DESKTOP_WINDOW, popup, &local, 1);
        Rect r;
        QueryWindowRect(popup, &r);
        if (!Inside(r, local))
            continue;
        MenuData* data = DataOf(popup);
        int32_t hit = HitItem(popup, *data->list, local);
        if (hit != data->highlight) {
            data->highlight = hit;
            Repaint(popup);
        }
        // Submenus act on release, so pressing a title, dragging and letting go works as well as
        // separate clicks. Choose can destroy popup and free data, so neither may be used after
        // it.
        if (msg == QM_BUTTON1_UP && hit >= 0)
            Choose(barWindow, bar, level, hit, true);
        return;
    }
    Rect r;
    QueryWindowRect(barWindow, &r);
    if (Inside(r, p) && bar->list) {
        int32_t hit = HitItem(barWindow, *bar->list, p);
        if (msg == QM_BUTTON1_DOWN) {
            if (hit < 0)
                return;
            if (!bar->popups.empty() && bar->popupOf[0] == hit) {
                CloseAll(barWindow, bar, true);
                return;
            }
            bar->highlight = hit;
            Repaint(barWindow);
            // The release that follows over the bar matches neither test of this branch, so the
            // submenu stays open.
            Choose(barWindow, bar, 0, hit, true);
        } else if (msg == QM_MOUSE_MOVE && !bar->popups.empty() && hit >= 0 &&
                   hit != bar->popupOf[0]) {
            bar->highlight = hit;
            Repaint(barWindow);
            if (!(*bar->list)[size_t(hit)].items.empty())
                OpenPopup(barWindow, bar, 0, hit, false);
        }
        return;
    }
    if (msg == QM_BUTTON1_DOWN)
        CloseAll(barWindow, bar, true);
}

// --- Keyboard ------------------------------------------------------------

void Move(WindowHandle barWindow, MenuData* bar, int32_t step) {
    if (!bar->list || bar->list->empty())
        return;
    // Wraps around: with 4 titles and the highlight on 3, a step of 1 starts at 4, which becomes
    // 0.
    int32_t next = FirstSelectable(*bar->list, bar->highlight + step, step);
    bool wasOpen = !bar->popups.empty();
    ClosePopups(bar, 0);
    bar->highlight = next;
    Repaint(barWindow);
    if (wasOpen && next >= 0 && !(*bar->list)[size_t(next)].items.empty())
        OpenPopup(barWindow, bar, 0, next, true);
}

// Looks just in the innermost open level, or in the bar when none is open. The comparison is
// exact, and OnChar has already raised c to upper case. True means a match was found, even if
// Choose then refused it as disabled.
bool Mnemonic(WindowHandle barWindow, MenuData* bar, char c) {
    size_t level = bar->popups.size();
    WindowHandle w = level == 0 ? barWindow : bar->popups.back();
    MenuData* data = DataOf(w);
    for (size_t i = 0; i < data->list->size(); ++i) {
        const MenuItem& item = (*data->list)[i];
        char m = MnemonicOf(Label(item).c_str());
        if (Selectable(item) && m != 0 && m == c) {
            Choose(barWindow, bar, level, int32_t(i), false);
            return true;
        }
    }
    return false;
}

MResult OnChar(WindowHandle barWindow, MenuData* bar, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    // While the menu has the keys, key releases are swallowed as well; otherwise the key gets
    // default handling.
    if (!bar->keyboard || (flags & KEY_UP))
        return bar->keyboard ? 1 : DefaultWindowProc(barWindow, QM_CHAR, mp1, mp2);
    uint16_t vkey = (flags & KEY_VIRTUAL) ? HighWord(mp2) : 0;
    // Null when no submenu is open and the keys steer the bar itself. The pointer dies with its
    // submenu, so a branch that may close one must not use it again.
    MenuData* deepest = bar->popups.empty() ? nullptr : DataOf(bar->popups.back());
    switch (vkey) {
    case VKEY_LEFT:
    case VKEY_RIGHT:
        if (vkey == VKEY_LEFT && bar->popups.size() > 1) {
            ClosePopups(bar, bar->popups.size() - 1);
            return 1;
        }
        if (vkey == VKEY_RIGHT && deepest && deepest->highlight >= 0 &&
            !(*deepest->list)[size_t(deepest->highlight)].items.empty()) {
            Choose(barWindow, bar, bar->popups.size(), deepest->highlight, false);
            return 1;
        }
        Move(barWindow, bar, vkey == VKEY_LEFT ? -1 : 1);
        return 1;
    case VKEY_UP:
    case VKEY_DOWN:
        if (deepest) {
            deepest->highlight =
                FirstSelectable(*deepest->list, deepest->highlight + (vkey == VKEY_UP ? -1 : 1),
                                vkey == VKEY_UP ? -1 : 1, true);
            Repaint(bar->popups.back());
        } else if (vkey == VKEY_DOWN && bar->highlight >= 0) {
            Choose(barWindow, bar, 0, bar->highlight, false);
        }
        return 1;
    case VKEY_ENTER:
    case VKEY_NEWLINE:
        if (deepest && deepest->highlight >= 0)
            Choose(barWindow, bar, bar->popups.size(), deepest->highlight, false);
        else if (!deepest && bar->highlight >= 0)
            Choose(barWindow, bar, 0, bar->highlight, false);
        return 1;
    case VKEY_ESC:
        // One level per key press; with no submenu left, Esc leaves the menu and gives the focus
        // back.
        if (!bar->popups.empty())
            ClosePopups(bar, bar->popups.size() - 1);
        else
            CloseAll(barWindow, bar, true);
        return 1;
    case VKEY_F10:
        CloseAll(barWindow, bar, true);
        return 1;
    default:
        break;
    }
    if (flags & KEY_CHAR) {
        char c = char(LowWord(mp2));
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (!Mnemonic(barWindow, bar, c))
            Alarm(ALARM_WARNING);
    }
    return 1;
}

// Chooses an item without opening its submenus. FindPath also gives the ancestors, and one
// disabled title among them blocks the item.
MResult ChooseById(WindowHandle barWindow, MenuData* bar, uint16_t id) {
    std::vector<MenuItem*> path;
    if (!FindPath(bar->tree, id, true, &path))
        return SCRIPT_MENU_MISSING;
    for (MenuItem* item : path)
        if (!Enabled(*item))
            return SCRIPT_MENU_DISABLED;
    MenuItem chosen = *path.back();
    if (!chosen.items.empty())
        return SCRIPT_MENU_DONE; // a submenu title: nothing to send
    CloseAll(barWindow, bar, true);
    Send(barWindow, chosen, false);
    return SCRIPT_MENU_DONE;
}

MResult OnRootMessage(WindowHandle window, MenuData* data, MessageId msg, MParam mp1, MParam mp2) {
    // For the messages that name an item, mp1 has the id in its low word, and a nonzero high word
    // extends the search to submenus.
    bool deep = HighWord(mp1) != 0;
    switch (msg) {
    case QM_MENU_SET_ATTRIBUTE: {
        MenuItem* item = FindItem(data, LowWord(mp1), deep);
        if (!item)
            return 0;
        uint16_t mask = LowWord(mp2), values = HighWord(mp2);
        // Changes just the bits in mask: attributes 0x0005 with mask 0x0001 and values 0 become
        // 0x0004.
        item->attributes = uint16_t((item->attributes & ~mask) | (values & mask));
        Repaint(window);
        for (WindowHandle p : data->popups)
            Repaint(p);
        return 1;
    }
    case QM_MENU_QUERY_ATTRIBUTE: {
        MenuItem* item = FindItem(data, LowWord(mp1), deep);
        return item ? MResult(item->attributes & LowWord(mp2)) : 0;
    }
    case QM_MENU_SET_TEXT: {
        MenuItem* item = FindItem(data, LowWord(mp1), deep);
        const char* text = ParamPointer<const char>(mp2);
        if (!item || !text)
            return 0;
        item->text = text;
        Repaint(window);
        return 1;
    }
    case QM_MENU_SET_BITMAP: {
        MenuItem* item = FindItem(data, LowWord(mp1), deep);
        if (!item)
            return 0;
        item->style = uint16_t((item->style & ~MENU_STYLE_TEXT) | MENU_STYLE_BITMAP);
        item->text = "#" + std::to_string(unsigned(mp2));
        Repaint(window);
        return 1;
    }
    case QM_MENU_ITEM_EXISTS:
        return FindItem(data, LowWord(mp1), deep) ? 1 : 0;
    case QM_MENU_OPEN:
        if (data->keyboard) {
            CloseAll(window, data, true);
            return 1;
        }
        if (!data->list || data->list->empty())
            return 0;
        data->oldFocus = QueryFocus();
        data->keyboard = true;
        data->highlight = FirstSelectable(*data->list, 0, 1);
        SetFocus(window);
        // A title-bar button opens its submenu at once; a bar just highlights a title and waits
        // for the next key.
        if (IsButton(window) && data->highlight >= 0)
            OpenPopup(window, data, 0, data->highlight, true);
        Repaint(window);
        return 1;
    case QM_MENU_CHOOSE:
        return ChooseById(window, data, LowWord(mp1));
    case QM_MENU_CLOSE:
        CloseAll(window, data, true);
        return 1;
    case QM_SCRIPT_MENU:
        return ChooseById(window, data, LowWord(mp1));
    case QM_CHAR:
        return OnChar(window, data, mp1, mp2);
    case QM_BUTTON1_DOWN:
    case QM_BUTTON1_UP:
    case QM_MOUSE_MOVE:
        OnMouse(window, data, msg, mp1);
        return 0;
    case QM_FOCUS_CHANGE:
        // The focus is not put back here, since that would take it from the window it has just
        // gone to.
        if (mp2 == 0 && data->keyboard) {
            data->keyboard = false;
            CloseAll(window, data, false);
        }
        return 0;
    case QM_CAPTURE_LOST:
        if (!data->popups.empty() && !data->keyboard)
            CloseAll(window, data, false);
        return 0;
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace

namespace shell {

MResult MenuProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    MenuData* data = DataOf(window);
    switch (msg) {
    case QM_CREATE: {
        auto* created = new MenuData;
        // The style bit decides what mp1 points at: a PopupInit for a submenu, a MenuTemplate for
        // a bar or button.
        if (WindowStyle(window) & MENU_POPUP) {
            auto* init = reinterpret_cast<PopupInit*>(mp1);
            created->root = init->root;
            created->list = init->list;
        } else {
            created->tree = Build(reinterpret_cast<const MenuTemplate*>(mp1));
            // Points into the same heap object, which is not copied or moved, so the address holds
            // until QM_DESTROY.
            created->list = &created->tree;
            created->root = window;
        }
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(created));
        return 0;
    }
    case QM_DESTROY:
        // Submenus point into this window's tree, so they have to go before it is freed.
        if (data && !(WindowStyle(window) & MENU_POPUP))
            ClosePopups(data, 0);
        delete data;
        // Later messages then find no data and get default handling instead of a dead pointer.
        SetWindowWord(window, 0, 0);
        return 0;
    case QM_PAINT:
        if (data)
            Paint(window, data);
        else
            DefaultWindowProc(window, msg, mp1, mp2);
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_MENU, 0);
    default:
        break;
    }
    if (!data || (WindowStyle(window) & MENU_POPUP)) {
        if (msg == QM_BUTTON1_DOWN || msg == QM_BUTTON2_DOWN)
            return 0; // submenus never take the focus; the bar handles clicks
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
    return OnRootMessage(window, data, msg, mp1, mp2);
}

} // namespace shell

WindowHandle CreateMenu(WindowHandle frame, const MenuTemplate* menu, uint16_t windowId,
                        uint32_t style) {
    if (!menu || !IsWindow(frame)) {
        SetShellError(SHELL_ERROR_INVALID_WINDOW);
        return NO_WINDOW;
    }
    EnsureControlClasses();
    // MENU_POPUP is stripped because with it MenuProc would read the template pointer as a
    // PopupInit. The cast just fits the parameter type: Build takes the template as const and
    // copies what it needs.
    return CreateWindow(frame, CLASS_MENU, "", (style & ~MENU_POPUP) | WIN_VISIBLE, 0, 0, 1, 1,
                        frame, PLACE_TOP, windowId, const_cast<MenuTemplate*>(menu));
}

WindowHandle LoadMenu(WindowHandle frame, ModuleHandle module, uint16_t id) {
    const MenuTemplate* menu = FindMenuResource(module, id);
    if (!menu) {
        SetShellError(SHELL_ERROR_RESOURCE_NOT_FOUND);
        return NO_WINDOW;
    }
    return CreateMenu(frame, menu, FRAME_ID_MENU, 0);
}

bool EnableMenuItem(WindowHandle menu, uint16_t item, bool enable) {
    // The 1 in the high word searches submenus too. The mask limits the change to the disabled
    // bit, and a value of 0 clears it. An id that is not found gives false.
    return SendMessage(menu, QM_MENU_SET_ATTRIBUTE, MakeParam(item, 1),
                       MakeParam(MENU_ATTR_DISABLED, enable ? 0 : MENU_ATTR_DISABLED)) != 0;
}

bool IsMenuItemEnabled(WindowHandle menu, uint16_t item) {
    // Asked first because the attribute query answers 0 both for a missing item and for an enabled
    // one.
    if (SendMessage(menu, QM_MENU_ITEM_EXISTS, MakeParam(item, 1), 0) == 0)
        return false;
    // Just the item's own bit counts; a disabled title above it is not looked at, unlike in
    // ChooseById.
    return SendMessage(menu, QM_MENU_QUERY_ATTRIBUTE, MakeParam(item, 1), MENU_ATTR_DISABLED) == 0;
}

} // namespace qrx
