#include "base/HardErrorPopupsOff.h"
#include "platform/kernel/Drives.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Two owners of the pop-ups' off state, entered and left in a given order:
// nested as one thread's queries are, or overlapping as the two threads'
// can be. The pop-ups are on only while no owner lives.
TEST(HardErrorPopupsOff, OnOnlyOnceTheLastOwnerHasGone) {
    struct Case {
        const char* what;
        std::string steps;   // "a" enters A, "A" leaves A; the same for b
        std::string onAfter; // '1' where the pop-ups are on after the step
    };
    const std::vector<Case> cases = {
        {"one", "aA", "01"},
        {"nested", "abBA", "0001"},
        {"overlapping", "abAB", "0001"},
        {"one after the other", "aAbB", "0101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qrx::HardErrorPopupsOn());
        std::optional<HardErrorPopupsOff> a, b;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            char step = c.steps[i];
            std::optional<HardErrorPopupsOff>& owner = (step == 'a' || step == 'A') ? a : b;
            if (step == 'a' || step == 'b')
                owner.emplace();
            else
                owner.reset();
            EXPECT_EQ(qrx::HardErrorPopupsOn(), c.onAfter[i] == '1') << "after step " << i;
        }
    }
}

// A query that ends in an exception leaves them on too.
TEST(HardErrorPopupsOff, AreOnAgainAfterAnException) {
    try {
        HardErrorPopupsOff popupsOff;
        EXPECT_FALSE(qrx::HardErrorPopupsOn());
        throw std::runtime_error("query failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(qrx::HardErrorPopupsOn());
}

} // namespace
