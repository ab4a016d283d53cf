// The pool keeps its segments until process end; the exit routine releases
// them. Do the same once all tests have run, so the leak check sees none.

#include "control/MemoryPool.h"

#include <gtest/gtest.h>

namespace {

class PoolRelease : public ::testing::Environment {
  public:
    void TearDown() override { PoolReleaseAll(); }
};

const ::testing::Environment* const poolRelease =
    ::testing::AddGlobalTestEnvironment(new PoolRelease);

} // namespace
