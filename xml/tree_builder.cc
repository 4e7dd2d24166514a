#include "xml/tree_builder.h"

#include <string_view>
#include <vector>

#include "xml/element_path.h"
#include "xml/problem_log.h"

namespace xml {
namespace {

// An open element: its record and where its name lies in the text. Names stay in the text,
// which does not change during the parse, so the stack needs no copies of them.
struct OpenElement {
    std::int32_t index;
    std::int32_t nameStart;
    std::int32_t nameLength;
};

class TreeBuilder {
  public:
    TreeBuilder(const char16_t* text, ElementTable& table, std::u16string& log)
        : text_(text), table_(table), log_(log) {
        open_.reserve(8);
        open_.push_back({0, 0, 0});  // bottom placeholder, never compared
    }

    std::int32_t run(TagScanner& scanner, std::int32_t textLength, std::int32_t parent);

  private:
    void startElement(const TagScanner& scanner, const ScanToken& token);
    void endElement(const TagScanner& scanner, const ScanToken& token);
    void closeUnended(std::size_t fromDepth, std::int32_t offset2);
    std::u16string nameText(const OpenElement& element) const {
        return std::u16string(text_ + element.nameStart, element.nameLength);
    }
    void markMalformed() { table_[0].flags |= Malformed; }

    const char16_t* text_;
    ElementTable& table_;
    std::u16string& log_;
    std::vector<OpenElement> open_;
    std::int32_t currentParent_ = 0;
    std::int32_t firstMade_ = 0;
};

std::int32_t TreeBuilder::run(TagScanner& scanner, std::int32_t textLength, std::int32_t parent) {
    currentParent_ = parent;
    ScanToken token;
    for (;;) {
        switch (scanner.nextToken(token)) {
            case TokenKind::StartTag:
                if (static_cast<std::uint32_t>(token.length) > MaxStartTagLength) {
                    logProblem(log_, u"oversized_tag_syntax", u"type", u"start_tag", token.start,
                               -1);
                    markMalformed();
                    break;
                }
                startElement(scanner, token);
                break;
            case TokenKind::EndTag:
                if (static_cast<std::uint32_t>(token.length) > MaxEndTagLength) {
                    logProblem(log_, u"oversized_tag_syntax", u"type", u"end_tag", token.start, -1);
                    markMalformed();
                    break;
                }
                endElement(scanner, token);
                break;
            case TokenKind::BadMarkup:
                markMalformed();  // the scanner has logged what was wrong
                break;
            case TokenKind::EndOfText:
                closeUnended(1, textLength);
                return firstMade_;
            default:
                break;  // character data, CDATA, instructions, comments, DOCTYPE
        }
    }
}

void TreeBuilder::startElement(const TagScanner& scanner, const ScanToken& token) {
    const std::int32_t index = table_.allocateRecord();
    ElementRecord& record = table_[index];
    record.start = token.start;
    record.length = token.length;
    record.setTagLengths(static_cast<std::uint32_t>(token.length), 0);
    record.flags = 0;
    record.parent = currentParent_;
    record.firstChild = 0;
    record.next = 0;
    ElementRecord& parent = table_[currentParent_];
    if (parent.firstChild == 0) {
        parent.firstChild = index;
        record.prev = index;
    } else {
        ElementRecord& firstSibling = table_[parent.firstChild];
        table_[firstSibling.prev].next = index;
        record.prev = firstSibling.prev;
        firstSibling.prev = index;
    }
    if (firstMade_ == 0) firstMade_ = index;
    if (token.empty) return;
    open_.push_back({index, scanner.nameStart(), scanner.nameEnd() - scanner.nameStart()});
    currentParent_ = index;
}

void TreeBuilder::endElement(const TagScanner& scanner, const ScanToken& token) {
    const std::u16string_view name(text_ + scanner.nameStart(),
                                   scanner.nameEnd() - scanner.nameStart());
    for (std::size_t depth = open_.size() - 1; depth > 0; --depth) {
        const OpenElement& candidate = open_[depth];
        if (!matchesName(name, {text_ + candidate.nameStart,
                                static_cast<std::size_t>(candidate.nameLength)})) {
            continue;
        }
        const std::int32_t matched = candidate.index;
        ElementRecord& record = table_[matched];
        record.length = token.start + token.length - record.start;
        record.setTagLengths(record.startTagLength(), static_cast<std::uint32_t>(token.length));
        closeUnended(depth + 1, token.start + 1);  // offset2: the end tag's '/'
        open_.resize(depth);
        currentParent_ = table_[matched].parent;
        return;
    }
    logProblem(log_, u"lone_end_tag", u"tagname", std::u16string(name), token.start, -1);
    markMalformed();
}

// Closes open_[fromDepth..top] without end tags. Closing them one by one, innermost first,
// would move a deep element's children once per level; the result is the same as moving the
// children of every closed element straight to the parent of the outermost one, so each
// element is moved once.
void TreeBuilder::closeUnended(std::size_t fromDepth, std::int32_t offset2) {
    if (fromDepth >= open_.size()) return;
    markMalformed();
    for (std::size_t depth = open_.size() - 1; depth >= fromDepth; --depth) {
        const ElementRecord& record = table_[open_[depth].index];
        logProblem(log_, u"unended_start_tag", u"tagname", nameText(open_[depth]), record.start,
                   offset2);
    }
    const std::int32_t newParent = table_[open_[fromDepth].index].parent;
    std::int32_t lastOfParent = 0;
    for (std::size_t depth = fromDepth; depth < open_.size(); ++depth) {
        const std::int32_t index = open_[depth].index;
        ElementRecord& closed = table_[index];
        closed.flags |= Unended;
        closed.length = static_cast<std::int32_t>(closed.startTagLength());
        closed.setTagLengths(closed.startTagLength(), 0);
        lastOfParent = index;
        const std::int32_t firstChild = closed.firstChild;
        if (firstChild == 0) continue;
        lastOfParent = table_[firstChild].prev;
        for (std::int32_t child = firstChild; child != 0; child = table_[child].next) {
            table_[child].parent = newParent;
        }
        closed.next = firstChild;
        table_[firstChild].prev = index;
        closed.firstChild = 0;
    }
    table_[table_[newParent].firstChild].prev = lastOfParent;
    currentParent_ = newParent;
}

}  // namespace

std::int32_t buildTree(TagScanner& scanner, const char16_t* text, std::int32_t textLength,
                       ElementTable& table, std::u16string& log, std::int32_t parent) {
    TreeBuilder builder(text, table, log);
    return builder.run(scanner, textLength, parent);
}

}  // namespace xml
