#include "xml/tag_scanner.h"

#include "xml/problem_log.h"
#include "xml/unit_search.h"

namespace xml {
namespace {

bool isQuote(char16_t unit) { return unit == u'"' || unit == u'\''; }

// Units that may follow '<' in a start tag: letters, '_', ':' and everything above 0x60,
// which takes in every non-ASCII unit.
bool beginsStartTag(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || unit == u'_' || unit == u':' || unit > 0x60;
}

// Where quotes count in a start tag: a quote opens a value only after '=' (and any
// whitespace); an unquoted value runs to the next whitespace.
enum class ValueState { Outside, AfterEquals, Unquoted, Quoted };

const char16_t* skipMarkupSpace(const char16_t* at, const char16_t* end) {
    return findFirstNotOf<u' ', u'\n', u'\t', u'\r'>(at, end);
}

}  // namespace

TagScanner::TagScanner(const char16_t* text, std::int32_t offset, std::u16string* log)
    : text_(text),
      end_(static_cast<std::int32_t>(textLength(text))),
      position_(offset),
      log_(log) {}

TokenKind TagScanner::nextToken(ScanToken& token) {
    tokenStart_ = position_;
    token.start = position_;
    token.empty = false;
    if (position_ >= end_) {
        token.kind = TokenKind::EndOfText;
    } else if (text_[position_] == u'<') {
        token.kind = scanMarkup(token);
    } else {
        token.kind = scanCharacterData();
    }
    token.length = position_ - token.start;
    return token.kind;
}

TokenKind TagScanner::scanCharacterData() {
    const char16_t* const end = text_ + end_;
    const char16_t* at = skipMarkupSpace(text_ + position_, end);
    if (at == end || *at == u'<') {
        position_ = static_cast<std::int32_t>(at - text_);
        return TokenKind::Whitespace;
    }
    // The unit that made this Text may itself be '>'; only a later '>' ends the token.
    at = findFirstOf<u'<', u'>'>(at + 1, end);
    if (at != end && *at == u'>') ++at;
    position_ = static_cast<std::int32_t>(at - text_);
    return TokenKind::Text;
}

TokenKind TagScanner::scanMarkup(ScanToken& token) {
    const std::int32_t at = position_;
    const char16_t second = text_[at + 1];
    if (beginsStartTag(second)) return scanStartTag(token);
    switch (second) {
        case u'/':
            return scanEndTag();
        case u'?':
            scanName(at + 2);
            return scanClosedBy(at + 2, u"?", TokenKind::Instruction, u"processing_instruction");
        case u'!':
            break;
        case 0:
            return unterminated(u"tag");
        default:
            return problem(u"first_tag_syntax", at + 1);
    }
    const char16_t third = text_[at + 2];
    if (third == 0) return unterminated(u"tag");
    if (third == u'-') {
        if (text_[at + 3] != u'-') return problem(u"comment_tag_syntax", at + 3);
        return scanClosedBy(at + 4, u"--", TokenKind::Comment, u"comment");
    }
    if (third == u'[') {
        if (text_[at + 3] != u'C') return problem(u"cdata_section_syntax", at + 3);
        return scanClosedBy(at + 4, u"]]", TokenKind::CData, u"cdata_section");
    }
    if (third == u'D') return scanDocType(at + 3);
    return problem(u"exclamation_tag_syntax", at + 2);
}

std::int32_t TagScanner::scanName(std::int32_t from) {
    // A tag name ends at whitespace, '/' or '>'; quotes and '=' belong to it.
    const char16_t* at =
        findFirstOf<u' ', u'\n', u'\t', u'\r', u'/', u'>'>(text_ + from, text_ + end_);
    nameStart_ = from;
    nameEnd_ = static_cast<std::int32_t>(at - text_);
    return nameEnd_;
}

TokenKind TagScanner::scanStartTag(ScanToken& token) {
    const char16_t* const end = text_ + end_;
    const char16_t* at = text_ + scanName(position_ + 1);
    if (at != end && *at == u'>') {
        position_ = static_cast<std::int32_t>(at - text_) + 1;  // `<name>`, the common tag
        return TokenKind::StartTag;
    }
    // Each state runs to the next unit that can change it; the tag ends at a '>' met in any
    // state but Quoted.
    ValueState state = ValueState::Outside;
    for (;;) {
        switch (state) {
            case ValueState::Outside:
                if (at != end && *at == u'>') break;  // right after the last value
                at = findFirstOf<u'=', u'>'>(at, end);
                if (at != end && *at == u'=') {
                    state = ValueState::AfterEquals;
                    ++at;
                    continue;
                }
                break;
            case ValueState::AfterEquals:
                if (at != end && isMarkupSpace(*at)) at = skipMarkupSpace(at, end);
                if (at != end && *at != u'>') {
                    state = isQuote(*at) ? ValueState::Quoted : ValueState::Unquoted;
                    if (state == ValueState::Quoted) {
                        at = *at == u'"' ? findFirstOf<u'"'>(at + 1, end)
                                         : findFirstOf<u'\''>(at + 1, end);
                        if (at != end) state = ValueState::Outside;
                    }
                    if (at != end) ++at;
                    continue;
                }
                break;
            case ValueState::Unquoted:
                at = findFirstOf<u' ', u'\n', u'\t', u'\r', u'>'>(at, end);
                if (at != end && *at != u'>') {
                    state = ValueState::Outside;
                    ++at;
                    continue;
                }
                break;
            case ValueState::Quoted:
                break;  // left only through its closing quote, above
        }
        if (at == end) return unterminated(u"start_tag");
        break;  // on the closing '>'
    }
    const std::int32_t close = static_cast<std::int32_t>(at - text_);
    const std::int32_t slash = close - 1;
    if (text_[slash] == u'/') {
        // `<a x=1/>` keeps "1/" as the value of x; `<a x=1 />` and `<a x="1"/>` are empty.
        const char16_t before = text_[slash - 1];
        token.empty = slash == nameEnd_ || state != ValueState::Unquoted || isMarkupSpace(before) ||
                      isQuote(before);
    }
    position_ = close + 1;
    return TokenKind::StartTag;
}

TokenKind TagScanner::scanEndTag() {
    const char16_t* const end = text_ + end_;
    const char16_t* at = findFirstOf<u'>'>(text_ + scanName(position_ + 2), end);
    if (at == end) return unterminated(u"end_tag");
    position_ = static_cast<std::int32_t>(at - text_) + 1;
    return TokenKind::EndTag;
}

std::int32_t TagScanner::findClosing(std::int32_t from, std::u16string_view tail) const {
    const auto tailLength = static_cast<std::int32_t>(tail.size());
    const char16_t* const end = text_ + end_;
    for (const char16_t* close = findFirstOf<u'>'>(text_ + from, end); close != end;
         close = findFirstOf<u'>'>(close + 1, end)) {
        // The terminator may reuse units of the opening (`<!-->` is a whole comment), but
        // only when more units than the terminator's length precede the '>'.
        const auto at = static_cast<std::int32_t>(close - text_);
        if (at > tailLength + 1 &&
            std::u16string_view(text_ + at - tailLength, tail.size()) == tail) {
            return at + 1;
        }
    }
    return -1;
}

TokenKind TagScanner::scanClosedBy(std::int32_t from, std::u16string_view tail, TokenKind kind,
                                   const char16_t* openType) {
    const std::int32_t end = findClosing(from, tail);
    if (end < 0) return unterminated(openType);
    position_ = end;
    return kind;
}

TokenKind TagScanner::scanDocType(std::int32_t from) {
    std::int32_t at = from;
    for (;;) {
        at = static_cast<std::int32_t>(findFirstOf<u'<', u'>'>(text_ + at, text_ + end_) - text_);
        if (at == end_) return unterminated(u"document_type");
        if (text_[at] == u'>') break;
        // A nested item: comment, instruction, declaration or any other tag.
        const char16_t second = text_[at + 1];
        std::int32_t end = -1;
        if (second == u'?') {
            end = findClosing(at + 2, u"?");
        } else if (second == u'!' && text_[at + 2] == u'-') {
            end = findClosing(at + 3, u"--");
        } else if (second == u'!' &&
                   (text_[at + 2] == u'A' || text_[at + 2] == u'E' || text_[at + 2] == u'N')) {
            // Declarations may quote a '>' in either kind of quote.
            char16_t quote = 0;
            for (std::int32_t i = at + 3; text_[i] != 0; ++i) {
                if (quote != 0) {
                    if (text_[i] == quote) quote = 0;
                } else if (isQuote(text_[i])) {
                    quote = text_[i];
                } else if (text_[i] == u'>') {
                    end = i + 1;
                    break;
                }
            }
        } else if (second == u'!' && text_[at + 2] != 0) {
            log(u"doctype_tag_syntax", nullptr);
            std::int32_t i = at + 2;
            while (text_[i] != 0 && text_[i] != u'>' && text_[i] != u'<') ++i;
            if (text_[i] == u'<') {
                position_ = i;
                return TokenKind::BadMarkup;
            }
            if (text_[i] == u'>') end = i + 1;
        } else if (second != u'!') {
            std::int32_t i = at + 1;
            while (text_[i] != 0 && text_[i] != u'>') ++i;
            if (text_[i] == u'>') end = i + 1;
        }
        if (end < 0) return unterminated(u"document_type");
        at = end;
    }
    position_ = at + 1;
    return TokenKind::DocType;
}

TokenKind TagScanner::scanBadMarkup(std::int32_t from) {
    // Quotes are followed as in a start tag so that a quoted '>' does not end the skip; a '<'
    // always does, so one stray quote cannot swallow the markup after it.
    ValueState state = ValueState::Outside;
    char16_t quote = 0;
    for (const char16_t* at = text_ + from;; ++at) {
        const char16_t unit = *at;
        if (unit == 0) return unterminated(u"tag");
        if (unit == u'<') {
            position_ = static_cast<std::int32_t>(at - text_);
            return TokenKind::BadMarkup;
        }
        if (state == ValueState::Quoted) {
            if (unit == quote) state = ValueState::Outside;
            continue;
        }
        if (unit == u'>') {
            position_ = static_cast<std::int32_t>(at - text_) + 1;
            return TokenKind::BadMarkup;
        }
        if (unit == u'=') {
            state = ValueState::AfterEquals;
        } else if (state == ValueState::AfterEquals && isQuote(unit)) {
            state = ValueState::Quoted;
            quote = unit;
        } else if (!isMarkupSpace(unit)) {
            state = ValueState::Outside;
        }
    }
}

TokenKind TagScanner::unterminated(const char16_t* openType) {
    log(u"unterminated_tag_syntax", openType);
    position_ = end_;
    return TokenKind::BadMarkup;
}

TokenKind TagScanner::problem(const char16_t* name, std::int32_t resumeAt) {
    log(name, nullptr);
    return scanBadMarkup(resumeAt);
}

void TagScanner::log(const char16_t* name, const char16_t* type) {
    if (log_ == nullptr) return;
    logProblem(*log_, name, type == nullptr ? nullptr : u"type", type == nullptr ? u"" : type,
               tokenStart_, -1);
}

}  // namespace xml
