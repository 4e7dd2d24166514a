#include "app/core/reading_check.h"

#include "xml/markup_doc.h"

namespace app {

ReadingCheck checkReading(const std::u16string& xmlText) {
    xml::MarkupDoc doc;
    doc.loadText(xmlText);
    if (!doc.seekElement(nullptr)) return {ReadingKind::NoElement, {}};
    const std::u16string firstElement = doc.tagName();
    // The first "MBusData" among the top-level elements, as `readMeterDocument` finds it.
    bool found = firstElement == u"MBusData";
    while (!found && doc.seekElement(nullptr)) found = doc.tagName() == u"MBusData";
    if (!found) return {ReadingKind::NotAReading, firstElement};
    // The decoder writes an application error as a "SlaveInformation" holding only "Error".
    if (doc.descend() && doc.seekElement(u"SlaveInformation") && doc.descend() &&
        doc.seekElement(u"Error")) {
        return {ReadingKind::MeterError, doc.elementText()};
    }
    return {ReadingKind::Reading, {}};
}

}  // namespace app
