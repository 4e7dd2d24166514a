#pragma once

#include <cstddef>
#include <cstring>

namespace mbus {

/// Copies the zero-terminated `source` into `destination` of `size` (at least 1) bytes, cut to
/// `size` - 1 characters, and returns `destination`. The decoder's fixed texts take this path
/// because formatting a plain copy costs several times as much.
inline char* copyText(char* destination, std::size_t size, const char* source) {
    std::size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
    return destination;
}

}  // namespace mbus
