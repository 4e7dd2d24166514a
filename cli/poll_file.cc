#include "cli/poll_file.h"

#include <algorithm>
#include <string>

namespace cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kPollKeys[] = {"every",      "count",         "db",
                                          "log-format", "drain-timeout", "rescan"};
constexpr std::string_view kMqttKeys[] = {"url", "password", "ca", "ha-discovery"};
constexpr std::string_view kLineKeys[] = {"port", "baud", "parity", "ids", "addresses", "bus"};
constexpr std::string_view kModbusKeys[] = {"listen", "map", "word-order"};
constexpr std::string_view kMeterKeys[] = {"id", "address", "line", "modbus_unit"};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

namespace {

// "line1" to "line99", without leading zeros.
bool isLineSection(std::string_view name) {
    if (!name.starts_with("line")) return false;
    const std::string_view digits = name.substr(4);
    if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return std::stoi(std::string(digits)) <= kMaxPollFileLines;
}

// The keys a section may hold; empty for a section the poll does not know.
std::vector<std::string_view> keysOf(std::string_view section) {
    if (section == "poll") return {std::begin(kPollKeys), std::end(kPollKeys)};
    if (section == "mqtt") return {std::begin(kMqttKeys), std::end(kMqttKeys)};
    if (section == "modbus") return {std::begin(kModbusKeys), std::end(kModbusKeys)};
    if (section == "meter") return {std::begin(kMeterKeys), std::end(kMeterKeys)};
    if (isLineSection(section)) return {std::begin(kLineKeys), std::end(kLineKeys)};
    return {};
}

std::string at(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

bool readPollFile(std::string_view text, std::vector<PollFileSection>& sections,
                  std::string& problem) {
    sections.clear();
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> keys;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view content = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (content.empty() || content.front() == ';' || content.front() == '#') continue;
        if (content.front() == '[') {
            const std::size_t close = content.find(']');
            const std::string_view rest =
                close == std::string_view::npos ? "" : trim(content.substr(close + 1));
            if (close == std::string_view::npos ||
                (!rest.empty() && rest.front() != ';' && rest.front() != '#')) {
                problem = at(number) + "not a [section] line: " + std::string(content);
                return false;
            }
            const std::string name = asciiLowerCase(trim(content.substr(1, close - 1)));
            keys = keysOf(name);
            if (keys.empty()) {
                problem = at(number) + "unknown section [" + name +
                          "] (a poll file has [poll], [mqtt], [modbus], [meter] and [line1] to " +
                          "[line" + std::to_string(kMaxPollFileLines) + "])";
                return false;
            }
            for (const PollFileSection& section : sections) {
                // Each [meter] section is one meter.
                if (section.name != name || name == "meter") continue;
                problem = at(number) + "[" + name + "] is given twice (first on line " +
                          std::to_string(section.line) + ")";
                return false;
            }
            sections.push_back({name, number, {}});
            continue;
        }
        const std::size_t equals = content.find('=');
        const std::string key =
            equals == std::string_view::npos ? "" : asciiLowerCase(trim(content.substr(0, equals)));
        if (key.empty()) {
            problem =
                at(number) + "neither a [section] nor a key=value setting: " + std::string(content);
            return false;
        }
        if (sections.empty()) {
            problem = at(number) + key + "= stands before any [section]";
            return false;
        }
        PollFileSection& section = sections.back();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            problem = at(number) + "unknown key " + key + "= in [" + section.name + "]";
            return false;
        }
        for (const PollFileSetting& setting : section.settings) {
            if (setting.key != key) continue;
            problem = at(number) + key + "= is given twice in [" + section.name +
                      "] (first on line " + std::to_string(setting.line) + ")";
            return false;
        }
        std::string_view value = trim(content.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        section.settings.push_back({key, std::string(value), number});
    }
    return true;
}

}  // namespace cli
