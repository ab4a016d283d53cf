/*
 * Looks up an integer in the current machine's profile, first by application and then by key,
 * giving the caller's default wherever a step finds nothing.
 */
#include "platform/shell/UserProfile.h"

#include "platform/kernel/Machine.h"

namespace qrx {

int32_t QueryProfileInt(const char* application, const char* key, int32_t defaultValue) {
    if (!application || !key)
        return defaultValue;
    const auto& profile = CurrentMachine().profile;
    auto app = profile.find(application);
    if (app == profile.end())
        return defaultValue;
    auto value = app->second.find(key);
    return value == app->second.end() ? defaultValue : value->second;
}

} // namespace qrx
