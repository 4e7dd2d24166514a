#include "bus/secondary_search.h"

#include <map>

namespace bus {
namespace {

// Levels a collision can be narrowed through: eight digits, version, medium, manufacturer.
constexpr int kLevels = 11;
constexpr int kDecimalDigits = 10;
constexpr int kHexDigits = 15;  // 0-E; F is the wildcard

std::vector<SecondaryAddress> childrenOf(const SecondaryAddress& mask, bool hexDigits) {
    std::vector<SecondaryAddress> children;
    for (int i = 0; i < 8; ++i) {
        if (mask.digits[i] != kAnyDigit) continue;
        for (int digit = 0; digit < (hexDigits ? kHexDigits : kDecimalDigits); ++digit) {
            children.push_back(mask);
            children.back().digits[i] = static_cast<std::uint8_t>(digit);
        }
        return children;
    }
    if (mask.version == kAnyVersion || mask.medium == kAnyMedium) {
        bool version = mask.version == kAnyVersion;
        for (int value = 0; value < 0xFF; ++value) {
            children.push_back(mask);
            (version ? children.back().version : children.back().medium) =
                static_cast<std::uint8_t>(value);
        }
        return children;
    }
    if (mask.manufacturer == kAnyManufacturer) {
        for (std::uint16_t code : knownManufacturers()) {
            children.push_back(mask);
            children.back().manufacturer = code;
        }
    }
    return children;
}

// Why a mask is narrowed: several meters were heard at once, one meter answered without an
// address, or all its siblings were silent under a heard collision.
enum class Collision { Heard, Unnamed, Inferred };

bool allDigitsFixed(const SecondaryAddress& mask) {
    for (std::uint8_t digit : mask.digits)
        if (digit == kAnyDigit) return false;
    return true;
}

class Search {
  public:
    Search(const SelectionProbe& probe, const SearchOptions& options,
           const SearchProgressHandler& progress)
        : probe_(probe),
          options_(options),
          progress_(progress),
          collisionBudget_(kLevels * (options.maxMeters < 1 ? 1 : options.maxMeters)) {}

    SearchResult run() {
        visit(options_.mask);
        return result_;
    }

  private:
    bool halted() const { return result_.stopped || result_.gaveUp; }

    // The answer of `mask`, probed the first time only.
    ProbeAnswer ask(const SecondaryAddress& mask) {
        auto known = answers_.find(mask);
        if (known != answers_.end()) return known->second;
        ProbeAnswer answer = probe_(mask);
        answers_.emplace(mask, answer);
        ++result_.probes;
        lastMask_ = mask;
        report(std::nullopt);
        return answer;
    }

    void report(std::optional<FoundMeter> meter) {
        if (progress_ && !progress_({result_.probes, static_cast<int>(result_.meters.size()),
                                     lastMask_, std::move(meter)}))
            result_.stopped = true;
    }

    // Probes `mask`; the number of meters it accounts for: 0 silent, 1 one meter, more for
    // a collision (at least 2, counting what could not be narrowed as 2).
    int visit(const SecondaryAddress& mask) {
        if (halted()) return 0;
        ProbeAnswer answer = ask(mask);
        if (answer.kind == ReplyKind::Silence) return 0;
        if (halted()) return 1;
        if (countsAsOneMeter(mask, answer)) return 1;
        bool unnamed = answer.kind == ReplyKind::MeterError ||
                       (answer.kind == ReplyKind::Frame && !answer.hasSecondary);
        return narrow(mask, unnamed ? Collision::Unnamed : Collision::Heard);
    }

    bool countsAsOneMeter(const SecondaryAddress& mask, const ProbeAnswer& answer) {
        if (answer.kind == ReplyKind::Frame && answer.hasSecondary &&
            fitsMask(answer.secondary, mask)) {
            if (answer.secondary == mask) return add({answer.secondary, answer.primary, -1});
            ProbeAnswer alone = ask(answer.secondary);
            if (alone.kind != ReplyKind::Frame || !alone.hasSecondary ||
                alone.secondary != answer.secondary || maskHidesAnother(mask, alone.secondary))
                return false;
            return add({alone.secondary, alone.primary, -1});
        }
        // A reply without an address (an application error) names no meter until the mask
        // itself pins the identification down.
        bool addressless = answer.kind == ReplyKind::MeterError ||
                           (answer.kind == ReplyKind::Frame && !answer.hasSecondary);
        if (addressless && allDigitsFixed(mask))
            return add({mask, answer.primary, answer.errorCode});
        return false;
    }

    // The wire ANDs what several meters send. A meter whose reply has a 1 wherever `found`'s
    // has one (the same telegram with a higher number: 12345679 beside 12345678) vanishes
    // in it, and the sum can still come out right: the reply to `mask` then looks like
    // `found` alone. Numbers counted on from a batch mostly differ in the last digit, so the
    // digits there that contain every bit of `found`'s are asked for.
    bool maskHidesAnother(const SecondaryAddress& mask, const SecondaryAddress& found) {
        if (mask.digits[7] != kAnyDigit) return false;
        std::uint8_t own = found.digits[7];
        int digits = options_.hexDigits ? kHexDigits : kDecimalDigits;
        for (int digit = 0; digit < digits && !halted(); ++digit) {
            if (digit == own || (digit & own) != own) continue;
            SecondaryAddress wider = mask;
            wider.digits[7] = static_cast<std::uint8_t>(digit);
            if (ask(wider).kind != ReplyKind::Silence) return true;
        }
        return false;
    }

    bool add(const FoundMeter& meter) {
        for (const FoundMeter& earlier : result_.meters)
            if (earlier.secondary == meter.secondary) return true;
        result_.meters.push_back(meter);
        report(meter);
        return true;
    }

    // Tries the children of a mask that needs narrowing. Returns the meters accounted for
    // under it. A heard collision under which fewer than two meters turn up is reported as
    // unresolved (a digit not tried, a maker not known, the same address twice).
    int narrow(const SecondaryAddress& mask, Collision collision) {
        if (++collisions_ > collisionBudget_) {
            result_.gaveUp = true;
            return 2;
        }
        std::vector<SecondaryAddress> children = childrenOf(mask, options_.hexDigits);
        int accounted = 0;
        for (std::size_t i = 0; i < children.size() && !halted(); ++i) {
            if (collision != Collision::Inferred && i + 1 == children.size() && accounted == 0) {
                // Whatever collided under `mask` must be here; narrowing it is all that is
                // left. An inferred collision never infers another, so a wrong guess costs
                // one level of probes.
                accounted = narrow(children[i], Collision::Inferred);
                break;
            }
            accounted += visit(children[i]);
        }
        if (collision == Collision::Heard && accounted < 2 && !halted()) {
            result_.unresolved.push_back(mask);
            return 2;
        }
        return accounted;
    }

    const SelectionProbe& probe_;
    const SearchOptions& options_;
    const SearchProgressHandler& progress_;
    const int collisionBudget_;
    int collisions_ = 0;
    std::map<SecondaryAddress, ProbeAnswer> answers_;
    SecondaryAddress lastMask_;
    SearchResult result_;
};

}  // namespace

SearchResult searchSecondary(const SelectionProbe& probe, const SearchOptions& options,
                             const SearchProgressHandler& progress) {
    return Search(probe, options, progress).run();
}

}  // namespace bus
