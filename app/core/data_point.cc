/*
 * Turns one record element into the fields of a point. The walk over the element's children hands
 * the unit text to the unit rule, which cuts it at "(" and sorts the pieces into name and unit.
 * Going down a level is paired with coming up again, so the caller can go on seeking from the same
 * element.
 */
#include "app/core/data_point.h"

#include "xml/markup_doc.h"

namespace app {
namespace {

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' ||
           unit == u'\f';
}

void trimTrailing(std::u16string& text, bool (*drop)(char16_t)) {
    std::size_t end = text.size();
    while (end > 0 && drop(text[end - 1])) --end;
    text.resize(end);
}

}  // namespace

std::vector<std::u16string> splitText(std::u16string_view text, std::u16string_view delimiter) {
    std::vector<std::u16string> pieces;
    if (delimiter.empty()) {
        // Searching for nothing would find it at every position without ever moving on.
        pieces.emplace_back(text);
        return pieces;
    }
    std::u16string_view rest = text;
    for (std::size_t at = rest.find(delimiter); at != std::u16string_view::npos;
         at = rest.find(delimiter)) {
        // A delimiter at the start of the rest gives no piece: "((a" cut at "(" gives only "a".
        if (at > 0) pieces.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + delimiter.size());
    }
    pieces.emplace_back(rest);
    return pieces;
}

std::u16string pieceAt(const std::vector<std::u16string>& pieces, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pieces.size()) return {};
    return pieces[static_cast<std::size_t>(index)];
}

void DataPoint::applyUnitRule(const std::u16string& text) {
    const std::vector<std::u16string> pieces = splitText(text, u"(");
    const int count = static_cast<int>(pieces.size());
    // "(date)" also ends here: its empty first piece was dropped, so one piece is left and the
    // whole text, brackets included, becomes the name.
    if (count < 2) {
        name = text;
        return;
    }
    // Only the first piece names the quantity; pieces between the first and the last "(" are
    // dropped, and the last piece is the unit.
    for (int index = 0; index < count - 1; ++index) {
        // Appends only while the name is empty, so a name that was already set is kept, while the
        // unit below is overwritten.
        if (name.empty()) name += pieceAt(pieces, index);
    }
    unit = pieceAt(pieces, count - 1);
    trimTrailing(unit, [](char16_t unit) { return unit == u')'; });
    trimTrailing(name, isBlank);
}

void DataPoint::readRecord(xml::MarkupDoc& doc) {
    id = doc.attributeValue(u"id");
    // No level was entered here, so the matching ascend is skipped too.
    if (!doc.descend()) return;
    while (doc.seekElement(nullptr)) {
        const std::u16string tag = doc.tagName();
        if (tag == u"Function") {
            function = doc.elementText();
        } else if (tag == u"Unit") {
            applyUnitRule(doc.elementText());
        } else if (tag == u"Value") {
            value = doc.elementText();
        }
    }
    doc.ascend();
}

}  // namespace app
