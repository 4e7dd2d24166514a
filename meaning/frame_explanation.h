#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace meaning {

/// A reply frame byte by byte, as a commissioning engineer reads it when a meter decodes oddly:
/// one line per field with its offset in the frame, its bytes and what they say. Start, L, C, A
/// and CI, the header's fields, each record's DIF, DIFEs, VIF, VIFEs, plain-text unit, LVAR and
/// data with its meaning, the checksum (with the sum the bytes give) and the stop byte. Any
/// bytes at all are explained as far as they go: a cut frame ends with what is missing, bytes
/// after the frame are named as such, and a byte that starts no frame says so.
std::string explainFrame(const std::uint8_t* bytes, std::size_t size);

}  // namespace meaning
