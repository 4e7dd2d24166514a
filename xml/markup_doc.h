#pragma once

#include <cstdint>
#include <string>

#include "xml/element_table.h"

namespace xml {

/// A forgiving XML reader over one UTF-16 text. The text is kept as a single string and every
/// element is one ElementRecord of offsets into it; names, attribute values and character data
/// are read back from the text only when asked for. Malformed markup is repaired (a stray end
/// tag is skipped, an element without its end tag is closed right after its start tag and its
/// children move up a level), entered in the problem log, and makes the document not
/// well-formed; nothing stops a load early.
///
/// The position is (parent, current, child): the element whose children are being walked
/// (0 = the top level), the current element among them (0 = before the first), and the child
/// of the current element where descend() resumes. Moves that cannot be made return false and
/// leave the position unchanged; readers with nothing to read return an empty string.
/// Not thread-safe; one document belongs to one thread.
class MarkupDoc {
  public:
    MarkupDoc() = default;
    MarkupDoc(const MarkupDoc&) = delete;
    MarkupDoc& operator=(const MarkupDoc&) = delete;

    /// Replaces the document with a copy of `text` up to its first NUL and parses it; returns
    /// isWellFormed(). A null text gives an empty document and also frees the element table.
    /// The problem log and the position are reset either way. When memory runs out the result
    /// is an empty, not well-formed document whose log holds `<out_of_memory/>` (and a text
    /// of 2^31 units or more, whose offsets would not fit, gives `<text_too_long/>`).
    bool loadText(const char16_t* text);
    bool loadText(const std::u16string& text) { return loadText(text.c_str()); }

    /// One root element, and no markup problem in the last load.
    bool isWellFormed() const;

    /// Moves to the next element after the current one (or to the first child of the parent
    /// position when there is no current element) whose tag name leads `name`: "DataRecord"
    /// and "DataRecord[2]" both find a DataRecord element, "Data" does not. A null or empty
    /// name takes the next element of any name. Arguments that are not element paths, or that
    /// begin with '/', find nothing. Never goes back and never leaves the level.
    bool seekElement(const char16_t* name = nullptr);
    bool seekElement(const std::u16string& name) { return seekElement(name.c_str()); }

    /// Makes the current element the parent position; fails when there is none. Resumes at the
    /// child that ascend() left, so ascend() then descend() restores the position.
    bool descend();
    /// Makes the parent position current again; fails at the top level.
    bool ascend();

    /// Name of the current element; empty when there is none.
    std::u16string tagName() const;
    /// Character data of the current element with references decoded and CDATA taken as it
    /// stands; comments, instructions and whitespace runs between markup are dropped. Empty
    /// for an element with child elements, an empty-element tag, or an element repaired as
    /// closed without its end tag. Nothing is trimmed.
    std::u16string elementText() const;
    /// Decoded value of the current element's attribute `name`; an attribute written without
    /// a value gives its own name. Empty when the attribute or the current element is missing
    /// or `name` is null.
    std::u16string attributeValue(const char16_t* name) const;
    std::u16string attributeValue(const std::u16string& name) const {
        return attributeValue(name.c_str());
    }

    /// The problems repaired in the last load, one empty-element tag each, e.g.
    /// `<lone_end_tag tagname="b" offset="3"/>`. Entries stop once the log holds 1000 units.
    const std::u16string& problemLog() const { return problemLog_; }

    /// The element records of the last load (index 0 is the document record), for callers
    /// that inspect the repaired structure; valid until the next load.
    const ElementTable& elements() const { return table_; }

  private:
    bool parseDocument();
    void resetPosition() { parentIndex_ = currentIndex_ = childIndex_ = 0; }
    /// Leaves an empty, not well-formed document whose log names the `problem`.
    void loadFailed(const char16_t* problem);

    std::u16string text_;
    ElementTable table_;
    std::u16string problemLog_;
    std::int32_t parentIndex_ = 0;
    std::int32_t currentIndex_ = 0;
    std::int32_t childIndex_ = 0;
};

}  // namespace xml
