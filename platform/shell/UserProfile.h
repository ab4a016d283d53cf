#pragma once
// The user profile: integers by application and key, read from [profile]
// of the machine description ([profile.APPLICATION] tables). Names are
// matched exactly as written there.

#include <cstdint>

namespace qrx {

// The value, or `defaultValue` when the application or key is absent or a
// name is missing.
int32_t QueryProfileInt(const char* application, const char* key, int32_t defaultValue);

} // namespace qrx
