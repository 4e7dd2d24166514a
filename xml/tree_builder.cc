#include "xml/tree_builder.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/element_path.h"
#include "xml/problem_log.h"

namespace xml {
namespace {

// An open element: its record and where its name lies in the text. Names stay in the text,
// which does not change during the parse, so the stack needs no copies of them.
struct OpenName {
    std::int32_t index;
    std::int32_t nameStart;
    std::int32_t nameLength;
};

// Innermost on top; the bottom entry is a placeholder that is never compared.
using OpenNameStack = std::vector<OpenName>;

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
    /// Closes element `open_[depth]` with the end tag `token`, which matched its name.
    void closeMatched(std::size_t depth, const ScanToken& token);
    void closeUnended(std::size_t fromDepth, std::int32_t offset2);
    std::size_t findOpen(std::u16string_view endName);
    void indexNames(const OpenName& element, std::size_t depth);
    void popTo(std::size_t depth);
    std::u16string_view name(const OpenName& element) const {
        return {text_ + element.nameStart, static_cast<std::size_t>(element.nameLength)};
    }
    std::u16string nameText(const OpenName& element) const { return std::u16string(name(element)); }
    void markMalformed() { table_[0].flags |= Malformed; }

    const char16_t* text_;
    ElementTable& table_;
    std::u16string& log_;
    OpenNameStack open_;
    // Built only when an end tag has to be looked up deep in the stack: for every name that
    // an end tag could carry to match an open element, the depths of those elements.
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> depthsByName_;
    bool indexed_ = false;
    std::int32_t currentParent_ = 0;
    std::int32_t firstMade_ = 0;
};

std::int32_t TreeBuilder::run(TagScanner& scanner, std::int32_t textLength, std::int32_t parent) {
    currentParent_ = parent;
    ScanToken token;
    for (;;) {
        scanner.skipCharacterData();  // the tree has no use for it
        // Well-formed markup closes the innermost element next; the general path below
        // treats such an end tag the same way, and still takes those too long to record.
        if (open_.size() > 1 && open_.back().nameLength + 3 <= std::int32_t{kMaxEndTagLength} &&
            scanner.scanEndTagOf(name(open_.back()), token)) {
            closeMatched(open_.size() - 1, token);
            continue;
        }
        switch (scanner.nextToken(token)) {
            case TokenKind::StartTag:
                if (static_cast<std::uint32_t>(token.length) > kMaxStartTagLength) {
                    logProblem(log_, u"oversized_tag_syntax", u"type", u"start_tag", token.start,
                               -1);
                    markMalformed();
                    break;
                }
                startElement(scanner, token);
                break;
            case TokenKind::EndTag:
                if (static_cast<std::uint32_t>(token.length) > kMaxEndTagLength) {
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
    if (indexed_) indexNames(open_.back(), open_.size() - 1);
    currentParent_ = index;
}

// The end tag name N matches an open name E when E is N or goes on after N with '=', '[' or
// ']' (a name in the text never holds ' ' or '/'). So E can be found under E itself and under
// each of its prefixes that stops before one of those three units.
void TreeBuilder::indexNames(const OpenName& element, std::size_t depth) {
    const std::u16string_view text = name(element);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'=' || text[i] == u'[' || text[i] == u']') {
            depthsByName_[text.substr(0, i)].push_back(depth);
        }
    }
    depthsByName_[text].push_back(depth);
}

void TreeBuilder::popTo(std::size_t depth) {
    if (indexed_) {
        // Depths were pushed in stack order, so each popped entry is the last of its lists.
        for (std::size_t d = open_.size() - 1; d >= depth; --d) {
            const std::u16string_view text = name(open_[d]);
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == u'=' || text[i] == u'[' || text[i] == u']') {
                    depthsByName_[text.substr(0, i)].pop_back();
                }
            }
            depthsByName_[text].pop_back();
        }
    }
    open_.resize(depth);
}

// Depth of the innermost open element that `endName` closes, or 0. Well-formed markup
// matches at the top; only a lookup that would scan far down the stack uses the index, so a
// run of stray end tags against deep nesting costs no more than a hash lookup each.
std::size_t TreeBuilder::findOpen(std::u16string_view endName) {
    constexpr std::size_t kScanDepth = 32;
    const std::size_t top = open_.size() - 1;
    const std::size_t scanEnd = top > kScanDepth ? top - kScanDepth : 0;
    for (std::size_t depth = top; depth > scanEnd; --depth) {
        if (matchesName(endName, name(open_[depth]))) return depth;
    }
    if (scanEnd == 0) return 0;
    if (!indexed_) {
        for (std::size_t depth = 1; depth <= top; ++depth) indexNames(open_[depth], depth);
        indexed_ = true;
    }
    const auto found = depthsByName_.find(endName);
    return found == depthsByName_.end() || found->second.empty() ? 0 : found->second.back();
}

void TreeBuilder::endElement(const TagScanner& scanner, const ScanToken& token) {
    const std::u16string_view endName(text_ + scanner.nameStart(),
                                      scanner.nameEnd() - scanner.nameStart());
    const std::size_t depth = findOpen(endName);
    if (depth == 0) {
        logProblem(log_, u"lone_end_tag", u"tagname", std::u16string(endName), token.start, -1);
        markMalformed();
        return;
    }
    closeMatched(depth, token);
}

void TreeBuilder::closeMatched(std::size_t depth, const ScanToken& token) {
    const std::int32_t matched = open_[depth].index;
    ElementRecord& record = table_[matched];
    record.length = token.start + token.length - record.start;
    record.setTagLengths(record.startTagLength(), static_cast<std::uint32_t>(token.length));
    if (depth + 1 < open_.size()) closeUnended(depth + 1, token.start + 1);  // at the '/'
    popTo(depth);
    currentParent_ = record.parent;
}

// Closes open_[fromDepth..top] without end tags. kClosing them one by one, innermost first,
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
