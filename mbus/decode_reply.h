#pragma once

#include <string>

#include "mbus/decoder_error.h"
#include "mbus/identification.h"
#include "mbus/record_text.h"
#include "mbus/reply_data.h"
#include "mbus/reply_xml.h"
#include "mbus/telegram.h"

namespace mbus {

/// Zero-filled Telegram and ReplyData, parseTelegram, parseReplyData, renderReplyXml (into `xml`),
/// freeDataRecords. Decodes the bytes of one reply into its XML document. True when XML text came
/// out (`xml` replaced), false otherwise (`xml` untouched; `decoderErrorText` then holds the latest
/// rejection). A telegram that failed only its verification (check sum, stop byte, control code)
/// is decoded all the same: callers that need a valid frame check it first.
bool decodeReplyXml(const unsigned char* bytes, int length, std::string& xml);

/// The number of "DataRecord" elements in the document that `decodeReplyXml` makes of the same
/// bytes, told without making it: the records of a variable data structure, the two counters of
/// a fixed one, none for an application error and for bytes that give no document.
std::size_t documentRecordCount(const unsigned char* bytes, std::size_t length);

}  // namespace mbus
