/*
 * Builds each entry as one empty-element tag, with the value escaped so that its quotes cannot end
 * the attribute early.
 */
#include "xml/problem_log.h"

#include "xml/references.h"

namespace xml {
namespace {

void appendOffset(std::u16string& log, const char16_t* name, std::int64_t offset) {
    if (offset == -1) return;
    log += u' ';
    log += name;
    log += u"=\"";
    for (char digit : std::to_string(offset)) log += static_cast<char16_t>(digit);
    log += u'"';
}

}  // namespace

void logProblem(std::u16string& log, const char16_t* problemName, const char16_t* valueName,
                const std::u16string& value, std::int64_t offset, std::int64_t offset2) {
    // The size is tested before the entry and not after it, so an entry begun at 999 units is
    // written whole and takes the log past the limit.
    if (log.size() >= kProblemLogLimit) return;
    log += u'<';
    log += problemName;
    if (valueName != nullptr) {
        log += u' ';
        log += valueName;
        log += u"=\"";
        log += escapeText(value, true);
        log += u'"';
    }
    appendOffset(log, u"offset", offset);
    appendOffset(log, u"offset2", offset2);
    log += u"/>";
}

}  // namespace xml
