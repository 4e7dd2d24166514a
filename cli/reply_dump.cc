#include "cli/reply_dump.h"

#include <cstdio>

#include "mbus/hex_bytes.h"

namespace cli {

void printReplyBytes(const char* command, int number, const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return;
    std::fprintf(stderr, "# duvaro-cli %s: reply %d (%zu bytes)\n%s\n", command, number,
                 bytes.size(), mbus::hexBytesText(bytes).c_str());
}

}  // namespace cli
