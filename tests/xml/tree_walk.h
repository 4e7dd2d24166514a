#pragma once

#include <string>

#include "xml/markup_doc.h"

namespace xml::testing {

/// The element tree of the last load as text: each element by name, "~" after one closed
/// without its end tag, its children in parentheses, siblings separated by spaces. `text` is
/// the text that was loaded.
std::u16string renderTree(const MarkupDoc& doc, const std::u16string& text);

/// Checks the links of every element reachable from the document record: parents, next and
/// prev (the first child's prev is the last child). Returns a description of the first
/// broken link, or an empty string.
std::string checkLinks(const MarkupDoc& doc);

}  // namespace xml::testing
