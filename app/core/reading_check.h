#pragma once

#include <string>

namespace app {

/// What a document is, as a command that expects a meter reading sees it.
enum class ReadingKind {
    Reading,      ///< a top-level "MBusData" element: a reading, with or without records
    MeterError,   ///< a reading whose "SlaveInformation" holds an "Error": the meter refused
    NoElement,    ///< not XML: no element at all
    NotAReading,  ///< XML, but without a top-level "MBusData" element
};

struct ReadingCheck {
    ReadingKind kind = ReadingKind::NoElement;
    /// MeterError: the meter's error text ("Application busy"). NotAReading: the name of the
    /// first top-level element. Empty otherwise.
    std::u16string detail;
};

/// Looks at a document the way `readMeterDocument` reads it, to tell a reading from
/// something else and a meter's refusal from its records.
ReadingCheck checkReading(const std::u16string& xmlText);

}  // namespace app
