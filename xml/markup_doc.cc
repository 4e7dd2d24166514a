#include "xml/markup_doc.h"

#include <limits>
#include <new>
#include <string_view>

#include "xml/element_path.h"
#include "xml/problem_log.h"
#include "xml/references.h"
#include "xml/tag_scanner.h"
#include "xml/tree_builder.h"
#include "xml/unit_search.h"

namespace xml {
namespace {

// Units that end a tag name read back from the text.
bool isNameDelimiter(char16_t unit) {
    switch (unit) {
        case u'\t':
        case u'\n':
        case u'\r':
        case u' ':
        case u'!':
        case u'"':
        case u'\'':
        case u'/':
        case u';':
        case u'<':
        case u'=':
        case u'>':
        case u'?':
        case u'\\':
            return true;
        default:
            return false;
    }
}

// Units that end an unquoted attribute token other than a value.
bool isAttributeDelimiter(char16_t unit) {
    return isMarkupSpace(unit) || unit == u'/' || unit == u'=' || unit == u'>' || unit == u'?';
}

std::u16string_view callerText(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

std::u16string decode(std::u16string_view text) {
    return decodeReferences(text.data(), static_cast<std::int64_t>(text.size()));
}

// The tag name of the element whose '<' is at `start`: after optional whitespace, up to a
// name delimiter or the end of the text; a delimiter right away is a name of one unit.
std::u16string_view tagNameAt(const std::u16string& text, std::int32_t start) {
    const char16_t* first = text.c_str() + start + 1;
    while (isMarkupSpace(*first)) ++first;
    if (*first == 0) return {};
    const char16_t* end = first;
    while (*end != 0 && !isNameDelimiter(*end)) ++end;
    if (end == first) ++end;
    return {first, static_cast<std::size_t>(end - first)};
}

}  // namespace

bool MarkupDoc::loadText(const char16_t* text) {
    try {
        problemLog_.clear();
        if (text == nullptr) {
            std::u16string().swap(text_);
            table_.release();
        } else {
            const std::size_t length = textLength(text);
            // Offsets are 32-bit signed; a longer text cannot be represented.
            if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
                loadFailed(u"text_too_long");
                return false;
            }
            text_.assign(text, length);
        }
        return parseDocument();
    } catch (const std::bad_alloc&) {
        loadFailed(u"out_of_memory");
        return false;
    }
}

void MarkupDoc::loadFailed(const char16_t* problem) {
    std::u16string().swap(text_);
    table_.release();
    std::u16string().swap(problemLog_);
    resetPosition();
    try {
        logProblem(problemLog_, problem, nullptr, {}, -1, -1);
    } catch (const std::bad_alloc&) {
        // The empty document stands; only the entry that would tell why is missing.
    }
}

bool MarkupDoc::parseDocument() {
    resetPosition();
    const auto length = static_cast<std::int32_t>(text_.size());
    table_.restart();
    table_.reserve(length / 64 + 8);
    table_[0] = ElementRecord{};
    if (length == 0) return false;
    TagScanner scanner(text_, 0, &problemLog_);
    const std::int32_t first = buildTree(scanner, text_.c_str(), length, table_, problemLog_, 0);
    ElementRecord& document = table_[0];
    document.length = length;
    if (first == 0) {
        logProblem(problemLog_, u"no_root_element", nullptr, {}, -1, -1);
    } else {
        document.firstChild = first;
        if (table_[first].next != 0)
            logProblem(problemLog_, u"root_has_sibling", nullptr, {}, -1, -1);
    }
    resetPosition();
    return isWellFormed();
}

bool MarkupDoc::isWellFormed() const {
    if (table_.capacity() == 0) return false;
    const ElementRecord& document = table_[0];
    return (document.flags & Malformed) == 0 && document.firstChild != 0 &&
           table_[document.firstChild].next == 0;
}

bool MarkupDoc::seekElement(const char16_t* name) {
    if (table_.capacity() == 0) return false;
    const std::u16string_view wanted = callerText(name);
    if (!checkElementPath(wanted) || (!wanted.empty() && wanted[0] == u'/')) return false;
    std::int32_t candidate =
        currentIndex_ != 0 ? table_[currentIndex_].next : table_[parentIndex_].firstChild;
    for (; candidate != 0; candidate = table_[candidate].next) {
        if (wanted.empty() || matchesName(tagNameAt(text_, table_[candidate].start), wanted)) {
            parentIndex_ = table_[candidate].parent;
            currentIndex_ = candidate;
            childIndex_ = 0;
            return true;
        }
    }
    return false;
}

bool MarkupDoc::descend() {
    if (currentIndex_ == 0) return false;
    parentIndex_ = currentIndex_;
    currentIndex_ = childIndex_;
    childIndex_ = 0;
    return true;
}

bool MarkupDoc::ascend() {
    if (parentIndex_ == 0) return false;
    childIndex_ = currentIndex_;
    currentIndex_ = parentIndex_;
    parentIndex_ = table_[parentIndex_].parent;
    return true;
}

std::u16string MarkupDoc::tagName() const {
    if (currentIndex_ == 0) return {};
    return std::u16string(tagNameAt(text_, table_[currentIndex_].start));
}

std::u16string MarkupDoc::elementText() const {
    if (currentIndex_ == 0) return {};
    const ElementRecord& record = table_[currentIndex_];
    const auto startTag = static_cast<std::int32_t>(record.startTagLength());
    if (record.length == startTag || record.firstChild != 0) return {};
    const std::int32_t contentStart = record.start + startTag;
    const std::int32_t contentEnd =
        record.start + record.length - static_cast<std::int32_t>(record.endTagLength());
    if (contentEnd <= contentStart) return {};
    const std::u16string_view content(text_.c_str() + contentStart,
                                      static_cast<std::size_t>(contentEnd - contentStart));
    if (content.find(u'<') == std::u16string_view::npos) return decode(content);

    // Mixed content: text and CDATA count, comments, instructions and the whitespace runs
    // between markup do not. The tokens are those the parse saw, so they end at contentEnd.
    std::u16string result;
    TagScanner scanner(text_, contentStart);
    ScanToken token;
    while (scanner.position() < contentEnd) {
        const TokenKind kind = scanner.nextToken(token);
        if (kind == TokenKind::EndOfText) break;
        const std::int32_t end = std::min(token.start + token.length, contentEnd);
        if (kind == TokenKind::Text) {
            result += decode({text_.c_str() + token.start, std::size_t(end - token.start)});
        } else if (kind == TokenKind::CData && end - token.start >= 12) {
            constexpr std::int32_t kOpening = 9;  // "<![CDATA["
            constexpr std::int32_t kClosing = 3;  // "]]>"
            result.append(text_.c_str() + token.start + kOpening,
                          std::size_t(end - kClosing - token.start - kOpening));
        }
    }
    return result;
}

std::u16string MarkupDoc::attributeValue(const char16_t* name) const {
    if (currentIndex_ == 0 || name == nullptr) return {};
    const std::u16string_view wanted(name);
    // Tokens stay within the start tag as the parse delimited it: a quote that opened no
    // value there (`<a 'x>y' z="1">`) must not pull character data in as attributes.
    const ElementRecord& record = table_[currentIndex_];
    const char16_t* at = text_.c_str() + record.start + 1;
    const char16_t* const end = text_.c_str() + record.start + record.startTagLength();
    bool tagNameRead = false;
    bool valueExpected = false;  // the previous token was an unquoted '='
    std::u16string_view matchedName;
    bool matched = false;
    for (;;) {
        while (at < end && isMarkupSpace(*at)) ++at;
        if (at == end) break;
        const char16_t* tokenStart = at;
        std::u16string_view token;
        const bool quoted = *at == u'"' || *at == u'\'';
        if (quoted) {
            const char16_t quote = *at++;
            tokenStart = at;
            while (at < end && *at != quote) ++at;
            token = {tokenStart, std::size_t(at - tokenStart)};
            if (at < end) ++at;
        } else if (valueExpected) {
            // An unquoted value keeps '/' ("x=1/" is "1/") and may be a lone '>'.
            if (*at == u'>') {
                ++at;
            } else {
                while (at < end && !isMarkupSpace(*at) && *at != u'>') ++at;
            }
            token = {tokenStart, std::size_t(at - tokenStart)};
        } else {
            if (isAttributeDelimiter(*at)) {
                ++at;
            } else {
                while (at < end && !isAttributeDelimiter(*at)) ++at;
            }
            token = {tokenStart, std::size_t(at - tokenStart)};
        }

        if (!tagNameRead) {
            tagNameRead = true;
            continue;
        }
        if (valueExpected) {
            valueExpected = false;
            if (matched) return decode(token);
            continue;
        }
        if (!quoted && token == u"=") {
            valueExpected = true;
            continue;
        }
        if (!quoted && (token == u"/" || token == u">" || token == u"?")) break;
        if (matched) return decode(matchedName);  // the matched attribute has no value
        if (!quoted && matchesName(token, wanted)) {
            matched = true;
            matchedName = token;
        }
    }
    // A start tag ends in '>', so a value always follows an '=': only a bare name is left.
    return matched ? decode(matchedName) : std::u16string();
}

}  // namespace xml
