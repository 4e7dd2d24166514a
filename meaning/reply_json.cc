/*
 * Writes a decoded Reply as one JSON document: the identification, an application error if there
 * is one, then the records. replyJson creates the JsonWriter and passes it by reference through
 * the helpers, which append to it, so the order of the calls is the order of the output and each
 * key must be followed by its value. What a meter did not supply is mostly written as null, so
 * that readers find the same members in each record.
 */
#include "meaning/reply_json.h"

#include "meaning/decimal.h"
#include "text/json_writer.h"

namespace meaning {
namespace {

// Only an absent text becomes null; one that is present but empty stays a string.
void writeOptional(text::JsonWriter& json, const std::optional<std::string>& text) {
    if (text) {
        json.string(*text);
    } else {
        json.null();
    }
}

// The bytes from `first` to `last` of the user data as hexadecimal text; null when there are
// none (a record cut within them shows those it has).
void writeBytes(text::JsonWriter& json, const std::vector<std::uint8_t>& data, std::size_t first,
                std::size_t last) {
    // With 10 bytes of data, a run from 8 to 14 is cut to bytes 8 and 9, while one from 12 to 14
    // ends up with `last` below `first` and gives null.
    if (last > data.size()) last = data.size();
    if (first >= last) {
        json.null();
        return;
    }
    json.string(hexText({data.data() + first, last - first}));
}

void writeIdentification(text::JsonWriter& json, const Reply& reply) {
    const Identification& meter = reply.identification;
    json.key("identification").beginObject();
    json.key("header").string(layoutName(reply.layout));
    json.key("primary_address").integer(meter.primaryAddress);
    json.key("id");
    writeOptional(json, meter.id);
    json.key("manufacturer");
    writeOptional(json, meter.manufacturer);
    json.key("product");
    // The product is a plain text and not an optional, so here emptiness stands for absence.
    if (meter.product.empty()) {
        json.null();
    } else {
        json.string(meter.product);
    }
    json.key("version").integerOrNull(meter.version);
    json.key("medium");
    if (!meter.medium) {
        json.null();
    } else {
        // Fixed data structures have their own table of media, so the same code can need another
        // name there; the bare code follows as medium_code.
        json.string(reply.layout == ReplyLayout::FixedData ? fixedMediumName(*meter.medium)
                                                           : mediumName(*meter.medium));
    }
    json.key("medium_code").integerOrNull(meter.medium);
    json.key("access_number").integerOrNull(meter.accessNumber);
    json.key("status").integerOrNull(meter.status);
    json.key("status_flags").beginArray();
    // Without a status byte the array is still written, but empty.
    if (meter.status) {
        for (std::string_view flag : statusFlags(*meter.status, reply.layout)) json.string(flag);
    }
    json.endArray();
    json.key("signature").integerOrNull(meter.signature);
    json.endObject();
}

void writeRecord(text::JsonWriter& json, const Reply& reply, const RecordMeaning& record,
                 const std::vector<std::string>& names) {
    json.beginObject();
    json.key("id");
    if (record.id) {
        json.integer(*record.id);
    } else {
        json.null();
    }
    json.key("name");
    // The record's id doubles as the index into `names`. A record without an id, or with one past
    // the end of the list, gets a null name.
    if (record.id && *record.id < names.size()) {
        json.string(names[*record.id]);
    } else {
        json.null();
    }
    // Adds its members to the object opened above, between the name and the raw bytes.
    writeMeaningMembers(json, record);
    const mbus::RecordLayout& layout = record.layout;
    json.key("dib");
    writeBytes(json, reply.userData, layout.dif, layout.vif);
    json.key("vib");
    // Runs up to textEnd and so includes a plain-text unit. In a variable-length record the LVAR
    // lies at textEnd, before the data, and appears in neither run.
    writeBytes(json, reply.userData, layout.vif, layout.textEnd);
    json.key("data");
    writeBytes(json, reply.userData, layout.data, layout.end);
    json.endObject();
}

}  // namespace

void writeValue(text::JsonWriter& json, const Value& value) {
    switch (value.kind) {
        case Value::Kind::Number:
            // The number goes out as decimal text and is not converted to floating point here.
            json.numberText(decimalText(value.number));
            return;
        case Value::Kind::Text:
            json.string(value.text);
            return;
        case Value::Kind::Null:
            break;
    }
    json.null();
}

// Opens and closes no object: the caller must have one open, which lets writeRecord put further
// members around these.
void writeMeaningMembers(text::JsonWriter& json, const RecordMeaning& record) {
    json.key("function");
    if (record.hasPlacement) {
        json.string(record.function);
        json.key("storage").integer(static_cast<std::int64_t>(record.placement.storage));
        json.key("tariff").integer(record.placement.tariff);
        json.key("subunit").integer(record.placement.subunit);
    } else {
        // Names the same four keys as the branch above, in the same order; a key added to one
        // belongs in the other.
        json.null().key("storage").null().key("tariff").null().key("subunit").null();
    }
    json.key("quantity").string(record.quantity);
    json.key("value");
    writeValue(json, record.value);
    json.key("unit");
    writeOptional(json, record.unit);
    json.key("modifiers").beginArray();
    for (std::string_view modifier : record.modifiers) json.string(modifier);
    json.endArray();
}

void writeMeaningObject(text::JsonWriter& json, const std::optional<RecordMeaning>& record) {
    if (!record) {
        json.null();
        return;
    }
    json.beginObject();
    writeMeaningMembers(json, *record);
    json.endObject();
}

std::string replyJson(const Reply& reply, const std::vector<std::string>& names) {
    text::JsonWriter json;
    json.beginObject();
    writeIdentification(json, reply);
    // Tests for presence and not for the value, so an error code of 0 is written too. Without an
    // error the member is left out altogether, not set to null.
    if (reply.applicationError) {
        json.key("application_error")
            .beginObject()
            .key("code")
            .integer(*reply.applicationError)
            .key("name")
            .string(applicationErrorName(*reply.applicationError))
            .endObject();
    }
    json.key("more_records_follow").boolean(reply.moreRecordsFollow);
    json.key("records").beginArray();
    for (const RecordMeaning& record : reply.records) writeRecord(json, reply, record, names);
    json.endArray();
    json.endObject();
    return json.text() + "\n";
}

}  // namespace meaning
