#include "sim/samples.h"

namespace sim {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// RSP_UD from primary address 1 in every sample.
constexpr unsigned char kRspUd = 0x08;
constexpr unsigned char kAddress = 0x01;

Bytes heatMeter() {
    return longFrame(kRspUd, kAddress, 0x72,
                     join({
                         {0x87, 0x95, 0x47, 0x06, 0x2D, 0x2C, 0x08, 0x04},  // 06479587 KAM v8 heat
                         {0x1A, 0x00, 0x00, 0x00},              // access, status, signature
                         {0x04, 0x06, 0x39, 0x30, 0x00, 0x00},  // energy 12345 kWh
                         {0x04, 0x13, 0x40, 0xE2, 0x01, 0x00},  // volume 123456 l
                         {0x02, 0x3B, 0x59, 0x01},              // flow 345 l/h
                         {0x02, 0x2B, 0xD2, 0x04},              // power 1234 W
                         {0x02, 0x5A, 0xD5, 0x02},              // flow temperature 72.5
                         {0x02, 0x5E, 0xA7, 0x01},              // return temperature 42.3
                         {0x02, 0x61, 0xCC, 0x0B},              // difference 30.20 K
                         {0x04, 0x22, 0x38, 0x22, 0x00, 0x00},  // on time 8760 h
                         {0x04, 0x6D, 0x1E, 0x0E, 0x56, 0x3C},  // 2026-12-22T14:30
                         {0x44, 0x06, 0xF8, 0x2A, 0x00, 0x00},  // stored energy 11000 kWh
                         {0x42, 0x6C, 0x41, 0x3C},              // stored on 2026-12-01
                         {0x0C, 0x78, 0x78, 0x56, 0x34, 0x12},  // fabrication 12345678
                         {0x02, 0xFD, 0x17, 0x00, 0x00},        // error flags
                     }));
}

Bytes waterMeter() {
    return longFrame(
        kRspUd, kAddress, 0x72,
        join({
            {0x78, 0x56, 0x34, 0x12, 0x77, 0x04, 0x14, 0x07},  // 12345678 ACW v20 water
            {0x2B, 0x00, 0x00, 0x00},
            {0x0C, 0x13, 0x56, 0x34, 0x12, 0x00},  // volume 123456 l (BCD)
            {0x4C, 0x13, 0x00, 0x00, 0x12, 0x00},  // stored volume 120000 l
            {0x42, 0x6C, 0x5E, 0x3B},              // stored on 2026-11-30 (type G)
            {0x04, 0x6D, 0x0F, 0x08, 0x56, 0x3C},  // 2026-12-22T08:15 (type F)
            // Plain-text unit "pulse", sent last character first.
            {0x02, 0x7C, 0x05, 'e', 's', 'l', 'u', 'p', 0x34, 0x12},
            {0x01, 0xFD, 0x0E, 0x05},  // firmware version 5
            {0x02, 0xFD, 0x17, 0x00, 0x00},
        }));
}

Bytes electricityMeter() {
    return longFrame(kRspUd, kAddress, 0x72,
                     join({
                         {0x22, 0x12, 0x26, 0x20, 0xA8, 0x15, 0x00, 0x02},  // 20261222 EMH v0
                         {0x07, 0x00, 0x00, 0x00},
                         {0x04, 0x05, 0x40, 0xE2, 0x01, 0x00},        // energy 123456 x 100 Wh
                         {0x84, 0x10, 0x05, 0x00, 0x00, 0x01, 0x00},  // tariff 1: 65536 x 100 Wh
                         {0x04, 0x2A, 0xD8, 0x59, 0x00, 0x00},        // power 2300.0 W
                         {0x02, 0xFD, 0x48, 0xFD, 0x08},              // 230.1 V
                         {0x02, 0xFD, 0x59, 0xE2, 0x04},              // 1.250 A
                         {0x0E, 0x78, 0x56, 0x34, 0x12, 0x90, 0x78, 0x56},  // fabrication no.
                     }));
}

Bytes fixedMeter() {
    return longFrame(kRspUd, kAddress, 0x73,
                     {
                         0x88, 0x77, 0x66, 0x55,  // 55667788
                         0x05, 0x00,              // access number; BCD counters, actual values
                         0xEC, 0x72,              // water; counter 1 in m^3, counter 2 in l/h
                         0x45, 0x23, 0x01, 0x00,  // 12345 m^3
                         0x20, 0x04, 0x00, 0x00,  // 420 l/h
                     });
}

Bytes applicationError() {
    // Code 8, then manufacturer data: a reply shorter than 24 bytes is never taken as whole.
    Bytes data = {0x08};
    for (unsigned char b = 1; data.size() < 16; ++b) data.push_back(b);
    return longFrame(kRspUd, kAddress, 0x70, data);
}

Bytes shortApplicationError() { return longFrame(kRspUd, kAddress, 0x70, {0x08}); }

// A meter that spreads its records over three telegrams; the first two end in DIF 0x1F.
constexpr unsigned char kMoreRecordsFollow = 0x1F;

Bytes multiTelegram(int part, unsigned char lastDigits) {
    Bytes header = {lastDigits,
                    0x32,
                    0x54,
                    0x76,
                    0x93,
                    0x15,
                    0x02,
                    0x07,  // 765432xx ELS v2 water
                    static_cast<unsigned char>(0x30 + part),
                    0x00,
                    0x00,
                    0x00};
    Bytes records[] = {
        {0x04, 0x13, 0x10, 0x27, 0x00, 0x00,  // volume 10000 l
         0x02, 0x3B, 0x2C, 0x01},             // flow 300 l/h
        {0x44, 0x13, 0x88, 0x13, 0x00, 0x00,  // stored volume 5000 l
         0x42, 0x6C, 0x41, 0x3C},             // stored on 2026-12-01
        {0x02, 0x5A, 0x9A, 0x00,              // flow temperature 15.4
         0x02, 0xFD, 0x17, 0x00, 0x00},       // error flags
    };
    Bytes data = join({header, records[part]});
    if (part < 2) data.push_back(kMoreRecordsFollow);
    return longFrame(kRspUd, kAddress, 0x72, data);
}

}  // namespace

std::vector<unsigned char> longFrame(unsigned char control, unsigned char address,
                                     unsigned char controlInformation,
                                     const std::vector<unsigned char>& data) {
    std::size_t size = data.size() > 252 ? 252 : data.size();
    auto length = static_cast<unsigned char>(size + 3);
    Bytes frame;
    // Room for the whole frame up front; it also spares GCC 12 at -O3 a false array-bounds error.
    frame.reserve(size + 9);
    frame = {0x68, length, length, 0x68, control, address, controlInformation};
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    unsigned char sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<unsigned char>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(0x16);
    return frame;
}

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"heat", "heat meter 06479587 (KAM Multical 601): energy, volume, flow, temperatures",
         heatMeter(), ""},
        {"water", "water meter 12345678 (ACW): BCD volumes, type F and G dates, unit \"pulse\"",
         waterMeter(), ""},
        {"electricity", "electricity meter 20261222 (EMH): energy with tariff, power, V, A",
         electricityMeter(), ""},
        {"fixed", "fixed data structure 55667788 (CI 0x73): two BCD counters", fixedMeter(), ""},
        {"error", "application error 8, application busy (CI 0x70), number 31415926",
         applicationError(), "31415926"},
        {"error-short", "the same error as a 10-byte frame, which is never taken as whole",
         shortApplicationError(), "31415926"},
        {"multi",
         "water meter 76543210 (ELS) that sends its records in three telegrams",
         multiTelegram(0, 0x10),
         "",
         {multiTelegram(1, 0x10), multiTelegram(2, 0x10)}},
        {"fcb-ignored",
         "the multi meter as 76543211, sending its first telegram whatever the FCB",
         multiTelegram(0, 0x11),
         "",
         {multiTelegram(1, 0x11), multiTelegram(2, 0x11)},
         true},
    };
    return all;
}

const Sample* findSample(std::string_view name) {
    for (const Sample& sample : samples())
        if (sample.name == name) return &sample;
    return nullptr;
}

std::string_view defaultSampleName() { return "heat"; }

}  // namespace sim
