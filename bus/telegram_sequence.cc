#include "bus/telegram_sequence.h"

#include <cstring>

#include "mbus/frame_bytes.h"
#include "mbus/reply_data.h"

namespace bus {
namespace {

using mbus::frame::kCiVariableData;

constexpr std::size_t kFrameHeader = 7;   // 68 L L 68 C A CI
constexpr std::size_t kFrameTrailer = 2;  // CS 16
constexpr std::size_t kAccessNumberAt = kFrameHeader + 8;

// Two telegrams are the same when their user data agree; the access number may count on
// between two sendings of the same telegram, so it is left out.
bool sameTelegram(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.size() < kFrameHeader + kFrameTrailer) return false;
    for (std::size_t i = kFrameHeader - 1; i + kFrameTrailer < a.size(); ++i) {
        if (i == kAccessNumberAt && a[kFrameHeader - 1] == kCiVariableData) continue;
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

bool moreRecordsFollow(const Bytes& frame) {
    mbus::Telegram telegram;
    std::memset(&telegram, 0, sizeof telegram);
    if (mbus::parseTelegram(&telegram, frame.data(), frame.size()) != 0) return false;
    mbus::ReplyData reply;
    std::memset(&reply, 0, sizeof reply);
    mbus::parseReplyData(&telegram, &reply);
    bool more = reply.kind == mbus::VARIABLE && reply.variable.moreRecordsFollow != 0;
    mbus::freeDataRecords(reply.variable.records);
    return more;
}

TelegramSequence::TelegramSequence(int maxTelegrams, bool firstFcb)
    : maxTelegrams_(maxTelegrams < 1 ? 1 : maxTelegrams), fcb_(firstFcb) {}

SequenceStep TelegramSequence::accept(const Bytes& frame) {
    for (const Bytes& earlier : telegrams_)
        if (sameTelegram(earlier, frame)) return SequenceStep::Repeated;
    telegrams_.push_back(frame);
    fcb_ = !fcb_;
    if (!moreRecordsFollow(frame)) return SequenceStep::Done;
    if (static_cast<int>(telegrams_.size()) >= maxTelegrams_) return SequenceStep::Limit;
    return SequenceStep::RequestNext;
}

}  // namespace bus
