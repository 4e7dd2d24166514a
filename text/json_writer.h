#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

/// Builds one JSON text. Commas and colons are placed by the writer; the caller only has to
/// open and close in the right order and give a `key` before each value inside an object.
class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    /// Strings are UTF-8; quotes, backslashes and control characters (C0, DEL and C1, so that
    /// a meter's text cannot drive a terminal the JSON is shown on) are escaped, and bytes that
    /// are not well-formed UTF-8 become U+FFFD, so the output is always valid JSON.
    JsonWriter& string(std::string_view text);
    JsonWriter& integer(std::int64_t number);
    JsonWriter& boolean(bool value);
    /// The shortest text that reads back as the same double; null for a non-finite one.
    JsonWriter& number(double number);
    JsonWriter& number(const std::optional<double>& number);
    JsonWriter& integerOrNull(const std::optional<int>& number);
    /// A number already written in JSON's form ("72.5", "-1e-30"), put in as it stands: the
    /// caller vouches for its form.
    JsonWriter& numberText(std::string_view number);
    JsonWriter& null();

    const std::string& text() const { return text_; }

  private:
    void beforeValue();

    std::string text_;
    /// One entry per open object or array: whether it already holds a member.
    std::vector<bool> hasMember_;
    bool afterKey_ = false;
};

/// `text` as a JSON string literal, quotes included (see `JsonWriter::string`).
std::string jsonString(std::string_view text);

}  // namespace text
