/*
 * Renders the element table of a loaded document as text and checks that its links agree with each
 * other. Both walks start at record 0, the document record, and follow firstChild and next, where
 * index 0 means that there is no further element. A table without capacity has no record 0, so the
 * entry points return an empty result before touching it.
 */
#include "tree_walk.h"

namespace xml::testing {
namespace {

// Skips the '<' at the element's start. A tab or line break does not end the name here.
std::u16string nameAt(const MarkupDoc& doc, std::int32_t index, const std::u16string& text) {
    const std::int32_t start = doc.elements()[index].start + 1;
    std::size_t end = start;
    while (end < text.size() && text[end] != u'>' && text[end] != u'/' && text[end] != u' ') ++end;
    return text.substr(start, end - start);
}

void render(const MarkupDoc& doc, const std::u16string& text, std::int32_t parent,
            std::u16string& out) {
    const ElementTable& table = doc.elements();
    bool first = true;
    for (std::int32_t child = table[parent].firstChild; child != 0; child = table[child].next) {
        if (!first) out += u' ';
        first = false;
        out += nameAt(doc, child, text);
        if (table[child].flags & Unended) out += u'~';
        if (table[child].firstChild != 0) {
            out += u'(';
            render(doc, text, child, out);
            out += u')';
        }
    }
}

std::string checkChildren(const ElementTable& table, std::int32_t parent, int depth) {
    // Ends the recursion should child links form a loop.
    if (depth > 10000) return "too deep";
    const std::int32_t first = table[parent].firstChild;
    if (first == 0) return {};
    std::int32_t previous = table[first].prev;  // the last child
    std::int32_t last = 0;
    for (std::int32_t child = first; child != 0; child = table[child].next) {
        if (table[child].parent != parent) return "parent of " + std::to_string(child);
        // The first child is exempt because its prev names the last child, which is compared after
        // the loop.
        if (child != first && table[child].prev != previous)
            return "prev of " + std::to_string(child);
        std::string inner = checkChildren(table, child, depth + 1);
        if (!inner.empty()) return inner;
        previous = child;
        last = child;
    }
    if (table[first].prev != last) return "last child of " + std::to_string(parent);
    return {};
}

}  // namespace

std::u16string renderTree(const MarkupDoc& doc, const std::u16string& text) {
    std::u16string out;
    if (doc.elements().capacity() > 0) render(doc, text, 0, out);
    return out;
}

std::string checkLinks(const MarkupDoc& doc) {
    if (doc.elements().capacity() == 0) return {};
    return checkChildren(doc.elements(), 0, 0);
}

}  // namespace xml::testing
