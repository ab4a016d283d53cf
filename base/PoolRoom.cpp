/*
 * Keeps a bound for each segment in the leaves of a binary tree whose inner nodes hold the larger
 * of their two children. Adding, refusing and freeing change one leaf and refresh its ancestors,
 * so the search can trust the root and go down once.
 */
#include "base/PoolRoom.h"

#include <algorithm>

namespace {

void SetLeaf(PoolRoom* room, uint32_t index, uint32_t value) {
    uint32_t node = room->leaves + index;
    room->tree[node] = value;
    for (node /= 2; node >= 1; node /= 2)
        room->tree[node] = std::max(room->tree[2 * node], room->tree[2 * node + 1]);
}

// Twice the leaves, the old ones kept in order; the new are empty (0: no
// grant fits), so they are never chosen before they are entered.
void Grow(PoolRoom* room) {
    // The first call starts from no leaves and makes 32. Doubling keeps the count a power of two,
    // so all leaves lie on one level.
    uint32_t leaves = room->leaves ? room->leaves * 2 : 32;
    std::vector<uint32_t> tree(2 * static_cast<size_t>(leaves), 0);
    for (uint32_t i = 0; i < room->count; ++i)
        tree[leaves + i] = room->tree[room->leaves + i];
    for (uint32_t node = leaves - 1; node >= 1; --node)
        tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
    room->tree.swap(tree);
    room->leaves = leaves;
}

} // namespace

void PoolRoomAdd(PoolRoom* room) {
    if (room->count == room->leaves)
        Grow(room);
    SetLeaf(room, room->count++, POOL_ROOM_ANY);
}

void PoolRoomRefused(PoolRoom* room, uint32_t index, uint32_t grant) {
    if (index < room->count && grant < room->tree[room->leaves + index])
        SetLeaf(room, index, grant);
}

void PoolRoomFreed(PoolRoom* room, uint32_t index) {
    if (index < room->count && room->tree[room->leaves + index] != POOL_ROOM_ANY)
        SetLeaf(room, index, POOL_ROOM_ANY);
}

// Going left whenever the left maximum exceeds `grant` gives the lowest index. With bounds 50 and
// 200 in segments 0 and 1, a request for 100 passes over 50 and answers 1.
uint32_t PoolRoomFirst(const PoolRoom& room, uint32_t grant) {
    if (room.count == 0 || room.tree[1] <= grant)
        return room.count;
    uint32_t node = 1;
    while (node < room.leaves)
        node = room.tree[2 * node] > grant ? 2 * node : 2 * node + 1;
    return node - room.leaves;
}

void PoolRoomClear(PoolRoom* room) {
    std::fill(room->tree.begin(), room->tree.end(), 0);
    room->count = 0;
}
