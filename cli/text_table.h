#pragma once

#include <string>
#include <vector>

namespace cli {

/// A table of rows (the first the header) with columns padded to their widest text, two
/// blanks apart, trailing blanks cut. Texts are UTF-8 and may come from a meter or a file:
/// they are shown through `text::printableUtf8`, so a control character can neither drive the
/// terminal nor break a row, and each character takes one column.
std::string formatTable(const std::vector<std::vector<std::string>>& rows);

/// One CSV line of fields as `app::csvField` writes them (quoted when they hold a comma or a
/// quote, control characters replaced).
std::string csvLine(const std::vector<std::string>& fields);

}  // namespace cli
