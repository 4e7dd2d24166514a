// Edits arbitrary profile texts the way Search does: the key's value reads back as written and
// nothing of the text changes beyond one line of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/profile.h"

namespace {

const char* const kKeys[] = {"ComPort", "Baud", "Parity", "DeviceID", "Open File", "COM1"};
const char* const kSections[] = {"Duvaro", "Paths", "Ports"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* key = kKeys[data[0] % 6];
    const char* section = kSections[(data[0] / 6) % 3];
    const std::string before(reinterpret_cast<const char*>(data) + 1, size - 1);
    app::ProfileText profile(before);
    app::profileInteger(profile.value(section, key), 0);
    profile.setValue(section, key, "0647 9587");
    if (profile.value(section, key) != "0647 9587") std::abort();

    // The bytes that differ form one run inside a single line of the old text (or an insertion).
    const std::string& after = profile.text();
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const std::string replaced = before.substr(head, before.size() - head - tail);
    if (replaced.find('\n') != std::string::npos) std::abort();
    return 0;
}
