#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/unit_search.h"

namespace xml {

/// What one scanner step found. The values are those of the reader's stored tokens.
enum class TokenKind : int {
    EndTag = 0,        ///< `</name ... >`
    StartTag = 1,      ///< `<name ... >` or `<name ... />`
    Text = 2,          ///< character data with at least one non-whitespace unit
    Whitespace = 4,    ///< character data of TAB, LF, CR and space only
    CData = 8,         ///< `<![CDATA[` ... `]]>`
    Instruction = 16,  ///< `<?` ... `?>`
    Comment = 32,      ///< `<!--` ... `-->`
    DocType = 64,      ///< `<!D` ... its closing '>'
    BadMarkup = -1,    ///< markup with a syntax problem, or cut off by the end of the text
    EndOfText = -2,    ///< nothing left to scan
};

/// One token: its kind, where it starts and how many units it covers. `empty` marks a start
/// tag written as an empty-element tag.
struct ScanToken {
    TokenKind kind = TokenKind::EndOfText;
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool empty = false;
};

/// TAB, LF, CR and space: the only whitespace markup knows.
inline bool isMarkupSpace(char16_t unit) {
    return unit == u' ' || unit == u'\n' || unit == u'\r' || unit == u'\t';
}

/// Splits a NUL-terminated UTF-16 text into tokens, one per nextToken() call, from a given
/// offset. Scanning never fails: markup with a problem becomes a BadMarkup token and, when a
/// log is given, an entry in it (every entry carries the offset of its token's start). The
/// text must outlive the scanner; its first NUL is its end.
class TagScanner {
  public:
    /// `log` may be null: a scan that only reads element data reports nothing. Finds the end
    /// of the text first, which costs a pass over all of it: a caller that knows the length
    /// gives it with the other constructor.
    TagScanner(const char16_t* text, std::int32_t offset, std::u16string* log = nullptr);
    /// `text` holds no NUL, and the unit just after it is a NUL (as in a std::u16string).
    TagScanner(std::u16string_view text, std::int32_t offset, std::u16string* log = nullptr)
        : text_(text.data()),
          end_(static_cast<std::int32_t>(text.size())),
          position_(offset),
          log_(log) {}

    /// Scans one token from the current position and moves past it; at the end of the text
    /// it returns EndOfText with length 0 and stays there.
    TokenKind nextToken(ScanToken& token);

    /// Moves past the character data at the position, the Text and Whitespace tokens that
    /// nextToken() would return one by one, to the next '<' or the end of the text. Character
    /// data holds no problem, so a caller that ignores those tokens loses nothing by it.
    void skipCharacterData() {
        position_ =
            static_cast<std::int32_t>(findFirstOf<u'<'>(text_ + position_, text_ + end_) - text_);
    }

    /// When the markup at the position is the end tag `</name>`, written so with nothing
    /// between the name and the '>', scans it as nextToken() would and returns true;
    /// otherwise changes nothing and returns false. `name` must lie in the scanned text before
    /// the position and hold no whitespace, '/' or '>': the name of an open start tag, as the
    /// tree builder passes it. The common close costs one comparison.
    bool scanEndTagOf(std::u16string_view name, ScanToken& token) {
        const auto length = static_cast<std::int32_t>(name.size());
        const std::int32_t nameAt = position_ + 2;
        if (end_ - position_ < length + 3 || text_[position_] != u'<' ||
            text_[position_ + 1] != u'/' || text_[nameAt + length] != u'>') {
            return false;
        }
        // The name lies earlier in the text, so eight units are readable there when they are
        // here.
        constexpr std::int32_t kShort = 8;
        const bool same = length <= kShort && end_ - nameAt >= kShort
                              ? sameShortRun(text_ + nameAt, name.data(), name.size())
                              : std::u16string_view(text_ + nameAt, name.size()) == name;
        if (!same) return false;
        tokenStart_ = position_;
        nameStart_ = nameAt;
        nameEnd_ = nameAt + length;
        token.kind = TokenKind::EndTag;
        token.start = position_;
        token.length = length + 3;
        token.empty = false;
        position_ = nameEnd_ + 1;
        return true;
    }

    std::int32_t position() const { return position_; }
    /// Name of the last StartTag, EndTag or Instruction token: [nameStart, nameEnd).
    std::int32_t nameStart() const { return nameStart_; }
    std::int32_t nameEnd() const { return nameEnd_; }

  private:
    TokenKind scanMarkup(ScanToken& token);
    TokenKind scanCharacterData();
    TokenKind scanStartTag(ScanToken& token);
    TokenKind scanEndTag();
    TokenKind scanDocType(std::int32_t from);
    TokenKind scanBadMarkup(std::int32_t from);
    /// Runs to a '>' preceded by `tail` (the rest of the terminator, e.g. "--").
    TokenKind scanClosedBy(std::int32_t from, std::u16string_view tail, TokenKind kind,
                           const char16_t* openType);
    /// Finds the end of a terminated item from `from`; -1 at the end of the text.
    std::int32_t findClosing(std::int32_t from, std::u16string_view tail) const;
    std::int32_t scanName(std::int32_t from);
    TokenKind unterminated(const char16_t* openType);
    TokenKind problem(const char16_t* name, std::int32_t resumeAt);
    void log(const char16_t* name, const char16_t* type);

    const char16_t* text_;
    std::int32_t end_;  // offset of the terminating NUL
    std::int32_t position_;
    std::u16string* log_;
    std::int32_t tokenStart_ = 0;
    std::int32_t nameStart_ = 0;
    std::int32_t nameEnd_ = 0;
};

}  // namespace xml
