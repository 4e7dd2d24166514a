#pragma once

#include <vector>

namespace cli {

/// Writes a reply's bytes to standard error as two lines, a comment "# duvaro-cli COMMAND:
/// reply NUMBER (COUNT bytes)" and the bytes "68 1F 1F 68 …", so that what a meter sent can be
/// checked by eye and handed to `duvaro-cli decode` as it stands: decode skips the comment.
/// Nothing for an empty reply.
void printReplyBytes(const char* command, int number, const std::vector<unsigned char>& bytes);

}  // namespace cli
