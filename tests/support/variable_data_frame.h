#pragma once

#include <vector>

#include "tests/mbus/frames.h"

namespace test_support {

/// A long frame (CI 0x72) of the simulated heat meter 06479587 (KAM, version 8, heat outlet,
/// access number 1, status 0) with `records` after its header, its check sum and stop byte.
inline std::vector<unsigned char> variableDataFrame(const std::vector<unsigned char>& records) {
    std::vector<unsigned char> data = {0x87, 0x95, 0x47, 0x06, 0x2D, 0x2C,
                                       0x08, 0x04, 0x01, 0x00, 0x00, 0x00};
    data.insert(data.end(), records.begin(), records.end());
    return mbus::test::longFrame(data);
}

}  // namespace test_support
