#include "mbus/decode_reply.h"

namespace mbus {

bool decodeReplyXml(const unsigned char* bytes, int length, std::string& xml) {
    Telegram telegram{};
    ReplyData reply{};
    // Neither result decides: a telegram filled despite a failed check still carries its CI and
    // data, and one that stopped earlier holds no known CI, so nothing is rendered for it.
    parseTelegram(&telegram, bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
    parseReplyData(&telegram, &reply);
    const XmlText text = renderReplyXml(&reply);
    freeDataRecords(reply.variable.records);
    if (text == nullptr) return false;
    xml.assign(text.get());
    return true;
}

}  // namespace mbus
