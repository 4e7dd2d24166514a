// Reads a meter by its identification number through the scan worker, the single-meter flow
// that the dialog and `duvaro-cli read` use.
#include <chrono>
#include <cstdio>

#include "app/core/meter_number.h"
#include "app/core/meter_reading.h"
#include "cli/meter_reader.h"
#include "mbus/identification.h"
#include "scan/ansi_text.h"
#include "scan/scan_worker.h"

namespace cli {
namespace {

/// The worker runs on the reader's own thread here, so its posts need no queue.
class PollScanOwner final : public scan::ScanOwner {
  public:
    scan::SerialPort& serialPort() override { return port_; }
    std::u16string& xmlText() override { return xmlText_; }
    void post(scan::ScanMessage message, int status) override {
        if (message == scan::SCAN_DONE) status_ = status;
        if (message == scan::SCAN_XML_READY) xmlReady_ = true;
    }

    scan::SerialPort port_;
    std::u16string xmlText_;
    int status_ = scan::STATUS_BAD_REPLY;
    bool xmlReady_ = false;
};

// The identification of a reply's document as a secondary address: the manufacturer's code
// from its three letters, the medium byte from its text.
app::MeterIdentity identityOfDocument(const std::u16string& xml) {
    app::MeterIdentification fields;
    app::PointList ignored;
    app::readMeterDocument(xml, fields, ignored);
    app::MeterIdentity identity;
    const std::string id = scan::utf16ToAnsi(fields.address);
    if (id.empty() || id.size() > 8) return identity;
    const std::string letters = scan::utf16ToAnsi(fields.manufacturer);
    int code = 0;
    for (char letter : letters) code = code * 32 + ((letter - 0x40) & 0x1F);
    int medium = 0;
    const std::string mediumText = scan::utf16ToAnsi(fields.medium);
    for (int byte = 0; byte < 256; ++byte) {
        if (mediumText == mbus::mediumText(static_cast<std::uint8_t>(byte))) {
            medium = byte;
            break;
        }
    }
    const int version = std::atoi(scan::utf16ToAnsi(fields.version).c_str());
    char address[17];
    std::snprintf(address, sizeof address, "%08d%02X%02X%02X%02X", std::atoi(id.c_str()),
                  code & 0xFF, (code >> 8) & 0xFF, version & 0xFF, medium & 0xFF);
    app::identityFromSecondaryAddress(address, identity);
    return identity;
}

app::ReadingOutcome outcomeOf(int status, const std::vector<app::RecordValue>& records,
                              const std::string& xml) {
    switch (status) {
        case scan::STATUS_SUCCESS:
            // An application error reply decodes to a document with only an "Error" element.
            return records.empty() && xml.find("<Error>") != std::string::npos
                       ? app::ReadingOutcome::MeterError
                       : app::ReadingOutcome::Ok;
        case scan::STATUS_PORT_FAILED:
            return app::ReadingOutcome::LineFailed;
        case scan::STATUS_TIMEOUT:
            return app::ReadingOutcome::NoAnswer;
        case scan::STATUS_ACK_ONLY:
            return app::ReadingOutcome::AckOnly;
        default:
            return app::ReadingOutcome::BadReply;
    }
}

class ScanMeterReader final : public MeterReader {
  public:
    explicit ScanMeterReader(const PollLine& line) {
        owner_.port_.portName = line.port;
        owner_.port_.baudRate = line.baudRate;
        owner_.port_.parity = static_cast<std::int16_t>(line.parity);
    }

    app::Reading read(const PollTarget& target) override {
        app::Reading reading;
        reading.time = std::chrono::system_clock::now();
        owner_.port_.meterId = scan::ansiToUtf16(target.selection);
        owner_.status_ = scan::STATUS_BAD_REPLY;
        owner_.xmlReady_ = false;
        {
            scan::ScanWorker worker(&owner_);
            worker.Run();
        }
        if (owner_.status_ == scan::STATUS_SUCCESS && owner_.xmlReady_) {
            const std::string xml = scan::utf16ToAnsi(owner_.xmlText_);
            reading.meter = identityOfDocument(owner_.xmlText_);
            reading.telegramCount = 1;
            reading.xmlDocuments = {xml};
            reading.records = app::recordsFromDocuments(reading.xmlDocuments);
        } else if (owner_.status_ != scan::STATUS_TIMEOUT) {
            // A failed line is opened afresh next time; a silent meter leaves it as it is.
            owner_.port_.close();
        }
        reading.outcome =
            outcomeOf(owner_.status_, reading.records,
                      reading.xmlDocuments.empty() ? std::string() : reading.xmlDocuments[0]);
        return reading;
    }

    bool search(BusSearch, std::vector<PollTarget>& found, std::string& error) override {
        found.clear();
        error = "searching the bus is not available on this line yet; name the meters with --id";
        return false;
    }

  private:
    PollScanOwner owner_;
};

}  // namespace

std::unique_ptr<MeterReader> makeMeterReader(const PollLine& line) {
    return std::make_unique<ScanMeterReader>(line);
}

}  // namespace cli
