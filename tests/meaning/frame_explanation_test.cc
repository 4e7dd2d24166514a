// The frame byte by byte, as the commissioning view shows it.
#include "meaning/frame_explanation.h"

#include <gtest/gtest.h>

#include "tests/meaning/record_summary.h"

namespace meaning {
namespace {

using mbus::test::Bytes;

// Turns the hexadecimal text into bytes and returns the explanation of exactly those bytes, cut or
// malformed frames included. A text that does not read marks the test as failed but does not stop
// it, so the comparison after it still runs.
std::string explain(const char* hex) {
    // The buffer needs a name because the next line hands on only its address and length.
    const Bytes bytes = test::hexBytes(hex);
    return explainFrame(bytes.data(), bytes.size());
}

// The L field 0x31 counts 49 bytes, offsets 4 to 52, which puts the checksum at 53 and the stop at
// 54. The low byte of the sum over those 49 bytes is 0x4A, so the 0x00 sent is reported as wrong
// while the records are still explained. Numbers arrive least significant byte first: FD 08 is
// 0x08FD, 2301, and at 10^-1 V gives 230.1 V. The manufacturer data after the idle filler 0x2F
// have no record number, as with a filler between records in the tests of whole replies.
TEST(FrameExplanation, EveryPartOfARecord) {
    // A tariff in a DIFE, an extension table with a combinable VIFE, a plain-text unit, a text of
    // variable length, an idle filler and manufacturer data; the checksum is wrong.
    EXPECT_EQ(
        explain("68 31 31 68 08 01 72 78 56 34 12 2D 2C 08 04 2A 00 00 00 84 10 06 39 30 00 00 "
                "02 FD C8 22 FD 08 02 7C 03 68 57 6B 39 30 0D FD 11 05 72 65 74 65 6D 2F 0F 01 AB "
                "00 16"),
        "    0  68                       start of a long frame\n"
        "    1  31                       L field: 49 bytes from C to the end of the user data\n"
        "    2  31                       L field repeated\n"
        "    3  68                       second start\n"
        "    4  08                       C field 0x08: RSP_UD, user data from the meter\n"
        "    5  01                       A field: primary address 1\n"
        "    6  72                       CI field 0x72: variable data with a 12-byte header\n"
        "    7  78 56 34 12              identification number 12345678\n"
        "   11  2D 2C                    manufacturer KAM (Kamstrup Multical 601)\n"
        "   13  08                       version 8\n"
        "   14  04                       medium 0x04: heat_outlet\n"
        "   15  2A                       access number 42\n"
        "   16  00                       status 0x00: no error\n"
        "   17  00 00                    signature 0x0000\n"
        "                                record 0: energy 12345000 Wh; instantaneous, storage 0, "
        "tariff 1, subunit 0\n"
        "   19  84                       DIF 0x84: 32-bit integer, instantaneous, storage number "
        "bit 0: 0; a DIFE follows\n"
        "   20  10                       DIFE 0x10: storage number bits 1-4: 0, tariff bits 0-1: "
        "1, subunit bit 0: 0\n"
        "   21  06                       VIF 0x06: energy, Wh \xC3\x97 10^3\n"
        "   22  39 30 00 00              data: 12345000 Wh\n"
        "                                record 1: voltage 230.1 V; instantaneous, storage 0, "
        "tariff 0, subunit 0; per_hour\n"
        "   26  02                       DIF 0x02: 16-bit integer, instantaneous, storage number "
        "bit 0: 0\n"
        "   27  FD                       VIF 0xFD: the extension table FD names the quantity in "
        "the next VIFE\n"
        "   28  C8                       VIFE 0xC8: voltage, V \xC3\x97 10^-1; another VIFE "
        "follows\n"
        "   29  22                       VIFE 0x22: per_hour\n"
        "   30  FD 08                    data: 230.1 V\n"
        "                                record 2: custom 12345 kWh; instantaneous, storage 0, "
        "tariff 0, subunit 0\n"
        "   32  02                       DIF 0x02: 16-bit integer, instantaneous, storage number "
        "bit 0: 0\n"
        "   33  7C                       VIF 0x7C: the unit is the plain text that follows\n"
        "   34  03                       length of the unit text: 3\n"
        "   35  68 57 6B                 unit text \"kWh\", sent last character first\n"
        "   38  39 30                    data: 12345 kWh\n"
        "                                record 3: customer meter; instantaneous, storage 0, "
        "tariff 0, subunit 0\n"
        "   40  0D                       DIF 0x0D: variable length, instantaneous, storage number "
        "bit 0: 0\n"
        "   41  FD                       VIF 0xFD: the extension table FD names the quantity in "
        "the next VIFE\n"
        "   42  11                       VIFE 0x11: customer\n"
        "   43  05                       LVAR 0x05: 5 characters of text\n"
        "   44  72 65 74 65 6D           data: meter\n"
        "   49  2F                       idle filler\n"
        "                                record not numbered in the XML document: "
        "manufacturer_specific 01 AB\n"
        "   50  0F                       DIF 0x0F: manufacturer-specific data to the end\n"
        "   51  01 AB                    data: 01 AB\n"
        "   53  00                       checksum 0x00: wrong, the bytes give 0x4A\n"
        "   54  16                       stop\n");
}

// The L field still promises 49 bytes, so the whole frame would have 55; the 24 given leave 31 to
// come. The cut falls inside the four data bytes of the energy record. Its two bytes 39 30 must
// not be taken for 12345: the record keeps its quantity and placement but has no value.
TEST(FrameExplanation, CutFrameSaysWhatIsMissing) {
    const std::string text =
        explain("68 31 31 68 08 01 72 78 56 34 12 2D 2C 08 04 2A 00 00 00 84 10 06 39 30");
    // Only the end of the text is compared, from the heading of the cut record on; the header
    // lines before it are those that the test of the full frame checks.
    const std::string tail =
        "                                record 0: energy, no value; instantaneous, storage 0, "
        "tariff 1, subunit 0; premature_end_of_record\n"
        "   19  84                       DIF 0x84: 32-bit integer, instantaneous, storage number "
        "bit 0: 0; a DIFE follows\n"
        "   20  10                       DIFE 0x10: storage number bits 1-4: 0, tariff bits 0-1: "
        "1, subunit bit 0: 0\n"
        "   21  06                       VIF 0x06: energy, Wh \xC3\x97 10^3\n"
        "   22  39 30                    data: 2 of 4 bytes\n"
        "                                the user data end within this record: premature end of "
        "record\n"
        "                                the frame ends here: 31 more bytes expected\n";
    // This must stop the test: with a shorter text the unsigned subtraction below would wrap round
    // to a huge position, and substr would throw instead of showing a plain failure.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Each case breaks off or goes wrong at another place, and the bytes must still all be shown.
// Bytes that start no frame are listed eight to a row. An L field of 2 leaves the rest unread,
// since C, A and CI alone take three bytes. Where the two L fields differ, 6 and 7, the first one
// counts: user data end at offset 9 and the checksum 0x8C at offset 10 is correct. C field 0x38 is
// 0x08 with bit 5 for access demand and bit 4 for data flow control.
TEST(FrameExplanation, AnyBytesAtAll) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"E5 E5",
         "    0  E5                       single character: an acknowledgement, no data\n"
         "    1  E5                       after the frame: 1 byte\n"},
        {"10 5B 01 5D 17",
         "    0  10                       start of a short frame\n"
         "    1  5B                       C field 0x5B: REQ_UD2, a master's request for user data\n"
         "    2  01                       A field: primary address 1\n"
         "    3  5D                       checksum 0x5D: wrong, the bytes give 0x5C\n"
         "    4  17                       0x17 where the stop 0x16 belongs\n"},
        {"A0 01 02 03 04 05 06 07 08 09",
         "    0  A0 01 02 03 04 05 06 07  no frame starts with 0xA0\n"
         "    8  08 09\n"},
        {"68 02 02 68 08 01 0B 16",
         "    0  68                       start of a long frame\n"
         "    1  02                       L field: 2 bytes from C to the end of the user data\n"
         "    2  02                       L field repeated\n"
         "    3  68                       second start\n"
         "                                an L field below 3 leaves no room for C, A and CI\n"
         "    4  08 01 0B 16              not read\n"},
        {"68 06 07 69 38 FD 51 01 02 03 8C 16 00",
         "    0  68                       start of a long frame\n"
         "    1  06                       L field: 6 bytes from C to the end of the user data\n"
         "    2  07                       L field repeated as 0x07: the two differ\n"
         "    3  69                       0x69 where the second start 0x68 belongs\n"
         "    4  38                       C field 0x38: RSP_UD, user data from the meter; access "
         "demand; data flow control (the meter is busy)\n"
         "    5  FD                       A field: primary address 253 (secondary addressing)\n"
         "    6  51                       CI field 0x51: no reply that this program reads\n"
         "    7  01 02 03                 not read: unknown control information 0x51\n"
         "   10  8C                       checksum 0x8C: correct\n"
         "   11  16                       stop\n"
         "   12  00                       after the frame: 1 byte\n"},
        {"68 04 04 68 08 01 70 08 81 16",
         "    0  68                       start of a long frame\n"
         "    1  04                       L field: 4 bytes from C to the end of the user data\n"
         "    2  04                       L field repeated\n"
         "    3  68                       second start\n"
         "    4  08                       C field 0x08: RSP_UD, user data from the meter\n"
         "    5  01                       A field: primary address 1\n"
         "    6  70                       CI field 0x70: application error\n"
         "    7  08                       application error 8: application_busy\n"
         "    8  81                       checksum 0x81: correct\n"
         "    9  16                       stop\n"},
    };
    // The input bytes serve as the label of a failed case, since the cases carry no names.
    for (const auto& c : cases) EXPECT_EQ(explain(c.bytes), c.text) << c.bytes;
    // Without bytes there is no offset to print, so the answer is a line of its own; the null
    // pointer goes with a length of zero.
    EXPECT_EQ(explainFrame(nullptr, 0), "no bytes\n");
}

// The low six bits of each unit byte are the unit code: 0x7E gives 62, which takes the unit of
// counter 1 and marks a historic value. The top two bits of both bytes form the medium: 3 from
// 0xE9 and 1 from 0x7E make 1 * 4 + 3 = 7, water. Status 0x00 means BCD counters, so 35 01 00 00
// is 135 and at 10^-3 gives 0.135 m³; read as binary it would be 309.
TEST(FrameExplanation, FixedDataStructure) {
    // The fixed data example of the M-Bus documentation.
    const std::string text =
        explain("68 13 13 68 08 05 73 78 56 34 12 0A 00 E9 7E 01 00 00 00 35 01 00 00 3C 16");
    // The comparison starts at the CI field, because the lines from there on are what the fixed
    // structure changes.
    const std::string tail =
        "    6  73                       CI field 0x73: fixed data structure\n"
        "    7  78 56 34 12              identification number 12345678\n"
        "   11  0A                       access number 10\n"
        "   12  00                       status 0x00: no error; BCD counters, actual values\n"
        "   13  E9                       unit of counter 1: volume, m\xC2\xB3 \xC3\x97 10^-3; "
        "medium bits 0-1 (medium water)\n"
        "   14  7E                       unit of counter 2: as counter 1, a historic value; medium "
        "bits 2-3 (medium water)\n"
        "   15  01 00 00 00              counter 1: volume 0.001 m\xC2\xB3\n"
        "   19  35 01 00 00              counter 2: volume 0.135 m\xC2\xB3\n"
        "   23  3C                       checksum 0x3C: correct\n"
        "   24  16                       stop\n";
    // Guards the subtraction in the next line, which is unsigned and has to stay at or above zero.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace meaning
