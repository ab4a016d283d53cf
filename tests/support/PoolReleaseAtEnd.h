#pragma once
// The pool keeps its segments until the process ends, where the exit
// routine gives them back. A test program that uses the pool does the same
// once all its tests have run, so that the leak check sees only real leaks.
//
// Header only, so that test programs without the pool (the kernel's) never
// link it: include it from any file of a test program that uses the pool.

#include "base/MemoryPool.h"

#include <gtest/gtest.h>

class ReleasePoolAtEnd : public ::testing::Environment {
  public:
    void TearDown() override { PoolReleaseAll(); }
};

// One registration per program, however many files include this.
inline const bool poolReleasedAtEnd =
    (::testing::AddGlobalTestEnvironment(new ReleasePoolAtEnd), true);
