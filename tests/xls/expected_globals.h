#pragma once

#include "tests/xls/bytes.h"

/// The workbook-globals records every workbook carries, as a spreadsheet program expects them.
namespace xls::testing::expected {

inline const Bytes kGlobalsBof = record(0x0809, "00 06 05 00 a0 19 cd 07 c9 c0 00 00 06 03 00 00");
inline const Bytes kWindow1 =
    record(0x003D, "78 00 78 00 1f 3b 54 24 38 00 00 00 00 00 01 00 58 02");
inline const Bytes kFont =
    record(0x0031, "c8 00 00 00 ff 7f 90 01 00 00 00 00 00 00 05 01 41 00 72 00 69 00 61 00 6c 00");
inline const Bytes kXf =
    record(0x00E0, "00 00 00 00 f5 ff 20 00 00 00 00 00 00 00 00 00 00 00 c0 20");
inline const Bytes kStyle = record(0x0293, "00 80 00 ff");
inline const Bytes kEof = record(0x000A, "");

inline Bytes repeated(const Bytes& bytes, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

/// BOF to STYLE: the part of the globals that does not depend on the sheets or texts.
inline Bytes globalsBeforeSheets() {
    return concat({kGlobalsBof, kWindow1, kFont, repeated(kXf, 21), repeated(kStyle, 6)});
}

}  // namespace xls::testing::expected
