#pragma once
// Texts are code page bytes on the Quarix side; the host speaks Unicode.
// The conversion happens here only. Internal.

#include <cstdint>
#include <string>

namespace qrx::shell {

// Builds the tables for the machine's code page (850 when unknown).
void LoadCodePage(uint16_t codePage);
uint32_t CodePointOf(uint8_t byte);
std::string CodePageToUtf8(const std::string& text);
// Characters the code page cannot hold become '?'.
std::string Utf8ToCodePage(const std::string& utf8);

} // namespace qrx::shell
