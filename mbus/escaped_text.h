#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "mbus/bounded_text.h"

namespace mbus {

/// The entity of each character that needs one in XML character data; plain characters have none.
inline constexpr auto kXmlEntities = [] {
    std::array<std::string_view, 256> table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['"'] = "&quot;";
    return table;
}();

inline constexpr auto kHasXmlEntity = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = !kXmlEntities[c].empty();
    return table;
}();

/// Appends `source` to `text` with &, <, > and the double quote replaced by their entities. A
/// character goes in only while the output is shorter than `scratchSize` - 6, so the text comes out
/// cut exactly as escaping it into a scratch text of `scratchSize` bytes would cut it;
/// `scratchSize` counts at most the room that `text` has.
inline void putEscaped(BoundedText& text, std::string_view source, std::size_t scratchSize) {
    const std::size_t size = std::min(text.room() + 1, scratchSize);
    const std::size_t limit = size > 6 ? size - 6 : 0;
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < source.size() && length < limit) {
        // A run of plain characters goes in whole, as far as the limit lets it.
        const std::size_t most = std::min(source.size() - at, limit - length);
        std::size_t run = 0;
        while (run < most && !kHasXmlEntity[static_cast<unsigned char>(source[at + run])]) ++run;
        if (run > 0) {
            text.put(source.substr(at, run));
            at += run;
            length += run;
        } else {
            const std::string_view entity = kXmlEntities[static_cast<unsigned char>(source[at++])];
            text.put(entity);
            length += entity.size();
        }
    }
}

}  // namespace mbus
