#pragma once

#include <string>
#include <string_view>

#include "scan/frame_buffer.h"

namespace app {

/// The program's user-interface texts by resource number: 101 the about menu item, 108 the
/// failed-export message, 126 the link target (the user guide "duvaro-guide.html", a file name
/// relative to the program's folder that the caller resolves), 127 to 131 the scan results,
/// 132 to 136 the result list headers, 137 and 138 the export file dialog. Texts holding "%d" or
/// "%s" are templates; the functions below fill them. An unknown id gives an empty text.
std::u16string loadString(int id);

/// The message that ends a scan with `status`: for PortFailed the port message with the COM
/// number `comIndex` + 1, for Timeout to AckOnly their texts; empty for Success and for values
/// outside the enum, which show no message.
std::u16string scanResultMessage(scan::ScanStatus status, int comIndex);

/// Text 108 with `path` in place of its "%s": the message for an export that could not be saved.
std::u16string exportFailedMessage(std::u16string_view path);

/// The message for a meter that answered with an application error: the error in Chinese and,
/// in brackets, the meter's own text as the reply's document gives it ("Application busy").
/// A text the decoder does not write reads as an unknown error.
std::u16string meterErrorMessage(std::u16string_view meterText);

}  // namespace app
