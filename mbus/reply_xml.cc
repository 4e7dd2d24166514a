#include "mbus/reply_xml.h"

#include <cstdint>
#include <string_view>

#include "mbus/bounded_text.h"
#include "mbus/document_text.h"
#include "mbus/escaped_text.h"
#include "mbus/identification.h"
#include "mbus/record_text.h"
#include "mbus/record_text_writers.h"
#include "mbus/text_cursor.h"
#include "mbus/unit_text.h"
#include "mbus/value_codec.h"

namespace mbus {
namespace {

// Escaped texts are cut as if escaped into scratch texts of these sizes first: the variable
// document's, and the fixed and the error document's.
constexpr std::size_t kVariableScratchSize = 768;
constexpr std::size_t kFixedScratchSize = 256;
// The room made before each record (and before the identification and the closing tag, which are
// smaller). The largest element stays below it: its start tag with the longest number, the longest
// function line, and a unit and a value of 767 bytes each, the most that their cuts leave.
constexpr std::size_t kRecordReserve = 2048;
constexpr std::size_t kLargestRecordElement =
    34 + 54 + (14 + kVariableScratchSize - 1 + 8) + (15 + kVariableScratchSize - 1 + 9) + 18;
static_assert(kLargestRecordElement < kRecordReserve);
constexpr std::size_t kElementTextSize = 8192;
// The size of the identification and of one record's element with room to spare, for the first
// allocation of a document's string; most records take 120 to 200 bytes.
constexpr std::size_t kExpectedHeadSize = 1024;
constexpr std::size_t kExpectedRecordSize = 256;

thread_local char slaveInformation[kElementTextSize];
thread_local char recordElement[kElementTextSize];

// Identification numbers and BCD counters print the low 32 bits as a signed number.
int bcd32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(decodeBcd(bytes, 4)));
}

void putSlaveInformation(BoundedText& element, const VariableDataHeader& header) {
    element.put("    <SlaveInformation>\n        <Id>")
        .putNumber(bcd32(header.id))
        .put("</Id>\n        <Manufacturer>")
        .put(manufacturerText(header.manufacturer[0], header.manufacturer[1]))
        .put("</Manufacturer>\n        <Version>")
        .putNumber(header.version)
        .put("</Version>\n        <ProductName>");
    putEscaped(element, productName(&header), kVariableScratchSize);
    element.put("</ProductName>\n        <Medium>");
    putEscaped(element, mediumText(header.medium), kVariableScratchSize);
    element.put("</Medium>\n        <AccessNumber>")
        .putNumber(header.accessNumber)
        .put("</AccessNumber>\n        <Status>")
        .putHex(header.status)
        .put("</Status>\n        <Signature>")
        .putHex(header.signature[1])
        .putHex(header.signature[0])
        .put("</Signature>\n    </SlaveInformation>\n");
}

// Table units are copied as they are; the meter's own and the one with an ampersand are put
// together and escaped, cut as escaping `recordUnitText` into a scratch text would cut them.
void putUnit(TextCursor& out, const UnitPieces& unit) {
    if (unit.plain && unit.length() < kUnitTextSize) [[likely]] {
        out.put(unit.pieces[0]).put(unit.pieces[1]).put(unit.pieces[2]);
        return;
    }
    char raw[kUnitTextSize];
    BoundedText text(raw, sizeof raw);
    text.put(unit.pieces[0]).put(unit.pieces[1]).put(unit.pieces[2]);
    BoundedText escaped = out.bounded(kVariableScratchSize);
    putEscaped(escaped, std::string_view(raw, text.length()), kVariableScratchSize);
    out.take(escaped);
}

// Each text is written once, where it stands in the element, and escaped there. Writes nothing
// when `element` has less room than the largest element.
void putDataRecord(BoundedText& element, const DataRecord& record, int index) {
    if (element.room() < kLargestRecordElement) return;
    TextCursor out(element.end());
    out.put("    <DataRecord id=\"").putNumber(index).put("\">\n");
    if (record.dif == 0x0F) {
        out.put("        <Function>Manufacturer specific</Function>\n");
    } else if (record.dif == 0x1F) {
        out.put("        <Function>More records follow</Function>\n");
    } else {
        // Function texts and numeric values hold no markup characters, so only units and
        // variable-length texts need escaping.
        out.put("        <Function>").put(recordFunction(record.dif));
        out.put("</Function>\n        <Unit>");
        putUnit(out, recordUnitPieces(record));
        out.put("</Unit>\n");
    }
    out.put("        <Value>");
    BoundedText value = out.bounded(kValueTextSize);
    if ((record.dif & 0x0F) == 0x0D) {
        // Only variable-length values hold the meter's own text; they go through a scratch text.
        char raw[kValueTextSize];
        const std::size_t length = writeRecordValue(raw, sizeof raw, record);
        putEscaped(value, std::string_view(raw, length), kVariableScratchSize);
    } else {
        value.advance(writeRecordValue(value.end(), value.room() + 1, record));
    }
    out.take(value).put("</Value>\n    </DataRecord>\n");
    element.advance(static_cast<std::size_t>(out.position() - element.end()));
}

template <typename Document>
bool renderVariable(Document& document, const VariableDataBlock& block) {
    if (!document.start() || !document.reserve(kRecordReserve)) return false;
    BoundedText head = document.tail();
    head.put("<MBusData>\n");
    putSlaveInformation(head, block.header);
    document.commit(head);
    int index = 0;
    for (const DataRecord* record = block.records; record != nullptr; record = record->next) {
        if (!document.reserve(kRecordReserve)) return false;
        BoundedText element = document.tail();
        putDataRecord(element, *record, index++);
        document.commit(element);
    }
    if (!document.reserve(kRecordReserve)) return false;
    BoundedText end = document.tail();
    end.put("</MBusData>\n");
    document.commit(end);
    return true;
}

void putFixedRecord(BoundedText& xml, int index, std::string_view function, std::uint8_t unitCode,
                    int counter) {
    xml.put("    <DataRecord id=\"").putNumber(index).put("\">\n        <Function>");
    putEscaped(xml, function, kFixedScratchSize);
    xml.put("</Function>\n        <Unit>");
    putEscaped(xml, fixedUnitText(unitCode), kFixedScratchSize);
    xml.put("</Unit>\n        <Value>").putNumber(counter).put("</Value>\n    </DataRecord>\n");
}

template <typename Document>
bool renderFixed(Document& document, const FixedDataBlock& fixed) {
    if (!document.start() || !document.reserve(kRecordReserve)) return false;
    const bool integers = (fixed.status & 0x80) != 0;
    const int counter1 = integers ? decodeInteger(fixed.counter1, 4) : bcd32(fixed.counter1);
    const int counter2 = integers ? decodeInteger(fixed.counter2, 4) : bcd32(fixed.counter2);
    BoundedText xml = document.tail();
    xml.put("<MBusData>\n    <SlaveInformation>\n        <Id>")
        .putNumber(bcd32(fixed.id))
        .put("</Id>\n        <Medium>");
    putEscaped(xml, fixedMediumText(&fixed), kFixedScratchSize);
    xml.put("</Medium>\n        <AccessNumber>")
        .putNumber(fixed.accessNumber)
        .put("</AccessNumber>\n        <Status>")
        .putHex(fixed.status)
        .put("</Status>\n    </SlaveInformation>\n");
    const std::string_view function = fixedFunctionText(fixed.status);
    putFixedRecord(xml, 0, function, fixed.mediumUnit1 & 0x3F, counter1);
    putFixedRecord(xml, 1, function, fixed.mediumUnit2 & 0x3F, counter2);
    xml.put("</MBusData>\n");
    document.commit(xml);
    return true;
}

template <typename Document>
bool renderError(Document& document, std::int32_t errorCode) {
    if (!document.start() || !document.reserve(kRecordReserve)) return false;
    BoundedText xml = document.tail();
    xml.put("<MBusData>\n    <SlaveInformation>\n        <Error>");
    putEscaped(xml, applicationErrorText(errorCode), kFixedScratchSize);
    xml.put("</Error>\n    </SlaveInformation>\n</MBusData>\n");
    document.commit(xml);
    return true;
}

template <typename Document>
bool render(Document& document, const ReplyData& reply) {
    switch (reply.kind) {
        case VARIABLE:
            return renderVariable(document, reply.variable);
        case FIXED:
            return renderFixed(document, reply.fixed);
        case ERROR:
            return renderError(document, reply.errorCode);
        default:
            return false;
    }
}

// The string each thread renders into before it trades places with the caller's.
thread_local std::string spareDocument;

}  // namespace

XmlText renderReplyXml(const ReplyData* reply) {
    if (reply == nullptr) return nullptr;
    HeapDocument document;
    if (!render(document, *reply)) return nullptr;
    return document.take();
}

bool renderReplyXml(const ReplyData* reply, std::string& xml) {
    if (reply == nullptr) return false;
    // Room for the usual document in one allocation, when the string comes without any.
    const std::size_t records = reply->kind == VARIABLE ? reply->variable.recordCount : 2;
    StringDocument document(spareDocument, kExpectedHeadSize + kExpectedRecordSize * records);
    if (!render(document, *reply)) return false;
    document.finish();
    xml.swap(spareDocument);
    return true;
}

const char* slaveInformationXml(const VariableDataHeader* header) {
    BoundedText element(slaveInformation, sizeof slaveInformation);
    if (header != nullptr) putSlaveInformation(element, *header);
    return slaveInformation;
}

const char* dataRecordXml(const DataRecord* record, int index) {
    BoundedText element(recordElement, sizeof recordElement);
    if (record != nullptr) putDataRecord(element, *record, index);
    return recordElement;
}

void escapeXml(char* destination, const char* source, std::size_t size) {
    if (destination == nullptr || size == 0) return;
    BoundedText text(destination, size);
    putEscaped(text, source != nullptr ? source : "", size);
}

}  // namespace mbus
