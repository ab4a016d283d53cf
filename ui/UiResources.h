#pragma once
// Every resource of the interface, registered once at start-up before the
// frame is created and the worker starts: menu 1 and accelerator table 1,
// help table 400 with its subtables, the artwork, the dialog templates and
// system menus. The message texts are base's (base/MessageTable.h).

// False when something was registered already (the first registration
// stays; everything else is still registered).
bool RegisterUiResources();
