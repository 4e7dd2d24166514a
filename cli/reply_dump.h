#pragma once

#include <vector>

namespace cli {

/// Writes a reply's bytes to standard error as one line, "duvaro-cli COMMAND: reply NUMBER
/// (COUNT bytes): 68 1F 1F 68 …", so that what a meter sent can be checked by eye or handed
/// to `duvaro-cli decode` as it stands. Nothing for an empty reply.
void printReplyBytes(const char* command, int number, const std::vector<unsigned char>& bytes);

}  // namespace cli
