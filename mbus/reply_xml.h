#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "mbus/reply_data.h"

namespace mbus {

struct XmlTextDeleter {
    void operator()(char* text) const { std::free(text); }
};

/// A zero-terminated 8-bit XML document on the heap, owned by the holder.
using XmlText = std::unique_ptr<char, XmlTextDeleter>;

/// Writes a decoded reply as an "MBusData" document: identification and records for `VARIABLE`,
/// identification and both counters for `FIXED`, the error text for `ERROR`. Lines end in a single
/// line feed; there is no XML declaration. Null for kind 0, a null reply or an exhausted heap.
/// Table texts with a degree sign or an acute accent carry it as a UTF-8 pair; bytes of the
/// meter's texts pass through unchanged.
XmlText renderReplyXml(const ReplyData* reply);

/// The same document as `renderReplyXml`, put into `xml` in place of its text; false, with `xml`
/// untouched, where `renderReplyXml` gives null. The document is written into a string kept per
/// thread, which then trades places with `xml`: a caller that hands in the same string every time
/// gets each document without an allocation or a copy.
bool renderReplyXml(const ReplyData* reply, std::string& xml);

/// The "SlaveInformation" element of a variable reply in a static text (one per thread, valid
/// until the next call); the empty text for a null header.
const char* slaveInformationXml(const VariableDataHeader* header);

/// The "DataRecord" element of one record, numbered `index`, in a static text (one per thread,
/// valid until the next call); the empty text for a null record.
const char* dataRecordXml(const DataRecord* record, int index);

/// Writes `source` into `destination` of `size` bytes with &, <, > and the double quote replaced
/// by their entities. A character is written only while the output is shorter than `size` - 6, so
/// a long text is cut before a character that might not fit and a `size` of 6 or less gives the
/// empty text. A null destination does nothing; a null source gives the empty text.
void escapeXml(char* destination, const char* source, std::size_t size);

}  // namespace mbus
