#pragma once
// The handle and parameter types every shell interface uses.
//
// Handles are 32-bit numbers; 0 is never a valid handle. Message parameters
// and answers carry 32-bit values in their low half, and carry whole host
// pointers where a caller passes an address (creation data, request blocks,
// pool texts): a host pointer is wider than 32 bits.

#include <cstdint>

namespace qrx {

using WindowHandle = uint32_t;
using AnchorHandle = uint32_t;
using QueueHandle = uint32_t;
using PsHandle = uint32_t;     // presentation space
using DcHandle = uint32_t;     // memory device context
using BitmapHandle = uint32_t; // a picture held by the shell
using MessageId = uint32_t;
using MParam = uintptr_t;
using MResult = uintptr_t;

constexpr WindowHandle NO_WINDOW = 0;
constexpr WindowHandle DESKTOP_WINDOW = 1; // the screen; owns every top-level window

// A point and a rectangle in pels. The origin is the bottom-left corner, y
// grows upwards. A rectangle holds [xLeft, xRight) x [yBottom, yTop).
struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Rect {
    int32_t xLeft = 0;
    int32_t yBottom = 0;
    int32_t xRight = 0;
    int32_t yTop = 0;
};

constexpr MParam MakeParam(uint16_t low, uint16_t high) {
    return static_cast<MParam>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
constexpr uint16_t LowWord(MParam value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}
constexpr uint16_t HighWord(MParam value) {
    return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
// Signed halves, as mouse positions are packed.
constexpr int16_t LowShort(MParam value) {
    return static_cast<int16_t>(value & 0xFFFF);
}
constexpr int16_t HighShort(MParam value) {
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

template <typename T> MParam PointerParam(T* pointer) {
    return reinterpret_cast<MParam>(pointer);
}
template <typename T> T* ParamPointer(MParam value) {
    return reinterpret_cast<T*>(value);
}

} // namespace qrx
