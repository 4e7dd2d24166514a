#include "app/core/meter_reading.h"

#include "text/ansi_text.h"
#include "xml/markup_doc.h"

namespace app {
namespace {

// Copies the identification elements that the "SlaveInformation" element carries; names are
// compared exactly, so "id" or "MEDIUM" are passed over like "ProductName" or "Error".
void readSlaveInformation(xml::MarkupDoc& doc, MeterIdentification& identification) {
    doc.descend();
    while (doc.seekElement(nullptr)) {
        const std::u16string tag = doc.tagName();
        if (tag == u"Id") {
            identification.address = doc.elementText();
        } else if (tag == u"Manufacturer") {
            identification.manufacturer = doc.elementText();
        } else if (tag == u"Version") {
            identification.version = doc.elementText();
        } else if (tag == u"Medium") {
            identification.medium = doc.elementText();
        }
    }
    doc.ascend();
}

}  // namespace

void readMeterDocument(const std::u16string& xmlText, MeterIdentification& identification,
                       PointList& points) {
    xml::MarkupDoc doc;
    // Loading nothing first drops any earlier document's storage; neither result is needed,
    // since a repaired document is read as it was repaired.
    doc.loadText(nullptr);
    doc.loadText(xmlText.c_str());
    if (!doc.seekElement(u"MBusData") || !doc.descend()) return;
    if (doc.seekElement(u"SlaveInformation")) readSlaveInformation(doc, identification);
    // A failed search leaves the position alone, so the records are sought after
    // "SlaveInformation" when it was found and from the first child otherwise.
    while (doc.seekElement(u"DataRecord")) {
        auto point = std::make_unique<DataPoint>();
        point->readRecord(doc);
        points.push_back(std::move(point));
    }
    doc.ascend();
}

void readTelegramDocuments(const std::vector<std::string>& documents,
                           MeterIdentification& identification, PointList& points) {
    const std::size_t start = points.size();
    for (std::size_t t = 0; t < documents.size(); ++t) {
        const std::size_t first = points.size();
        readMeterDocument(text::ansiToUtf16(documents[t]), identification, points);
        if (t + 1 == documents.size()) continue;
        for (std::size_t i = first; i < points.size();) {
            DataPoint& point = *points[i];
            if (point.function != u"More records follow") {
                ++i;
            } else if (point.value.empty()) {
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                point.function = u"Manufacturer specific";
                ++i;
            }
        }
    }
    for (std::size_t i = start; i < points.size(); ++i)
        points[i]->id = text::ansiToUtf16(std::to_string(i));
}

std::vector<RecordValue> recordsFromDocuments(const std::vector<std::string>& xmlDocuments) {
    std::vector<RecordValue> records;
    for (const std::string& document : xmlDocuments) {
        MeterIdentification ignored;
        PointList points;
        readMeterDocument(text::ansiToUtf16(document), ignored, points);
        for (const std::unique_ptr<DataPoint>& point : points) {
            RecordValue record;
            // Numbered on rather than taken from the document, whose numbers restart at 0 in
            // every telegram.
            record.recordId = static_cast<int>(records.size());
            record.name = text::utf16ToAnsi(point->name);
            record.value = text::utf16ToAnsi(point->value);
            record.unit = text::utf16ToAnsi(point->unit);
            record.function = text::utf16ToAnsi(point->function);
            records.push_back(std::move(record));
        }
    }
    return records;
}

}  // namespace app
