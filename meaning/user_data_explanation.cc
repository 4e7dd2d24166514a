/*
 * Explains the user data of a reply piece by piece, tying each text to the bytes it describes.
 * `explainUserData` picks the header explanation by layout, then `explainRecords` walks the bytes
 * from `recordsStart` to the end. Values come from the `Reply`, while the DIF, VIF and their
 * extensions are read again from the telegram, so both arguments must belong to the same reply.
 * All lines pass through `DataLines`, which cuts them at the end of the user data and shifts them
 * to frame positions.
 */
#include "meaning/user_data_explanation.h"

#include <string>

#include "mbus/reply_data.h"
#include "meaning/data_information.h"
#include "meaning/decimal.h"
#include "meaning/value_information.h"

namespace meaning {
namespace {

// Set in a DIF, DIFE, VIF or VIFE when another byte of the same chain follows.
constexpr std::uint8_t kExtensionBit = 0x80;

std::string quantityText(const Quantity& quantity) {
    std::string text(quantity.name);
    if (!quantity.unit.empty()) text += ", " + std::string(quantity.unit);
    // The space after the second escape also ends it; a hexadecimal digit directly behind would be
    // taken into the escape.
    if (quantity.exponent != 0) text += " \xC3\x97 10^" + std::to_string(quantity.exponent);
    return text;
}

// Keeps an empty text apart from a missing value: the first shows as two quotes, the second as "no
// value".
std::string valueText(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Number:
            return decimalText(value.number);
        case Value::Kind::Text:
            return value.text.empty() ? "\"\"" : value.text;
        case Value::Kind::Null:
            break;
    }
    return "no value";
}

// Joins two byte names into one number by dropping the first two characters, the prefix, of the
// second. The whole value goes into the second call, so this relies on `byteName` showing only the
// low eight bits.
std::string hexWord(int value) {
    return byteName(static_cast<unsigned>(value >> 8)) +
           byteName(static_cast<unsigned>(value)).substr(2);
}

// Lines about the user data, by positions in them; a part beyond their end (of a record cut by
// it) shows no bytes of what follows in the frame.
class DataLines {
  public:
    DataLines(ExplanationLines& lines, std::size_t offset, std::size_t size)
        : lines_(lines), offset_(offset), size_(size) {}

    // Callers may pass a count that is too large to mean "up to the end". With 20 bytes of user
    // data, position 18 and count 4 give a line for 2 bytes.
    void add(std::size_t position, std::size_t count, const std::string& text) {
        // This test must come first: it keeps the subtraction below from wrapping around.
        if (position >= size_) return;
        if (count > size_ - position) count = size_ - position;
        lines_.add(offset_ + position, count, text);
    }
    void heading(const std::string& text) { lines_.heading(text); }
    std::size_t size() const { return size_; }

  private:
    ExplanationLines& lines_;
    std::size_t offset_;
    std::size_t size_;
};

// The header's fields one after the other.
class HeaderFields {
  public:
    explicit HeaderFields(DataLines& lines) : lines_(lines) {}
    // Each call starts where the one before ended, so fields must be added in the order they were
    // sent, with none left out. The position moves on even when the line itself is dropped.
    void add(std::size_t count, const std::string& text) {
        lines_.add(at_, count, text);
        at_ += count;
    }

  private:
    DataLines& lines_;
    std::size_t at_ = 0;
};

// Needs a layout that carries a status, as the optional is read without a test.
std::string statusText(const Reply& reply) {
    const int status = *reply.identification.status;
    std::string text = "status " + byteName(static_cast<unsigned>(status));
    const std::string flags = joinedNames(statusFlags(status, reply.layout));
    text += flags.empty() ? ": no error" : ": " + flags;
    // Only here do bits 6 and 7 describe the counters; `statusFlags` leaves them out for this
    // layout. Status 0xC0 gives "no error; binary counters, stored values".
    if (reply.layout == ReplyLayout::FixedData) {
        text += (status & 0x80) != 0 ? "; binary counters" : "; BCD counters";
        text += (status & 0x40) != 0 ? ", stored values" : ", actual values";
    }
    return text;
}

// The counts add up to the 12 bytes of the header. The optionals are read without a test because
// `describeReply` sets them all for both long layouts. Mode 2 needs no case of its own, as the
// values were already put in order there.
void explainLongHeader(HeaderFields& fields, const Reply& reply) {
    const Identification& meter = reply.identification;
    fields.add(4, "identification number " + *meter.id);
    std::string manufacturer = "manufacturer " + *meter.manufacturer;
    if (!meter.product.empty()) manufacturer += " (" + meter.product + ")";
    fields.add(2, manufacturer);
    fields.add(1, "version " + std::to_string(*meter.version));
    fields.add(1, "medium " + byteName(static_cast<unsigned>(*meter.medium)) + ": " +
                      std::string(mediumName(*meter.medium)));
    fields.add(1, "access number " + std::to_string(*meter.accessNumber));
    fields.add(1, statusText(reply));
    fields.add(2, "signature " + hexWord(*meter.signature));
}

// Covers the 4 bytes of the short header, whose three fields are the only ones that may be read
// here.
void explainShortHeader(HeaderFields& fields, const Reply& reply) {
    const Identification& meter = reply.identification;
    fields.add(1, "access number " + std::to_string(*meter.accessNumber));
    fields.add(1, statusText(reply));
    fields.add(2, "signature " + hexWord(*meter.signature));
}

// Ids count from 0 and counters from 1, so id 0 is shown as "counter 1".
std::string counterText(const RecordMeaning& record) {
    std::string text = "counter " + std::to_string(*record.id + 1) + ": " +
                       std::string(record.quantity) + " " + valueText(record.value);
    if (record.unit) text += " " + *record.unit;
    return text;
}

// The counts add up to 16 bytes: 4 and 1 and 1, two unit bytes, and two counters of 4.
void explainFixedData(HeaderFields& fields, const Reply& reply, const std::uint8_t* data) {
    const Identification& meter = reply.identification;
    fields.add(4, "identification number " + *meter.id);
    fields.add(1, "access number " + std::to_string(*meter.accessNumber));
    fields.add(1, statusText(reply));
    // Each unit byte has the unit in its low six bits and two bits of the medium above them. The
    // first holds medium bits 0-1 and the second 2-3, but both lines name the whole medium.
    for (int counter = 0; counter < 2; ++counter) {
        const std::uint8_t byte = data[6 + counter];
        // Code 62 refers back to counter 1, so it is taken this way for the second counter only.
        const bool historic = counter == 1 && (byte & 0x3F) == 62;
        const std::string unit = historic ? std::string("as counter 1, a historic value")
                                          : quantityText(fixedUnitQuantity(byte & 0x3F));
        fields.add(1, "unit of counter " + std::to_string(counter + 1) + ": " + unit +
                          "; medium bits " + std::to_string(2 * counter) + "-" +
                          std::to_string(2 * counter + 1) + " (medium " +
                          std::string(fixedMediumName(*meter.medium)) + ")");
    }
    fields.add(4, counterText(reply.records[0]));
    fields.add(4, counterText(reply.records[1]));
}

std::string difText(const mbus::DataRecord& record) {
    const std::uint8_t dif = record.dif;
    std::string text = "DIF " + byteName(dif) + ": ";
    // These two DIFs have texts of their own and must be tested before the general special
    // function below.
    if (dif == kDifManufacturerData) return text + "manufacturer-specific data to the end";
    if (dif == kDifMoreRecordsFollow) {
        return text +
               "manufacturer-specific data to the end; more records follow in the next "
               "telegram";
    }
    if (dataCoding(dif) == DataCoding::Special) return text + "a reserved special function";
    // Bit 6 is only the lowest bit of the storage number; the DIFEs supply the higher ones, so the
    // text names the bit and not the number.
    text += std::string(dataCodingText(dif)) + ", " + std::string(functionName(dif)) +
            ", storage number bit 0: " + std::to_string((dif >> 6) & 1);
    if ((dif & kExtensionBit) != 0) text += "; a DIFE follows";
    return text;
}

// Shows the part of each number that this DIFE carries, not the combined result. After DIF 0xC4
// with storage bit 0 set, a first DIFE 0x01 adds 1 in bits 1-4, which makes storage number 3.
std::string difeText(std::uint8_t dife, std::uint32_t index) {
    // Each DIFE adds four storage bits above the one in the DIF, so index 0 covers bits 1-4 and
    // index 1 bits 5-8.
    const std::uint32_t storageBit = 1 + 4 * index;
    std::string text = "DIFE " + byteName(dife) + ": storage number bits " +
                       std::to_string(storageBit) + "-" + std::to_string(storageBit + 3) + ": " +
                       std::to_string(dife & 0x0F) + ", tariff bits " + std::to_string(2 * index) +
                       "-" + std::to_string(2 * index + 1) + ": " +
                       std::to_string((dife >> 4) & 3) + ", subunit bit " + std::to_string(index) +
                       ": " + std::to_string((dife >> 6) & 1);
    if ((dife & kExtensionBit) != 0) text += "; another DIFE follows";
    return text;
}

std::string vifText(const mbus::DataRecord& record) {
    const std::uint8_t vif = record.vif;
    std::string text = "VIF " + byteName(vif) + ": ";
    // The codes listed here name no quantity themselves; only the others are looked up as primary
    // ones.
    switch (vif) {
        case 0xFD:
            return text + "the extension table FD names the quantity in the next VIFE";
        case 0xFB:
            return text + "the extension table FB names the quantity in the next VIFE";
        case 0x7C:
            return text + "the unit is the plain text that follows";
        case 0xFC:
            return text + "the unit is the plain text after the VIFEs";
        case 0x7F:
        case 0xFF:
            return text + "manufacturer-specific";
        default:
            break;
    }
    text += quantityText(primaryQuantity(vif));
    if ((vif & kExtensionBit) != 0) text += "; a VIFE follows";
    return text;
}

// What `parameter` means depends on the effect: a power of ten for a factor or an offset, a code
// for `durationUnit` for a duration. Effects without a case of their own show just the name.
std::string modifierText(std::uint8_t vife) {
    const Modifier modifier = combinableModifier(vife);
    switch (modifier.effect) {
        case Effect::Factor:
            return "factor 10^" + std::to_string(modifier.parameter) + ", applied to the value";
        case Effect::Offset:
            return "plus 10^" + std::to_string(modifier.parameter) +
                   " in the VIF's unit, applied to the value";
        case Effect::RecordError:
            return std::string(modifier.name) + ": the meter marks the value unusable";
        case Effect::Duration:
            return std::string(modifier.name) + ", in " +
                   std::string(durationUnit(modifier.parameter));
        case Effect::Manufacturer:
            return "manufacturer-specific VIFEs and data follow";
        default:
            return std::string(modifier.name);
    }
}

void explainVifes(DataLines& lines, const mbus::DataRecord& record,
                  const mbus::RecordLayout& layout) {
    // From a VIF 0x7F or 0xFF on, the VIFEs have no public meaning, so no table is asked for them.
    bool manufacturer = (record.vif & 0x7F) == 0x7F;
    for (std::uint32_t i = 0; i < record.vifeCount; ++i) {
        const std::uint8_t vife = record.vife[i];
        std::string text = "VIFE " + byteName(vife) + ": ";
        if (manufacturer) {
            text += "manufacturer-specific";
        } else if (i == 0 && (record.vif == 0xFD || record.vif == 0xFB)) {
            // After VIF 0xFD or 0xFB the first VIFE names the quantity; the ones behind it are
            // modifiers as usual.
            text += quantityText(record.vif == 0xFD ? extensionFdQuantity(vife)
                                                    : extensionFbQuantity(vife));
        } else {
            text += modifierText(vife);
            // A VIFE 0x7F or 0xFF still gets its own text, and the change applies from the next
            // VIFE on.
            manufacturer = (vife & 0x7F) == 0x7F;
        }
        if ((vife & kExtensionBit) != 0) text += "; another VIFE follows";
        lines.add(layout.vif + 1 + i, 1, text);
    }
}

// The tests go upwards, so each needs only its upper limit. The count is the distance from the
// start of the range: 0xC4 means 4 bytes of positive BCD, 0xE8 means 8 bytes of binary integer.
std::string lvarText(std::uint8_t lvar) {
    const std::string text = "LVAR " + byteName(lvar) + ": ";
    if (lvar <= 0xBF) return text + std::to_string(lvar) + " characters of text";
    if (lvar <= 0xCF) return text + std::to_string(lvar - 0xC0) + " bytes of positive BCD";
    if (lvar <= 0xDF) return text + std::to_string(lvar - 0xD0) + " bytes of negative BCD";
    if (lvar <= 0xEF) return text + std::to_string(lvar - 0xE0) + " bytes of binary integer";
    if (lvar <= 0xFA) return text + std::to_string(lvar - 0xF0) + " bytes of floating point";
    return text + "reserved; the record has no data and the byte is read again as a DIF";
}

std::string headingText(const RecordMeaning& meaning) {
    std::string text = meaning.id ? "record " + std::to_string(*meaning.id)
                                  : std::string("record not numbered in the XML document");
    text += ": " + std::string(meaning.quantity);
    // Without a value the unit is left out as well, since it would have nothing to measure.
    if (meaning.value.kind == Value::Kind::Null) {
        text += ", no value";
    } else {
        text += " " + valueText(meaning.value);
        if (meaning.unit) text += " " + *meaning.unit;
    }
    if (meaning.hasPlacement) {
        text += "; " + std::string(meaning.function) + ", storage " +
                std::to_string(meaning.placement.storage) + ", tariff " +
                std::to_string(meaning.placement.tariff) + ", subunit " +
                std::to_string(meaning.placement.subunit);
    }
    if (!meaning.modifiers.empty()) text += "; " + joinedNames(meaning.modifiers);
    return text;
}

void explainRecord(DataLines& lines, const Reply& reply, const RecordMeaning& meaning,
                   const mbus::Telegram& telegram) {
    mbus::DataRecord record{};
    const mbus::RecordLayout& layout = meaning.layout;
    // Reads the record again with the same plain text rule as `describeReply`, so that its DIFEs
    // and VIFEs match the positions in `layout`.
    mbus::readDataRecord(telegram, layout.dif, record, mbus::PlainTextVifs::Both);
    lines.heading(headingText(meaning));
    lines.add(layout.dif, 1, difText(record));
    for (std::uint32_t i = 0; i < record.difeCount; ++i) {
        lines.add(layout.dif + 1 + i, 1, difeText(record.dife[i], i));
    }
    // Special functions have no VIF, so for them the explanation goes straight from the DIF to the
    // data.
    if (dataCoding(record.dif) != DataCoding::Special) {
        lines.add(layout.vif, 1, vifText(record));
        explainVifes(lines, record, layout);
        // A unit text is present when there are bytes between the VIFEs and `textEnd`: one for the
        // length, then the characters. With `vifeEnd` 5 and `textEnd` 9, the length is at 5 and 3
        // characters are at 6 to 8.
        if (layout.textEnd > layout.vifeEnd) {
            const std::size_t length = layout.textEnd - layout.vifeEnd - 1;
            lines.add(layout.vifeEnd, 1, "length of the unit text: " + std::to_string(length));
            std::string text = "unit text \"" + meaning.unit.value_or("") + "\"";
            if (reply.layout != ReplyLayout::LongHeaderMsbFirst)
                text += ", sent last character first";
            // A length of 0 leaves only the line for the length byte.
            if (length > 0) lines.add(layout.vifeEnd + 1, length, text);
        }
        // A gap before the data is the LVAR byte. The position is tested here because the byte is
        // read directly from the telegram, where the cut made by `DataLines` does not apply.
        if (layout.data > layout.textEnd && layout.textEnd < lines.size()) {
            lines.add(layout.textEnd, 1, lvarText(telegram.data[layout.textEnd]));
        }
    }
    // A cut record shows how much of its data arrived instead of a value: data from 18 to 24 in 20
    // bytes give "2 of 6 bytes".
    if (layout.end > lines.size()) {
        // If the data would begin at or after the end, the count is 0 instead of wrapping around,
        // and `DataLines` drops the line.
        const std::size_t present = lines.size() > layout.data ? lines.size() - layout.data : 0;
        lines.add(layout.data, present,
                  "data: " + std::to_string(present) + " of " +
                      std::to_string(layout.end - layout.data) + " bytes");
        lines.heading("the user data end within this record: premature end of record");
        return;
    }
    std::string data = "data: " + valueText(meaning.value);
    if (meaning.unit && meaning.value.kind != Value::Kind::Null) data += " " + *meaning.unit;
    if (layout.end > layout.data) {
        lines.add(layout.data, layout.end - layout.data, data);
    } else {
        // There is no byte to attach a line to, so the remark is given as a heading.
        lines.heading("no data");
    }
}

// Walks bytes and records together. This relies on the records being in the order of their
// positions, as `describeReply` collects them, so that only the next one has to be compared.
void explainRecords(DataLines& lines, const Reply& reply, const mbus::Telegram& telegram) {
    std::size_t position = reply.recordsStart;
    std::size_t next = 0;
    while (position < lines.size()) {
        if (next < reply.records.size() && reply.records[next].layout.dif == position) {
            explainRecord(lines, reply, reply.records[next], telegram);
            // For a cut record this lies beyond the user data and ends the loop.
            position = reply.records[next].layout.end;
            ++next;
        } else {
            // Only an idle filler lies between the records of a reply.
            lines.add(position, 1, "idle filler");
            ++position;
        }
    }
}

}  // namespace

void explainUserData(ExplanationLines& frameLines, const Reply& reply,
                     const mbus::Telegram& telegram, std::size_t offset) {
    DataLines lines(frameLines, offset, reply.userData.size());
    const std::size_t size = lines.size();
    // Must come before the switch: in this case the header fields may have no value, and reading
    // them is not allowed.
    if (!reply.decoded) {
        lines.add(0, size, "not read: " + reply.problem);
        return;
    }
    HeaderFields fields(lines);
    switch (reply.layout) {
        case ReplyLayout::LongHeader:
        case ReplyLayout::LongHeaderMsbFirst:
            explainLongHeader(fields, reply);
            break;
        case ReplyLayout::ShortHeader:
            explainShortHeader(fields, reply);
            break;
        case ReplyLayout::NoHeader:
            break;
        case ReplyLayout::FixedData:
            explainFixedData(fields, reply, reply.userData.data());
            // The count is cut to the bytes left after the structure; with exactly 16 bytes the
            // line is dropped. The return keeps the two counters, already explained as fields,
            // away from `explainRecords`.
            lines.add(16, size, "not part of the fixed data structure");
            return;
        case ReplyLayout::ApplicationError:
            // Matches `describeReply`, which takes a missing code as 0. With no byte to point at,
            // only a heading can say so.
            if (size == 0) {
                lines.heading("no error code: it reads as 0, " +
                              std::string(applicationErrorName(0)));
                return;
            }
            lines.add(0, 1,
                      "application error " + std::to_string(*reply.applicationError) + ": " +
                          std::string(applicationErrorName(*reply.applicationError)));
            // Dropped when the code is the only byte.
            lines.add(1, size, "not read after the error code");
            return;
    }
    // Reached only by the layouts with records, whose explained header ends where `recordsStart`
    // points: at 12, 4 or 0.
    explainRecords(lines, reply, telegram);
}

}  // namespace meaning
