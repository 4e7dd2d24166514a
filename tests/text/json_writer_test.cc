/*
 * Compares JSON text from the string escaper and the chained writer with literal expected output.
 * One test runs a table of single strings, the other builds one nested document.
 */
#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(JsonWriterTest, StringsAreEscapedAndAlwaysValidUtf8) {
    // Each byte of a broken sequence gets its own U+FFFD (EF BF BD): the two bytes left of a cut
    // character give two, a surrogate's three give three. DEL and the C1 controls here are
    // escaped, while U+00A0 passes unchanged.
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\x01\x1f", "\"\\n\\r\\t\\u0001\\u001f\""},
        {"\x7f\xC2\x80\xC2\x9b\xC2\xA0", "\"\\u007f\\u0080\\u009b\xC2\xA0\""},
        {"1e-1 \xC2\xB0"
         "C",
         "\"1e-1 \xC2\xB0"
         "C\""},
        {"\xE6\xB0\xB4", "\"\xE6\xB0\xB4\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"bad\xB0", "\"bad\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"cut\xE6\xB0", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::jsonString(c.text), c.json) << c.text;
}

TEST(JsonWriterTest, CommasAndNesting) {
    text::JsonWriter json;
    json.beginObject()
        .key("a")
        .beginArray()
        .integer(1)
        .number(0.1)
        .number(1.0 / 0.0)
        .null()
        .endArray()
        .key("b")
        .beginObject()
        .endObject()
        .key("c")
        .number(std::optional<double>())
        .key("d")
        .integerOrNull(7)
        .endObject();
    // Infinity and an empty optional both become null, as JSON has no number for either.
    EXPECT_EQ(json.text(), R"({"a":[1,0.1,null,null],"b":{},"c":null,"d":7})");
}

}  // namespace
