#pragma once
// The level views: "Current Service Levels" (template 215) lists every
// installed product, those the package updates first with the level they
// will have, then after a line of hyphens the others; "New Service Levels"
// (216) lists every product of the package. The person scrolls and selects
// the text and may copy the selection to the clipboard.
//
// Interface thread; modal, owned by the frame. Creation parameter: the
// head of the installed products (215) or of the package products (216).
// Cancel, Esc and Close answer 1.

#include "platform/shell/Types.h"

qrx::MResult CurrentLevelsDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                 qrx::MParam mp2);
qrx::MResult NewLevelsDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                             qrx::MParam mp2);
