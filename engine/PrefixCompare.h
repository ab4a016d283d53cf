#pragma once
// Comparing the beginnings of two texts without case, as the version
// checks compare identity names.

#include <cstddef>

// True when the first `count` bytes of `a` and `b` are equal without case
// (the country case map; double-byte characters compared exactly). A text
// that ends before `count` bytes equals only a text that ends with it.
bool PrefixEqualsNoCase(const char* a, const char* b, size_t count);
