#pragma once
// One pool block owned by a scope: taken from the pool as PoolAlloc takes
// every block (never null, not zeroed) and given back with PoolFree on
// every path out of the scope, and not before. The pool's own rules stay:
// its segments go only at the process's end. A block that outlives its
// scope (a list record, a text handed on) is no owner's: it stays a
// PoolAlloc of its own.

#include "base/MemoryPool.h"

#include <cstdint>

template <typename T> class PoolBlock {
  public:
    static_assert(sizeof(T) <= POOL_LARGEST_REQUEST, "larger than the pool grants");

    // `size` bytes; a record's own size by default.
    explicit PoolBlock(uint16_t size = sizeof(T)) : block_(static_cast<T*>(PoolAlloc(size))) {}
    ~PoolBlock() { PoolFree(block_); }
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;

    T* Get() const { return block_; }
    T* operator->() const { return block_; }

  private:
    T* block_;
};
