#include "ui/SelectionDialogs.h"

#include "platform/shell/Resources.h"
#include "ui/SelectionTemplates.h"

bool RegisterSelectionDialogs() {
    return AddSelectionTemplates(qrx::OWN_MODULE);
}
