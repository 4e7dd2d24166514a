/*
 * Writes a reply as aligned text for a terminal, and a record's meaning as the eight texts that
 * the table shares with CSV output. `replyTable` puts the identification first, then collects the
 * column titles and all record rows before it writes any, because the widths depend on every row.
 * `recordCells` sets id and name before the texts of `meaningTexts`. The functions agree by array
 * position alone, so a changed order must be carried through the titles, the cells and
 * `kMeaningCsvColumns` together.
 */
#include "meaning/reply_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "meaning/decimal.h"
#include "text/utf8_text.h"

namespace meaning {
namespace {

// `digits` is a minimum filled up with zeros: the value 6 with 2 digits gives "0x06".
std::string hexNumber(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string valueText(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Number:
            return decimalText(value.number);
        case Value::Kind::Text:
            return text::printableUtf8(value.text);
        case Value::Kind::Null:
            break;
    }
    return {};
}

}  // namespace

RecordCells recordCells(const RecordMeaning& record, const std::vector<std::string>& names) {
    RecordCells row;
    if (record.id) {
        row[0] = std::to_string(*record.id);
        // A name is found through the id, so a record without one has no name either; an id beyond
        // `names` leaves the cell empty.
        if (*record.id < names.size()) row[1] = text::printableUtf8(names[*record.id]);
    }
    MeaningTexts texts = meaningTexts(record);
    // The eight texts fill cells 2 to 9, exactly the rest of the row.
    std::move(texts.begin(), texts.end(), row.begin() + 2);
    return row;
}

namespace {

// Values line up after 17 characters. A label must not be longer, since the unsigned subtraction
// would wrap around; "Primary address" has 15 and gets 2 spaces.
void addLine(std::string& out, std::string_view label, const std::string& value) {
    out += label;
    out.append(17 - label.size(), ' ');
    out += value + "\n";
}

std::string identificationLines(const Reply& reply) {
    const Identification& meter = reply.identification;
    std::string out;
    addLine(out, "Header",
            std::string(layoutName(reply.layout)) + " (CI " + hexNumber(reply.ci, 2) + ")");
    addLine(out, "Primary address", std::to_string(meter.primaryAddress));
    if (meter.id) addLine(out, "Id", *meter.id);
    if (meter.manufacturer) addLine(out, "Manufacturer", *meter.manufacturer);
    if (!meter.product.empty()) addLine(out, "Product", meter.product);
    if (meter.version) addLine(out, "Version", std::to_string(*meter.version));
    // The two tables differ for the same code: 4 is "heat" in a fixed structure and "heat_outlet"
    // otherwise.
    if (meter.medium) {
        addLine(out, "Medium",
                std::string(reply.layout == ReplyLayout::FixedData ? fixedMediumName(*meter.medium)
                                                                   : mediumName(*meter.medium)));
    }
    if (meter.accessNumber) addLine(out, "Access number", std::to_string(*meter.accessNumber));
    if (meter.status) {
        const std::string flags = joinedNames(statusFlags(*meter.status, reply.layout));
        addLine(out, "Status",
                hexNumber(*meter.status, 2) + (flags.empty() ? "" : " (" + flags + ")"));
    }
    if (meter.signature) addLine(out, "Signature", hexNumber(*meter.signature, 4));
    if (reply.applicationError) {
        addLine(out, "Error",
                std::to_string(*reply.applicationError) + " (" +
                    std::string(applicationErrorName(*reply.applicationError)) + ")");
    }
    if (reply.moreRecordsFollow) addLine(out, "More records", "follow in the next telegram");
    return out;
}

}  // namespace

const char* const kMeaningCsvColumns =
    "meaning_function,meaning_storage,meaning_tariff,meaning_subunit,meaning_quantity,"
    "meaning_value,meaning_unit,meaning_modifiers";

MeaningTexts meaningTexts(const RecordMeaning& record) {
    MeaningTexts texts;
    // Without a placement these four texts stay empty, as zeros would read as real storage, tariff
    // and subunit numbers.
    if (record.hasPlacement) {
        texts[0] = record.function;
        texts[1] = std::to_string(record.placement.storage);
        texts[2] = std::to_string(record.placement.tariff);
        texts[3] = std::to_string(record.placement.subunit);
    }
    texts[4] = record.quantity;
    texts[5] = valueText(record.value);
    if (record.unit) texts[6] = text::printableUtf8(*record.unit);
    texts[7] = joinedNames(record.modifiers);
    return texts;
}

std::string replyTable(const Reply& reply, const std::vector<std::string>& names) {
    std::string out = identificationLines(reply);
    if (reply.records.empty()) return out;
    std::vector<RecordCells> rows = {{"ID", "Name", "Function", "Storage", "Tariff", "Subunit",
                                      "Quantity", "Value", "Unit", "Modifiers"}};
    for (const RecordMeaning& record : reply.records) rows.push_back(recordCells(record, names));
    std::array<std::size_t, kRecordColumns> widths{};
    for (const RecordCells& row : rows) {
        for (std::size_t column = 0; column < kRecordColumns; ++column) {
            // Measured as shown and not in bytes, since a UTF-8 character can take several bytes.
            widths[column] = std::max(widths[column], text::printableWidth(row[column]));
        }
    }
    out += "\n";
    for (const RecordCells& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < kRecordColumns; ++column) {
            line += row[column];
            if (column + 1 < kRecordColumns) {
                // Two spaces part the columns: a text 3 wide in a column 5 wide is followed by 4.
                line.append(widths[column] + 2 - text::printableWidth(row[column]), ' ');
            }
        }
        // Drops the padding that empty last cells leave. For a line of spaces only, the search
        // gives `npos`, and adding 1 makes it 0, so the whole line goes.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

}  // namespace meaning
