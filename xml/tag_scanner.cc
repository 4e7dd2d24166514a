#include "xml/tag_scanner.h"

#include "xml/problem_log.h"

namespace xml {
namespace {

bool isTagNameEnd(char16_t unit) { return isMarkupSpace(unit) || unit == u'/' || unit == u'>'; }

bool isQuote(char16_t unit) { return unit == u'"' || unit == u'\''; }

// Units that may follow '<' in a start tag: letters, '_', ':' and everything above 0x60,
// which takes in every non-ASCII unit.
bool beginsStartTag(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || unit == u'_' || unit == u':' || unit > 0x60;
}

// Where quotes count in a start tag: a quote opens a value only after '=' (and any
// whitespace); an unquoted value runs to the next whitespace.
enum class ValueState { Outside, AfterEquals, Unquoted, Quoted };

}  // namespace

TokenKind TagScanner::nextToken(ScanToken& token) {
    tokenStart_ = position_;
    token.start = position_;
    token.empty = false;
    const char16_t unit = text_[position_];
    if (unit == 0) {
        token.kind = TokenKind::EndOfText;
    } else if (unit == u'<') {
        token.kind = scanMarkup(token);
    } else {
        token.kind = scanCharacterData();
    }
    token.length = position_ - token.start;
    return token.kind;
}

TokenKind TagScanner::scanCharacterData() {
    const char16_t* at = text_ + position_;
    while (isMarkupSpace(*at)) ++at;
    if (*at == 0 || *at == u'<') {
        position_ = static_cast<std::int32_t>(at - text_);
        return TokenKind::Whitespace;
    }
    // The unit that made this Text may itself be '>'; only a later '>' ends the token.
    ++at;
    for (;; ++at) {
        const char16_t unit = *at;
        if (unit == 0 || unit == u'<') break;
        if (unit == u'>') {
            ++at;
            break;
        }
    }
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
    const char16_t* at = text_ + from;
    while (*at != 0 && !isTagNameEnd(*at)) ++at;
    nameStart_ = from;
    nameEnd_ = static_cast<std::int32_t>(at - text_);
    return nameEnd_;
}

TokenKind TagScanner::scanStartTag(ScanToken& token) {
    const char16_t* at = text_ + scanName(position_ + 1);
    ValueState state = ValueState::Outside;
    char16_t quote = 0;
    for (;; ++at) {
        const char16_t unit = *at;
        if (unit == 0) return unterminated(u"start_tag");
        switch (state) {
            case ValueState::Outside:
                if (unit == u'=') state = ValueState::AfterEquals;
                break;
            case ValueState::AfterEquals:
                if (isQuote(unit)) {
                    state = ValueState::Quoted;
                    quote = unit;
                } else if (!isMarkupSpace(unit) && unit != u'>') {
                    state = ValueState::Unquoted;
                }
                break;
            case ValueState::Unquoted:
                if (isMarkupSpace(unit)) state = ValueState::Outside;
                break;
            case ValueState::Quoted:
                if (unit == quote) state = ValueState::Outside;
                continue;
        }
        if (unit == u'>') break;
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
    const char16_t* at = text_ + scanName(position_ + 2);
    while (*at != 0 && *at != u'>') ++at;
    if (*at == 0) return unterminated(u"end_tag");
    position_ = static_cast<std::int32_t>(at - text_) + 1;
    return TokenKind::EndTag;
}

std::int32_t TagScanner::findClosing(std::int32_t from, std::u16string_view tail) const {
    const auto tailLength = static_cast<std::int32_t>(tail.size());
    for (std::int32_t at = from;; ++at) {
        const char16_t unit = text_[at];
        if (unit == 0) return -1;
        // The terminator may reuse units of the opening (`<!-->` is a whole comment), but
        // only when more units than the terminator's length precede the '>'.
        if (unit == u'>' && at > tailLength + 1 &&
            std::u16string_view(text_ + at - tailLength, tail.size()) == tail) {
            return at + 1;
        }
    }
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
        const char16_t unit = text_[at];
        if (unit == 0) return unterminated(u"document_type");
        if (unit == u'>') break;
        if (unit != u'<') {
            ++at;
            continue;
        }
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
    const char16_t* at = text_ + position_;
    while (*at != 0) ++at;
    position_ = static_cast<std::int32_t>(at - text_);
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
