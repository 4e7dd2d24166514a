#include "cli/reply_dump.h"

#include <cstdio>
#include <string>

namespace cli {

void printReplyBytes(const char* command, int number, const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (const unsigned char byte : bytes) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    std::fprintf(stderr, "duvaro-cli %s: reply %d (%zu bytes): %s\n", command, number, bytes.size(),
                 hex.c_str());
}

}  // namespace cli
