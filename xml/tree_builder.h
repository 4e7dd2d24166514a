#pragma once

#include <cstdint>
#include <string>

#include "xml/element_table.h"
#include "xml/tag_scanner.h"

namespace xml {

/// Builds element records from the scanner's tokens until the end of the text, as children of
/// `parent`, repairing as it goes: an end tag that matches no open element is skipped, and an
/// element whose end tag never comes is closed right after its start tag, its children moving
/// up to follow it. Every repair is entered in `log` and sets Malformed on the document record
/// (index 0). A start tag or end tag too long for the record's packed lengths is skipped as
/// bad markup (`oversized_tag_syntax`). Returns the first element made, or 0.
/// Lets std::bad_alloc through when the table or the stack of open names cannot grow.
std::int32_t buildTree(TagScanner& scanner, const char16_t* text, std::int32_t textLength,
                       ElementTable& table, std::u16string& log, std::int32_t parent);

}  // namespace xml
