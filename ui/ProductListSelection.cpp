#include "ui/ProductListSelection.h"

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "engine/Selection.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Input.h"

#include <cstdint>

namespace {

// The pointers start-up keeps; before it has (tests), the shell's own.
void ShowWaitPointer() {
    qrx::SetPointer(serviceState.waitPointer ? uint16_t(serviceState.waitPointer)
                                             : qrx::POINTER_WAIT);
}

void ShowArrowPointer() {
    qrx::SetPointer(serviceState.arrowPointer ? uint16_t(serviceState.arrowPointer)
                                              : qrx::POINTER_ARROW);
}

// The selected line after `after`, or LIST_NONE; a line that does not come
// after it (a list box gone meanwhile answers 0) ends the walk too.
int32_t NextSelected(qrx::WindowHandle listBox, int32_t after) {
    int32_t line = qrx::ListNextSelected(listBox, after);
    return line > after && line <= INT16_MAX ? line : qrx::LIST_NONE;
}

uint16_t CountSelected(qrx::WindowHandle listBox) {
    uint16_t count = 0;
    for (int32_t line = NextSelected(listBox, qrx::LIST_FIRST); line != qrx::LIST_NONE;
         line = NextSelected(listBox, line))
        ++count;
    return count;
}

} // namespace

void ApplyListSelection(qrx::WindowHandle listBox, ProductRecord* products,
                        DirectoryNode* directories) {
    ShowWaitPointer();
    uint16_t count = CountSelected(listBox);
    int16_t* lines =
        count != 0 ? static_cast<int16_t*>(PoolAlloc(uint16_t(count * sizeof(int16_t)))) : nullptr;
    int32_t line = qrx::LIST_FIRST;
    for (uint16_t i = 0; i < count; ++i) {
        line = NextSelected(listBox, line);
        lines[i] = static_cast<int16_t>(line);
    }
    ApplyProductSelection(ListSelection{lines, count}, products, directories);
    if (lines != nullptr)
        PoolFree(lines);
    ShowArrowPointer();
}
