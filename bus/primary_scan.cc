/*
 * Walks a range of primary addresses upwards, probing each once and turning any answer but silence
 * into an entry. The handler is called after the entry is stored, so a stop requested there keeps
 * the address just probed.
 */
#include "bus/primary_scan.h"

#include "bus/link_frames.h"

namespace bus {

PrimaryScanResult scanPrimary(const AddressProbe& probe, const PrimaryProgressHandler& progress,
                              int first, int last) {
    PrimaryScanResult result;
    // Clamping can leave first above last, as with first = 251; the loop then probes nothing and
    // the result is empty.
    if (first < 0) first = 0;
    if (last > kMaxPrimaryAddress) last = kMaxPrimaryAddress;
    for (int address = first; address <= last; ++address) {
        ProbeAnswer answer = probe(address);
        ++result.probes;
        PrimaryProgress state{address, 0, std::nullopt};
        if (answer.kind != ReplyKind::Silence) {
            PrimaryEntry entry;
            entry.primary = address;
            entry.collision = isGarbled(answer.kind);
            entry.hasSecondary = !entry.collision && answer.hasSecondary;
            entry.secondary = answer.secondary;
            entry.errorCode = answer.errorCode;
            result.entries.push_back(entry);
            state.entry = entry;
        }
        state.found = static_cast<int>(result.entries.size());
        if (progress && !progress(state)) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

}  // namespace bus
