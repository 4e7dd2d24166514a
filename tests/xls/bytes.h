#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls::testing {

using Bytes = std::vector<uint8_t>;

/// Bytes from hexadecimal digits; spaces are ignored.
inline Bytes hex(std::string_view digits) {
    Bytes bytes;
    int pending = -1;
    for (const char c : digits) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            continue;
        if (pending < 0) {
            pending = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(pending * 16 + value));
            pending = -1;
        }
    }
    return bytes;
}

/// A framed record: type and data length (little-endian), then the data.
inline Bytes record(uint16_t type, const Bytes& data) {
    Bytes bytes;
    bytes.reserve(4 + data.size());
    for (const unsigned value : {unsigned{type}, static_cast<unsigned>(data.size())}) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    for (const uint8_t byte : data) bytes.push_back(byte);
    return bytes;
}
inline Bytes record(uint16_t type, std::string_view hexData) { return record(type, hex(hexData)); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

inline uint32_t readU32(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}
inline uint16_t readU16(const Bytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

/// One record of a stream as found by walking its headers.
struct RecordAt {
    size_t offset;
    uint16_t type;
    Bytes data;
};

/// Splits a BIFF stream into its records; stops at a header that runs past the end.
inline std::vector<RecordAt> records(const Bytes& stream) {
    std::vector<RecordAt> found;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        const uint16_t length = readU16(stream, at + 2);
        if (at + 4 + length > stream.size()) break;
        found.push_back({at, readU16(stream, at),
                         Bytes(stream.begin() + at + 4, stream.begin() + at + 4 + length)});
        at += 4 + length;
    }
    return found;
}

}  // namespace xls::testing
