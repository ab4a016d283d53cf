/*
 * Wraps control messages in typed calls: each function packs its arguments into the two message
 * parameters, sends, and unpacks the answer. Results come back through SendMessage, so pointers to
 * local variables can be passed.
 */
#include "platform/shell/Controls.h"
#include "platform/shell/Queue.h"

namespace qrx {

namespace {

// Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF comes back as -1, which is
// LIST_NONE.
int32_t AsIndex(MResult r) {
    return int32_t(uint32_t(r));
}
MParam IndexParam(int32_t index) {
    // Going through uint32_t keeps a negative index from being sign-extended: -1 travels as
    // 0xFFFFFFFF.
    return MParam(uint32_t(index));
}

} // namespace

int32_t ListInsert(WindowHandle list, int32_t index, const char* text) {
    return AsIndex(SendMessage(list, QM_LIST_INSERT, IndexParam(index), PointerParam(text)));
}
bool ListSelect(WindowHandle list, int32_t index, bool selected) {
    return SendMessage(list, QM_LIST_SELECT, IndexParam(index), selected ? 1 : 0) != 0;
}
int32_t ListNextSelected(WindowHandle list, int32_t after) {
    if (!list)
        return LIST_NONE;
    return AsIndex(SendMessage(list, QM_LIST_NEXT_SELECTED, IndexParam(after), 0));
}
bool ListDeleteAll(WindowHandle list) {
    return SendMessage(list, QM_LIST_DELETE_ALL, 0, 0) != 0;
}
int32_t ListCount(WindowHandle list) {
    return AsIndex(SendMessage(list, QM_LIST_COUNT, 0, 0));
}
std::string ListText(WindowHandle list, int32_t index) {
    // Stays empty when the index is not found.
    std::string text;
    SendMessage(list, QM_LIST_QUERY_TEXT, IndexParam(index), PointerParam(&text));
    return text;
}
bool EnableUpdates(WindowHandle control, bool enable) {
    return SendMessage(control, QM_SET_UPDATES, enable ? 1 : 0, 0) != 0;
}

// EditImport passes no buffer of its own, so this one must stay valid until the last import.
bool EditSetImportBuffer(WindowHandle edit, char* buffer, int32_t size) {
    return SendMessage(edit, QM_EDIT_SET_IMPORT_BUFFER, PointerParam(buffer), MParam(size)) != 0;
}
int32_t EditImport(WindowHandle edit, int32_t* offset, int32_t length) {
    return int32_t(SendMessage(edit, QM_EDIT_IMPORT, PointerParam(offset), MParam(length)));
}
bool EditSetTabStop(WindowHandle edit, int32_t pels) {
    return SendMessage(edit, QM_EDIT_SET_TAB_STOP, MParam(pels), 0) != 0;
}
bool EditCopy(WindowHandle edit) {
    return SendMessage(edit, QM_EDIT_COPY, 0, 0) != 0;
}
bool EditSetSelection(WindowHandle edit, int32_t anchor, int32_t cursor) {
    return SendMessage(edit, QM_EDIT_SET_SELECTION, IndexParam(anchor), IndexParam(cursor)) != 0;
}
std::string EditQueryText(WindowHandle edit) {
    std::string text;
    SendMessage(edit, QM_EDIT_QUERY_TEXT, PointerParam(&text), 0);
    return text;
}

} // namespace qrx
