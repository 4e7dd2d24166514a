/*
 * Builds one reading from the raw telegrams of a meter's reply. Each telegram is parsed for the
 * meter's identity and for an application error, then decoded to XML; the records are made from
 * all the documents together at the end. The raw telegrams are kept in the reading whatever the
 * outcome.
 */
#include "poll/telegram_reading.h"

#include "app/core/meter_reading.h"
#include "bus/secondary_address.h"
#include "mbus/decode_reply.h"
#include "mbus/frame_bytes.h"

namespace poll {
namespace {

using mbus::frame::kCiApplicationError;
using mbus::frame::kCiVariableData;

constexpr std::size_t kHeaderSize = 12;

}  // namespace

app::Reading readingFromTelegrams(const std::vector<std::vector<unsigned char>>& telegrams,
                                  std::chrono::system_clock::time_point time) {
    app::Reading reading;
    reading.time = time;
    reading.telegramCount = static_cast<int>(telegrams.size());
    reading.telegrams = telegrams;
    // No telegrams at all counts as a bad reply.
    reading.outcome = telegrams.empty() ? mbus::ReadOutcome::BadReply : mbus::ReadOutcome::Ok;
    for (const std::vector<unsigned char>& frame : telegrams) {
        mbus::Telegram telegram{};
        mbus::parseTelegram(&telegram, frame.data(), frame.size());
        // The size is checked before the address is read from the data. Once an address is set,
        // later telegrams leave it alone.
        if (reading.meter.secondaryAddress.empty() &&
            telegram.controlInformation == kCiVariableData && telegram.dataSize >= kHeaderSize) {
            app::identityFromSecondaryAddress(
                bus::formatSecondaryAddress(bus::addressFromWire(telegram.data)), reading.meter);
        }
        if (telegram.controlInformation == kCiApplicationError)
            reading.outcome = mbus::ReadOutcome::MeterError;
        std::string xml;
        if (!mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml)) {
            // One telegram that cannot be decoded drops the documents of those before it, so no
            // records come from part of a reply. This outcome also replaces an earlier
            // `MeterError`.
            reading.outcome = mbus::ReadOutcome::BadReply;
            reading.xmlDocuments.clear();
            break;
        }
        reading.xmlDocuments.push_back(std::move(xml));
    }
    reading.records = app::recordsFromDocuments(reading.xmlDocuments);
    return reading;
}

}  // namespace poll
