/*
 * Decides whether caller-supplied names and paths have an acceptable form, without looking at a
 * document or allocating. One delimiter test serves both the name comparison and the path walk, so
 * they agree on where a name ends. The walk moves a single index forward, and the predicate reader
 * advances that same index.
 */
#include "xml/element_path.h"

namespace xml {
namespace {

bool isNameFollower(char16_t unit) {
    return unit == u' ' || unit == u'/' || unit == u'=' || unit == u'[' || unit == u']';
}

// Reads a predicate from the '[' at `at`; on success `at` is past its ']'.
bool readPredicate(std::u16string_view path, std::size_t& at) {
    const std::size_t n = path.size();
    ++at;
    const bool attribute = at < n && path[at] == u'@';
    if (attribute) ++at;
    while (at < n && !isNameFollower(path[at])) ++at;
    // Only the '@' form may carry a value; "[a=1]" stops at '=' and fails the ']' test below.
    if (attribute && at < n && path[at] == u'=') {
        ++at;
        if (at < n && (path[at] == u'"' || path[at] == u'\'')) {
            // The closing quote must be of the same kind, and the value may hold ']': "[@a='x]y']"
            // is accepted.
            const std::size_t close = path.find(path[at], at + 1);
            if (close == std::u16string_view::npos) return false;
            at = close + 1;
        } else {
            const std::size_t close = path.find(u']', at);
            if (close == std::u16string_view::npos) return false;
            at = close;
        }
    }
    if (at >= n || path[at] != u']') return false;
    ++at;
    return true;
}

}  // namespace

bool matchesName(std::u16string_view textName, std::u16string_view callerName) {
    if (callerName.size() < textName.size()) return false;
    if (callerName.substr(0, textName.size()) != textName) return false;
    // The equal-size test comes first and keeps the index in range.
    return callerName.size() == textName.size() || isNameFollower(callerName[textName.size()]);
}

bool checkElementPath(std::u16string_view path) {
    const std::size_t n = path.size();
    if (n == 0) return true;
    std::size_t at = 0;
    bool afterDoubleSlash = false;
    if (path[0] == u'/') {
        at = 1;
        if (n > 1 && path[1] == u'/') {
            at = 2;
            afterDoubleSlash = true;
        }
    }
    for (;;) {
        const std::size_t stepStart = at;
        while (at < n && !isNameFollower(path[at])) ++at;
        if (at < n && path[at] == u'[' && !readPredicate(path, at)) return false;
        // "a/" gets here with at equal to stepStart and is refused, as are "/" and "//".
        if (at == n) return at > stepStart;
        if (path[at] != u'/') return false;
        ++at;
        // A final "@name" may follow any step, even the single one after "//".
        if (at < n && path[at] == u'@') {
            std::size_t end = at + 1;
            while (end < n && !isNameFollower(path[end])) ++end;
            if (end == n && end > at + 1) return true;
        }
        // "//a/b" stops here, while "//a/@id" has already returned true.
        if (afterDoubleSlash) return false;
    }
}

}  // namespace xml
