#include "sim/meter_bus.h"

#include <algorithm>

#include "mbus/frame_bytes.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "sim/telegram_stamp.h"

namespace sim {
namespace {

using mbus::frame::kCiFixedData;
using mbus::frame::kCiVariableData;

using Bytes = std::vector<unsigned char>;

constexpr int kMaxPrimaryAddress = 250;
constexpr std::size_t kHeaderAt = 7;  // the data of a long frame begin after 68 L L 68 C A CI
constexpr unsigned char kIdle = 0xFF;

// Returns -1 for anything but a hexadecimal digit, which lets callers test both halves of a byte
// with one comparison against 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to eight hexadecimal digits as four bytes, least significant first, leading zeros added.
bool parseHexNumber(const std::string& text, unsigned char id[4]) {
    if (text.empty() || text.size() > 8) return false;
    // Padding to eight digits lets the loop take fixed pairs from the right: "1A2" becomes
    // 000001A2 and is stored as A2 01 00 00. On a bad digit some bytes of `id` may already be
    // written, so it must not be used after false.
    std::string padded = std::string(8 - text.size(), '0') + text;
    for (int i = 0; i < 4; ++i) {
        int high = hexValue(padded[6 - 2 * i]), low = hexValue(padded[7 - 2 * i]);
        if (high < 0 || low < 0) return false;
        id[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

// Packs three letters into 15 bits, five per letter with A as 1, and stores the low byte first.
// "ABC" gives 1 * 1024 + 2 * 32 + 3 = 1091, or 0x0443, stored as 43 04. Lower case counts as upper
// case.
bool parseManufacturer(const std::string& letters, unsigned char code[2]) {
    if (letters.size() != 3) return false;
    unsigned value = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return false;
        value = value << 5 | static_cast<unsigned>(c - 64);
    }
    code[0] = static_cast<unsigned char>(value & 0xFF);
    code[1] = static_cast<unsigned char>(value >> 8);
    return true;
}

bool addDescribedMeter(MeterBus& bus, const BusMeterDescription& description,
                       const MeterConfig& config, std::string& error) {
    const Sample* sample = findSample(description.sample);
    if (sample == nullptr) {
        error = "unknown sample \"" + description.sample + "\"";
        return false;
    }
    unsigned char id[4], manufacturer[2];
    bool haveId = !description.id.empty() ? parseHexNumber(description.id, id)
                                          : !sample->id.empty() && parseHexNumber(sample->id, id);
    bool haveManufacturer = !description.manufacturer.empty();
    if (haveManufacturer && !parseManufacturer(description.manufacturer, manufacturer)) {
        error = "the manufacturer must be three letters: " + description.manufacturer;
        return false;
    }
    MeterLink link;
    link.primaryAddress = description.primaryAddress;
    link.ignoresFcb = sample->ignoresFcb;
    link.baudRate = config.baudRate;
    link.baudConfirmMs = config.baudConfirmMs;
    Bytes reply = sample->reply;
    stampTelegram(reply, haveId ? id : nullptr, haveManufacturer ? manufacturer : nullptr,
                  description.primaryAddress);
    for (Bytes telegram : sample->moreTelegrams) {
        stampTelegram(telegram, haveId ? id : nullptr, haveManufacturer ? manufacturer : nullptr,
                      description.primaryAddress);
        link.moreTelegrams.push_back(std::move(telegram));
    }
    Identity identity = identityFromReply(reply);
    if (haveId) {
        std::copy(id, id + 4, identity.id);
        identity.idKnown = true;
    }
    bus.add(MeterProtocol(identity, std::move(reply), config.fault, std::move(link)));
    return true;
}

bool addSingleMeter(MeterBus& bus, const MeterConfig& config, std::string& error) {
    Bytes reply = config.reply;
    const Sample* sample = nullptr;
    if (reply.empty()) {
        std::string name = config.sample.empty() ? std::string(defaultSampleName()) : config.sample;
        sample = findSample(name);
        if (sample == nullptr) {
            error = "unknown sample \"" + name + "\"";
            return false;
        }
        reply = sample->reply;
    }
    Identity identity = identityFromReply(reply);
    std::string id = !config.id.empty() ? config.id : sample != nullptr ? sample->id : "";
    if (!id.empty()) {
        if (!parseMeterNumber(id, identity.id)) {
            error = "the identification number must be one to eight decimal digits: " + id;
            return false;
        }
        identity.idKnown = true;
    }
    MeterLink link;
    if (reply.size() >= kHeaderAt && reply[0] == 0x68) link.primaryAddress = reply[5];
    link.baudRate = config.baudRate;
    link.baudConfirmMs = config.baudConfirmMs;
    if (sample != nullptr) {
        link.moreTelegrams = sample->moreTelegrams;
        link.ignoresFcb = sample->ignoresFcb;
    }
    bus.add(MeterProtocol(identity, std::move(reply), config.fault, std::move(link)));
    return true;
}

}  // namespace

bool parseBusMeterDescription(std::string_view text, BusMeterDescription& description,
                              std::string& error) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        // At the last field `colon` is npos, and substr cuts the huge length down to the rest of
        // the text. Empty fields are kept, so "S:12AB::ABC" yields four fields and leaves the
        // primary address at 0.
        fields.emplace_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    BusMeterDescription parsed;
    if (fields.size() > 4) {
        error = "a meter is SAMPLE[:ID[:PRIMARY[:MANUFACTURER]]]: " + std::string(text);
        return false;
    }
    parsed.sample = fields[0];
    if (findSample(parsed.sample) == nullptr) {
        error = "unknown sample \"" + parsed.sample + "\"";
        return false;
    }
    // Used only to check the fields; the text itself goes into the description.
    unsigned char id[4], code[2];
    if (fields.size() > 1 && !fields[1].empty()) {
        if (!parseHexNumber(fields[1], id)) {
            error = "a meter's number is one to eight hexadecimal digits: " + fields[1];
            return false;
        }
        parsed.id = fields[1];
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        const std::string& primary = fields[2];
        // The limit of three digits is checked before std::stoi runs, so the conversion cannot
        // overflow: "999" converts and is then refused as above 250, while "007" is accepted as 7.
        bool digits =
            primary.size() <= 3 && std::all_of(primary.begin(), primary.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(primary) > kMaxPrimaryAddress) {
            error = "a primary address is 0 to 250: " + primary;
            return false;
        }
        parsed.primaryAddress = std::stoi(primary);
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        if (!parseManufacturer(fields[3], code)) {
            error = "the manufacturer must be three letters: " + fields[3];
            return false;
        }
        parsed.manufacturer = fields[3];
    }
    // Assigned only here, so a failed parse leaves the caller's description as it was.
    description = parsed;
    return true;
}

bool parseBusMeterDescriptions(const std::vector<std::string>& texts,
                               std::vector<BusMeterDescription>& descriptions, std::string& error) {
    for (const std::string& text : texts) {
        BusMeterDescription description;
        // Descriptions read before the bad one stay in the caller's list, in contrast to
        // parseBusFile, which appends all or nothing.
        if (!parseBusMeterDescription(text, description, error)) return false;
        descriptions.push_back(description);
    }
    return true;
}

bool parseBusFile(std::string_view text, std::vector<BusMeterDescription>& descriptions,
                  std::string& error) {
    std::vector<BusMeterDescription> parsed;
    int lineNumber = 0;
    std::size_t start = 0;
    // The comparison includes the end, so a text that ends in a newline gets one more, empty line,
    // which is skipped. At the last line `start` becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so the number in an error matches what an editor
        // shows.
        ++lineNumber;
        // The comment goes before the trimming, so that the spaces in front of it are removed too
        // and a line holding only a comment counts as blank.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        // The cast is needed because std::isspace is undefined for negative char values. A
        // carriage return counts as space, so files with CR LF line ends work.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (line.empty()) continue;
        BusMeterDescription description;
        std::string why;
        if (!parseBusMeterDescription(line, description, why)) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        parsed.push_back(description);
    }
    if (parsed.empty()) {
        error = "no meters";
        return false;
    }
    descriptions.insert(descriptions.end(), parsed.begin(), parsed.end());
    return true;
}

void MeterBus::add(MeterProtocol meter) { meters_.push_back(std::move(meter)); }

std::vector<Transmission> MeterBus::receive(const unsigned char* bytes, std::size_t count,
                                            int lineBaudRate,
                                            MeterProtocol::Clock::time_point now) {
    std::vector<std::vector<Transmission>> answers;
    for (MeterProtocol& meter : meters_) {
        // At another rate the bytes are garbage to it: it hears no frame.
        if (lineBaudRate > 0 && meter.baudRate(now) != lineBaudRate) continue;
        std::vector<Transmission> answer = meter.receive(bytes, count, now);
        if (!answer.empty()) answers.push_back(std::move(answer));
    }
    if (answers.empty()) return {};
    if (answers.size() == 1) return answers.front();
    Transmission wire;
    for (const std::vector<Transmission>& answer : answers) {
        Bytes stream;
        for (const Transmission& piece : answer) {
            stream.insert(stream.end(), piece.bytes.begin(), piece.bytes.end());
            wire.hangUpAfter = wire.hangUpAfter || piece.hangUpAfter;
        }
        if (stream.size() > wire.bytes.size()) wire.bytes.resize(stream.size(), kIdle);
        for (std::size_t i = 0; i < stream.size(); ++i) wire.bytes[i] &= stream[i];
    }
    if (wire.bytes.empty() && !wire.hangUpAfter) return {};
    return {wire};
}

int MeterBus::dataRequests() const {
    int total = 0;
    for (const MeterProtocol& meter : meters_) total += meter.dataRequests();
    return total;
}

int MeterBus::framesReceived() const {
    int most = 0;
    // The maximum and not the sum, which would count a frame once per meter; 0 for an empty bus.
    for (const MeterProtocol& meter : meters_) most = std::max(most, meter.framesReceived());
    return most;
}

std::string MeterBus::listing() {
    std::string text;
    const auto now = MeterProtocol::Clock::now();
    for (MeterProtocol& meter : meters_) text += meter.describe(now) + "\n";
    return text;
}

std::vector<std::string> MeterBus::takeNotes() {
    std::vector<std::string> notes;
    for (MeterProtocol& meter : meters_) {
        std::vector<std::string> own = meter.takeNotes();
        notes.insert(notes.end(), own.begin(), own.end());
    }
    return notes;
}

bool buildMeterBus(const MeterConfig& config, MeterBus& bus, std::string& error) {
    if (config.busMeters.empty()) return addSingleMeter(bus, config, error);
    for (const BusMeterDescription& description : config.busMeters)
        if (!addDescribedMeter(bus, description, config, error)) return false;
    return true;
}

}  // namespace sim
