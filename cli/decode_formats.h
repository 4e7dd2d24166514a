#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// What `duvaro-cli decode` writes: the reply's XML document, or what its records mean.
enum class DecodeFormat { Xml, Json, Table, Explain };

/// Reads "xml", "json", "table" or "explain"; false (and `format` unchanged) for anything else.
bool parseDecodeFormat(std::string_view text, DecodeFormat& format);

/// The meaning of the reply frame `bytes` in `format` (Json, Table or Explain), with each record's
/// point name as the dialog shows it, read from the reply's XML document. True when the reply
/// could be read; false with the reason in `problem` otherwise, while an explanation still comes
/// out for any bytes.
bool formatReplyMeaning(const std::vector<unsigned char>& bytes, DecodeFormat format,
                        std::string& text, std::string& problem);

/// The replies of one reading byte by byte, as `--format explain` shows one: each after a line
/// "reply N (COUNT bytes)", a blank line between them. What `read --explain` writes.
std::string explainReplies(const std::vector<std::vector<unsigned char>>& replies);

}  // namespace cli
