// Reads a meter by its identification number through the scan worker, the single-meter flow
// that the dialog and `duvaro-cli read` use.
#include <chrono>
#include <cstdio>

#include "app/core/meter_number.h"
#include "app/core/meter_reading.h"
#include "app/core/scan_request_builder.h"
#include "cli/meter_reader.h"
#include "mbus/identification.h"
#include "scan/scan_worker.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

/// The worker runs on the reader's own thread here, so its posts need no queue.
class PollScanOwner final : public scan::ScanOwner {
  public:
    void post(scan::ScanMessage message, scan::ScanResult result) override {
        if (message == scan::SCAN_DONE) done = std::move(result);
    }
    scan::ScanResult done;
};

// The identification of a reply's document as a secondary address: the manufacturer's code
// from its three letters, the medium byte from its text.
app::MeterIdentity identityOfDocument(const std::u16string& xml) {
    app::MeterIdentification fields;
    app::PointList ignored;
    app::readMeterDocument(xml, fields, ignored);
    app::MeterIdentity identity;
    const std::string id = text::utf16ToAnsi(fields.address);
    if (id.empty() || id.size() > 8) return identity;
    const std::string letters = text::utf16ToAnsi(fields.manufacturer);
    int code = 0;
    for (char letter : letters) code = code * 32 + ((letter - 0x40) & 0x1F);
    int medium = 0;
    const std::string mediumText = text::utf16ToAnsi(fields.medium);
    for (int byte = 0; byte < 256; ++byte) {
        if (mediumText == mbus::mediumText(static_cast<std::uint8_t>(byte))) {
            medium = byte;
            break;
        }
    }
    const int version = std::atoi(text::utf16ToAnsi(fields.version).c_str());
    char address[17];
    std::snprintf(address, sizeof address, "%08d%02X%02X%02X%02X", std::atoi(id.c_str()),
                  code & 0xFF, (code >> 8) & 0xFF, version & 0xFF, medium & 0xFF);
    app::identityFromSecondaryAddress(address, identity);
    return identity;
}

app::ReadingOutcome outcomeOf(scan::ScanStatus status, const std::vector<app::RecordValue>& records,
                              const std::string& xml) {
    switch (status) {
        case scan::ScanStatus::Success:
            // An application error reply decodes to a document with only an "Error" element.
            return records.empty() && xml.find("<Error>") != std::string::npos
                       ? app::ReadingOutcome::MeterError
                       : app::ReadingOutcome::Ok;
        case scan::ScanStatus::PortFailed:
            return app::ReadingOutcome::LineFailed;
        case scan::ScanStatus::Timeout:
            return app::ReadingOutcome::NoAnswer;
        case scan::ScanStatus::AckOnly:
            return app::ReadingOutcome::AckOnly;
        case scan::ScanStatus::BadReply:
        case scan::ScanStatus::FunctionCode:
            break;
    }
    return app::ReadingOutcome::BadReply;
}

class ScanMeterReader final : public MeterReader {
  public:
    explicit ScanMeterReader(const PollLine& line) {
        choice_.portName = line.port;
        choice_.settings.baudRate = line.baudRate;
        choice_.settings.parity = static_cast<line::Parity>(line.parity);
    }

    app::Reading read(const PollTarget& target, std::string& problem) override {
        problem.clear();
        app::Reading reading;
        reading.time = std::chrono::system_clock::now();
        choice_.meterId = text::ansiToUtf16(target.selection);
        PollScanOwner owner;
        {
            // Each reading's worker opens the line afresh and closes it when it goes.
            scan::ScanWorker worker(&owner, app::scanRequestFor(choice_));
            worker.Run();
        }
        if (owner.done.status == scan::ScanStatus::Success) {
            const std::string xml = text::utf16ToAnsi(owner.done.xmlText);
            reading.meter = identityOfDocument(owner.done.xmlText);
            reading.telegramCount = 1;
            reading.xmlDocuments = {xml};
            reading.records = app::recordsFromDocuments(reading.xmlDocuments);
        }
        reading.outcome =
            outcomeOf(owner.done.status, reading.records,
                      reading.xmlDocuments.empty() ? std::string() : reading.xmlDocuments[0]);
        return reading;
    }

    bool search(BusSearch, const std::function<bool()>&, std::vector<PollTarget>& found,
                std::string& error) override {
        found.clear();
        error = "searching the bus is not available on this line yet; name the meters with --id";
        return false;
    }

  private:
    app::ReadingChoice choice_;
};

}  // namespace

std::unique_ptr<MeterReader> makeMeterReader(const PollLine& line) {
    return std::make_unique<ScanMeterReader>(line);
}

}  // namespace cli
