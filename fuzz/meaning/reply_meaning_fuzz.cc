// Feeds arbitrary bytes to the frame explanation, and the same bytes as the CI field and user data
// of a framed telegram to the meaning of its records and their JSON and table forms, so that every
// header layout and record is reached without the fuzzer having to find a matching length and
// checksum first. The records must lie in order inside the user data, and the numbers they get
// must rise.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mbus/telegram.h"
#include "meaning/frame_explanation.h"
#include "meaning/reply_json.h"
#include "meaning/reply_meaning.h"
#include "meaning/reply_table.h"

namespace {

void checkRecords(const meaning::Reply& reply) {
    const std::size_t size = reply.userData.size();
    std::size_t position = reply.recordsStart;
    std::int64_t lastId = -1;
    for (const meaning::RecordMeaning& record : reply.records) {
        const mbus::RecordLayout& layout = record.layout;
        if (reply.layout == meaning::ReplyLayout::FixedData) continue;
        if (layout.dif < position || layout.dif >= size) __builtin_trap();
        if (layout.vif <= layout.dif) __builtin_trap();
        if (layout.vif > layout.vifeEnd || layout.vifeEnd > layout.textEnd ||
            layout.textEnd > layout.data || layout.data > layout.end) {
            __builtin_trap();
        }
        if (record.id) {
            if (static_cast<std::int64_t>(*record.id) <= lastId) __builtin_trap();
            lastId = *record.id;
        }
        position = layout.end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string explanation = meaning::explainFrame(bytes, size);
    if (size > 0 && (explanation.empty() || explanation.back() != '\n')) __builtin_trap();
    if (size == 0) return 0;

    mbus::Telegram telegram{};
    telegram.kind = mbus::LONG;
    telegram.controlInformation = bytes[0];
    telegram.dataSize = static_cast<std::uint32_t>(size - 1 < 252 ? size - 1 : 252);
    std::memcpy(telegram.data, bytes + 1, telegram.dataSize);
    const meaning::Reply reply = meaning::describeReply(telegram);
    if (!reply.decoded) {
        if (reply.problem.empty()) __builtin_trap();
        return 0;
    }
    checkRecords(reply);
    const std::vector<std::string> names(reply.records.size() / 2, "name");
    const std::string json = meaning::replyJson(reply, names);
    if (json.front() != '{' || json.substr(json.size() - 2) != "}\n") __builtin_trap();
    const std::string table = meaning::replyTable(reply, names);
    if (table.find('\x1B') != std::string::npos) __builtin_trap();
    return 0;
}
