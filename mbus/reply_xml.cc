#include "mbus/reply_xml.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mbus/bounded_text.h"
#include "mbus/identification.h"
#include "mbus/record_text.h"
#include "mbus/value_codec.h"

namespace mbus {
namespace {

constexpr std::size_t kInitialDocumentSize = 8192;
constexpr std::size_t kRecordReserve = 1024;

thread_local char slaveInformation[8192];
thread_local char recordElement[8192];

/// The heap text of a document, enlarged by doubling; every failure of the heap makes it fail.
class DocumentText {
  public:
    DocumentText() : text_(static_cast<char*>(std::malloc(kInitialDocumentSize))) {
        if (text_ != nullptr) {
            capacity_ = kInitialDocumentSize;
            text_.get()[0] = '\0';
        }
    }

    bool ok() const { return text_ != nullptr; }
    std::size_t room() const { return capacity_ - length_; }

    bool doubleSize() {
        if (!ok()) return false;
        char* larger = static_cast<char*>(std::realloc(text_.get(), 2 * capacity_));
        if (larger == nullptr) {
            text_.reset();
            return false;
        }
        static_cast<void>(text_.release());  // realloc has moved the text and freed the old block
        text_.reset(larger);
        capacity_ *= 2;
        return true;
    }

    /// Appends `length` bytes, doubling the text as often as needed so that nothing is cut.
    bool append(const char* piece, std::size_t length) {
        if (!ok()) return false;
        while (room() < length + 1) {
            if (!doubleSize()) return false;
        }
        std::memcpy(text_.get() + length_, piece, length);
        length_ += length;
        text_.get()[length_] = '\0';
        return true;
    }

    bool append(const char* piece) { return append(piece, std::strlen(piece)); }

    bool appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        if (length < 0) return false;
        return append(line,
                      static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
    }

    XmlText take() { return std::move(text_); }

  private:
    XmlText text_;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
};

// Identification numbers and BCD counters print the low 32 bits as a signed number.
int bcd32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(decodeBcd(bytes, 4)));
}

template <std::size_t N>
std::size_t copyEntity(char* destination, const char (&entity)[N]) {
    std::memcpy(destination, entity, N - 1);
    return N - 1;
}

// Writes the escaped `source` into `destination` of `size` bytes and returns its length. A
// character goes in only while the output is shorter than `size` - 6, the room for the longest
// entity and the terminating zero.
std::size_t escapeInto(char* destination, const char* source, std::size_t size) {
    if (destination == nullptr) return 0;
    std::size_t length = 0;
    if (source != nullptr && size > 6) {
        // The characters that end a run of plain copying: the terminating zero and those that
        // need an entity.
        static constexpr auto kStops = [] {
            std::array<bool, 256> table{};
            for (const unsigned char c : {'\0', '&', '<', '>', '"'}) table[c] = true;
            return table;
        }();
        const std::size_t limit = size - 6;
        const auto* c = reinterpret_cast<const unsigned char*>(source);
        while (length < limit) {
            if (!kStops[*c]) {
                destination[length++] = static_cast<char>(*c++);
                continue;
            }
            if (*c == '\0') break;
            switch (*c++) {
                case '&':
                    length += copyEntity(destination + length, "&amp;");
                    break;
                case '<':
                    length += copyEntity(destination + length, "&lt;");
                    break;
                case '>':
                    length += copyEntity(destination + length, "&gt;");
                    break;
                default:
                    length += copyEntity(destination + length, "&quot;");
                    break;
            }
        }
    }
    if (size > 0) destination[length] = '\0';
    return length;
}

// Escapes into the text in place, cut exactly as an escape into a scratch text of `scratchSize`
// bytes would cut it before being copied.
void putEscaped(BoundedText& text, const char* source, std::size_t scratchSize) {
    const std::size_t size = text.room() + 1 < scratchSize ? text.room() + 1 : scratchSize;
    text.advance(escapeInto(text.end(), source, size));
}

// Builds the identification element of a variable reply in its static text and returns its
// length.
std::size_t buildSlaveInformation(const VariableDataHeader* header) {
    BoundedText element(slaveInformation, sizeof slaveInformation);
    if (header == nullptr) return 0;
    constexpr std::size_t kScratchSize = 768;
    element.putLiteral("    <SlaveInformation>\n        <Id>")
        .putNumber(bcd32(header->id))
        .putLiteral("</Id>\n        <Manufacturer>")
        .put(manufacturerText(header->manufacturer[0], header->manufacturer[1]))
        .putLiteral("</Manufacturer>\n        <Version>")
        .putNumber(header->version)
        .putLiteral("</Version>\n        <ProductName>");
    putEscaped(element, productName(header), kScratchSize);
    element.putLiteral("</ProductName>\n        <Medium>");
    putEscaped(element, mediumText(header->medium), kScratchSize);
    element.putLiteral("</Medium>\n        <AccessNumber>")
        .putNumber(header->accessNumber)
        .putLiteral("</AccessNumber>\n        <Status>")
        .putHex(header->status)
        .putLiteral("</Status>\n        <Signature>")
        .putHex(header->signature[1])
        .putHex(header->signature[0])
        .putLiteral("</Signature>\n    </SlaveInformation>\n");
    return element.length();
}

// Builds the element of one record in its static text and returns its length.
std::size_t buildDataRecord(const DataRecord* record, int index) {
    BoundedText element(recordElement, sizeof recordElement);
    if (record == nullptr) return 0;
    constexpr std::size_t kScratchSize = 768;
    element.putLiteral("    <DataRecord id=\"").putNumber(index).putLiteral("\">\n");
    if (record->dif == 0x0F) {
        element.putLiteral("        <Function>Manufacturer specific</Function>\n");
    } else if (record->dif == 0x1F) {
        element.putLiteral("        <Function>More records follow</Function>\n");
    } else {
        // Function texts and numeric values hold no markup characters, so only units and
        // variable-length texts need escaping.
        element.putLiteral("        <Function>").put(recordFunctionText(record));
        element.putLiteral("</Function>\n        <Unit>");
        putEscaped(element, recordUnitText(record), kScratchSize);
        element.putLiteral("</Unit>\n");
    }
    element.putLiteral("        <Value>");
    if ((record->dif & 0x0F) == 0x0D) {
        putEscaped(element, recordValueText(record), kScratchSize);
    } else {
        element.put(recordValueText(record));
    }
    element.putLiteral("</Value>\n    </DataRecord>\n");
    return element.length();
}

XmlText renderVariable(const VariableDataBlock& block) {
    DocumentText document;
    if (!document.append("<MBusData>\n") ||
        !document.append(slaveInformation, buildSlaveInformation(&block.header))) {
        return nullptr;
    }
    int index = 0;
    for (const DataRecord* record = block.records; record != nullptr; record = record->next) {
        if (document.room() < kRecordReserve && !document.doubleSize()) return nullptr;
        const std::size_t length = buildDataRecord(record, index++);
        if (!document.append(recordElement, length)) return nullptr;
    }
    if (!document.append("</MBusData>\n")) return nullptr;
    return document.take();
}

XmlText renderFixed(const FixedDataBlock& fixed) {
    const bool integers = (fixed.status & 0x80) != 0;
    const int counter1 = integers ? decodeInteger(fixed.counter1, 4) : bcd32(fixed.counter1);
    const int counter2 = integers ? decodeInteger(fixed.counter2, 4) : bcd32(fixed.counter2);
    char medium[256];
    char function[256];
    char unit1[256];
    char unit2[256];
    escapeXml(medium, fixedMediumText(&fixed), sizeof medium);
    escapeXml(function, fixedFunctionText(fixed.status), sizeof function);
    escapeXml(unit1, fixedUnitText(fixed.mediumUnit1 & 0x3F), sizeof unit1);
    escapeXml(unit2, fixedUnitText(fixed.mediumUnit2 & 0x3F), sizeof unit2);
    DocumentText document;
    const bool written =
        document.append("<MBusData>\n    <SlaveInformation>\n") &&
        document.appendFormat("        <Id>%d</Id>\n", bcd32(fixed.id)) &&
        document.appendFormat("        <Medium>%s</Medium>\n", medium) &&
        document.appendFormat("        <AccessNumber>%d</AccessNumber>\n", fixed.accessNumber) &&
        document.appendFormat("        <Status>%.2X</Status>\n", fixed.status) &&
        document.append("    </SlaveInformation>\n    <DataRecord id=\"0\">\n") &&
        document.appendFormat("        <Function>%s</Function>\n", function) &&
        document.appendFormat("        <Unit>%s</Unit>\n", unit1) &&
        document.appendFormat("        <Value>%d</Value>\n", counter1) &&
        document.append("    </DataRecord>\n    <DataRecord id=\"1\">\n") &&
        document.appendFormat("        <Function>%s</Function>\n", function) &&
        document.appendFormat("        <Unit>%s</Unit>\n", unit2) &&
        document.appendFormat("        <Value>%d</Value>\n", counter2) &&
        document.append("    </DataRecord>\n</MBusData>\n");
    return written ? document.take() : nullptr;
}

XmlText renderError(std::int32_t errorCode) {
    char error[256];
    escapeXml(error, applicationErrorText(errorCode), sizeof error);
    DocumentText document;
    const bool written = document.append("<MBusData>\n    <SlaveInformation>\n") &&
                         document.appendFormat("        <Error>%s</Error>\n", error) &&
                         document.append("    </SlaveInformation>\n</MBusData>\n");
    return written ? document.take() : nullptr;
}

}  // namespace

XmlText renderReplyXml(const ReplyData* reply) {
    if (reply == nullptr) return nullptr;
    switch (reply->kind) {
        case VARIABLE:
            return renderVariable(reply->variable);
        case FIXED:
            return renderFixed(reply->fixed);
        case ERROR:
            return renderError(reply->errorCode);
        default:
            return nullptr;
    }
}

const char* slaveInformationXml(const VariableDataHeader* header) {
    buildSlaveInformation(header);
    return slaveInformation;
}

const char* dataRecordXml(const DataRecord* record, int index) {
    buildDataRecord(record, index);
    return recordElement;
}

void escapeXml(char* destination, const char* source, std::size_t size) {
    escapeInto(destination, source, size);
}

}  // namespace mbus
