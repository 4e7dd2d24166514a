#include "mbus/decode_reply.h"

namespace mbus {

bool decodeReplyXml(const unsigned char* bytes, int length, std::string& xml) {
    Telegram telegram{};
    ReplyData reply{};
    // Neither result decides: a telegram filled despite a failed check still carries its CI and
    // data, and one that stopped earlier holds no known CI, so nothing is rendered for it.
    parseTelegram(&telegram, bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
    parseReplyData(&telegram, &reply);
    // Rendered into a string that then trades places with the caller's, so the document is
    // neither copied nor, when the caller hands in the same string each time, allocated.
    const bool rendered = renderReplyXml(&reply, xml);
    freeDataRecords(reply.variable.records);
    return rendered;
}

std::size_t documentRecordCount(const unsigned char* bytes, std::size_t length) {
    Telegram telegram{};
    ReplyData reply{};
    parseTelegram(&telegram, bytes, length);
    parseReplyData(&telegram, &reply);
    std::size_t count = 0;
    if (reply.kind == VARIABLE) count = reply.variable.recordCount;
    // The document shows both counters of a fixed data structure as records of their own.
    if (reply.kind == FIXED) count = 2;
    freeDataRecords(reply.variable.records);
    return count;
}

}  // namespace mbus
