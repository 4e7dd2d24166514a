// Feeds arbitrary bytes through the decoder hand-off, and the same bytes as the CI field and user
// data of an already framed telegram, so that the data structure parser and the renderer are
// reached without the fuzzer having to find matching length fields first; the document rendered
// into a string must match the heap text, and the record count told without a document must be
// the number of records in it (a reading's meanings are matched with its records by it).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mbus/decode_reply.h"

namespace {

void checkDocument(std::string_view xml) {
    constexpr std::string_view open = "<MBusData>\n";
    constexpr std::string_view close = "</MBusData>\n";
    if (xml.substr(0, open.size()) != open) __builtin_trap();
    if (xml.size() < close.size() || xml.substr(xml.size() - close.size()) != close) {
        __builtin_trap();
    }
}

void decodeFramed(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return;
    mbus::Telegram telegram{};
    telegram.kind = mbus::LONG;
    telegram.controlInformation = bytes[0];
    telegram.dataSize = static_cast<std::uint32_t>(size - 1 < 252 ? size - 1 : 252);
    std::memcpy(telegram.data, bytes + 1, telegram.dataSize);
    mbus::ReplyData reply{};
    mbus::parseReplyData(&telegram, &reply);
    const mbus::XmlText text = mbus::renderReplyXml(&reply);
    // The string that the hand-off renders into is reused from input to input, so it carries the
    // documents of every size in turn; each must be the heap text exactly.
    static std::string reused;
    const bool rendered = mbus::renderReplyXml(&reply, reused);
    mbus::freeDataRecords(reply.variable.records);
    if (rendered != (text != nullptr)) __builtin_trap();
    if (text) {
        checkDocument(text.get());
        if (reused != text.get()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string xml;
    std::size_t elements = 0;
    if (mbus::decodeReplyXml(bytes, size > INT_MAX ? INT_MAX : static_cast<int>(size), xml)) {
        checkDocument(xml);
        // Meter texts reach the document escaped, so this tag starts records only.
        for (std::size_t at = xml.find("<DataRecord "); at != std::string::npos;
             at = xml.find("<DataRecord ", at + 1))
            ++elements;
    }
    if (mbus::documentRecordCount(bytes, size) != elements) __builtin_trap();
    decodeFramed(bytes, size);
    return 0;
}
