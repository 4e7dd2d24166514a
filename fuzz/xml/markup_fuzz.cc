// Arbitrary UTF-16 text through MarkupDoc: load, walk every element with every reader, and
// check that the element records stay inside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "xml/element_path.h"
#include "xml/markup_doc.h"
#include "xml/references.h"

namespace {

// First byte 0: one unit per byte, so markup is easy to reach; otherwise byte pairs.
std::u16string unitsFrom(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size == 0) return text;
    if (data[0] == 0) {
        for (std::size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
    } else {
        for (std::size_t i = 1; i + 1 < size; i += 2) {
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        }
    }
    return text;
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkRecord(const xml::MarkupDoc& doc, std::int32_t index, std::int32_t textLength) {
    const xml::ElementRecord& record = doc.elements()[index];
    require(record.start >= 0 && record.length > 0);
    require(static_cast<std::int64_t>(record.start) + record.length <= textLength);
    require(record.startTagLength() + record.endTagLength() <=
            static_cast<std::uint32_t>(record.length));
    if (record.flags & xml::Unended) require(record.endTagLength() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = unitsFrom(data, size);
    xml::MarkupDoc doc;
    const bool wellFormed = doc.loadText(text.c_str());
    require(wellFormed == doc.isWellFormed());
    const auto textLength = static_cast<std::int32_t>(
        text.find(u'\0') == std::u16string::npos ? text.size() : text.find(u'\0'));
    require(doc.elements()[0].length == textLength || textLength == 0);

    // Preorder walk: after ascend() the parent is current again, so the next seek moves on to
    // its following sibling.
    int depth = 0;
    for (;;) {
        if (doc.seekElement(nullptr)) {
            const std::u16string name = doc.tagName();
            doc.elementText();
            doc.attributeValue(name);
            doc.attributeValue(u"id");
            doc.attributeValue(u"");
            require(doc.descend());
            ++depth;
            continue;
        }
        if (depth == 0) break;
        require(doc.ascend());
        --depth;
    }
    for (std::int32_t index = 1; index < doc.elements().nextFree(); ++index) {
        checkRecord(doc, index, textLength);
    }

    // The same text as a path and as data with references.
    xml::checkElementPath(text);
    xml::decodeReferences(text.c_str(), -1);
    doc.seekElement(text.c_str());
    return 0;
}
