/*
 * Turns raw reply bytes into the text forms other than XML. A frame is parsed, its records are
 * described, and the description is rendered together with the point names. The byte-by-byte
 * explanation skips that path and works from the raw bytes, so it also serves replies that cannot
 * be parsed.
 */
#include "cli/decode_formats.h"

#include "app/core/reply_analysis.h"
#include "mbus/telegram.h"
#include "meaning/frame_explanation.h"
#include "meaning/reply_json.h"
#include "meaning/reply_meaning.h"
#include "meaning/reply_table.h"

namespace cli {

bool parseDecodeFormat(std::string_view text, DecodeFormat& format) {
    if (text == "xml") {
        format = DecodeFormat::Xml;
    } else if (text == "json") {
        format = DecodeFormat::Json;
    } else if (text == "table") {
        format = DecodeFormat::Table;
    } else if (text == "explain") {
        format = DecodeFormat::Explain;
    } else {
        return false;
    }
    return true;
}

bool formatReplyMeaning(const std::vector<unsigned char>& bytes, DecodeFormat format,
                        std::string& text, std::string& problem) {
    mbus::Telegram telegram{};
    const int parsed = mbus::parseTelegram(&telegram, bytes.data(), bytes.size());
    // A telegram that failed only its verification still carries its CI and data.
    const bool framed = (parsed == 0 || parsed == -3) &&
                        (telegram.kind == mbus::LONG || telegram.kind == mbus::CONTROL);
    const meaning::Reply reply = framed ? meaning::describeReply(telegram) : meaning::Reply{};
    if (!framed) problem = "no long or control frame";
    // `problem` is set only on failure; after a success it keeps whatever the caller had in it.
    if (framed && !reply.decoded) problem = reply.problem;
    // This has to come before the early return below, so that an explanation is produced even when
    // the result is false.
    if (format == DecodeFormat::Explain) {
        text = meaning::explainFrame(bytes.data(), bytes.size());
        return reply.decoded;
    }
    if (!reply.decoded) return false;
    const std::vector<std::string> names = app::pointNamesOfReply(bytes);
    text = format == DecodeFormat::Json ? meaning::replyJson(reply, names)
                                        : meaning::replyTable(reply, names);
    return true;
}

// Numbers start at 1 and the blank line goes before each reply but the first, so the text has no
// leading gap; no replies give an empty text.
std::string explainReplies(const std::vector<std::vector<unsigned char>>& replies) {
    std::string text;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (i > 0) text += "\n";
        text += "reply " + std::to_string(i + 1) + " (" + std::to_string(replies[i].size()) +
                " bytes)\n";
        text += meaning::explainFrame(replies[i].data(), replies[i].size());
    }
    return text;
}

}  // namespace cli
