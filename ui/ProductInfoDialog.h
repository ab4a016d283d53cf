#pragma once
// The product-information dialog (template 200): the logo (bitmap 50)
// above the tool's name, version and notice. Shown first at start-up, for
// as long as the user profile's "LogoDisplayTime" of "WX_ControlPanel" says
// (0: it closes at once; negative or absent: only OK closes it), and from
// the Help menu later, when it never closes by itself. Its first close
// posts UM_START to the main window's client.
//
// Interface thread; modal, owner the frame; creation parameter none;
// answers 1.

#include "platform/shell/Types.h"

#include <cstdint>

constexpr const char* LOGO_PROFILE_APPLICATION = "WX_ControlPanel";
constexpr const char* LOGO_PROFILE_KEY = "LogoDisplayTime";
constexpr uint16_t LOGO_TIMER = 1;

qrx::MResult ProductInfoDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                               qrx::MParam mp2);
