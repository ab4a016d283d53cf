#pragma once
// The texts under the logo in the product-information dialog (template
// 200): the version line and the two lines of the maker's notice, each one
// centred line of at most 40 characters in code page 437.

#ifndef TENDRAK_VERSION
#error "TENDRAK_VERSION comes from the build (ui/CMakeLists.txt)"
#endif

constexpr const char* PRODUCT_INFO_VERSION_LINE = "Version " TENDRAK_VERSION;
constexpr const char* PRODUCT_INFO_NOTICE_FIRST = "Made by the Tendrak project.";
constexpr const char* PRODUCT_INFO_NOTICE_SECOND = "Free to use and change; no warranty.";
