#pragma once

#include <cstdint>
#include <string_view>

namespace xml {

/// The named character references of HTML 4.01 plus apos, as a hash table of 130 buckets.
/// A name's bucket is the sum of its lower-cased units mod 130. A bucket is one string of
/// entries, each: '0' + name length, the code point as four decimal digits, the lower-case
/// name. Names with a capital and a small form (Eacute/eacute) are stored twice under the
/// lower-case name, the capital's code point first.
namespace EntityTable {

inline constexpr int kBucketCount = 130;

/// The stored string of one bucket; empty for an unused bucket.
std::u16string_view bucket(int index);

/// Code point of the reference `name` as written (without '&' and ';'), or 0 when unknown.
/// A name stored twice gives the capital form when `name` holds an upper-case letter and the
/// small form when it is all lower case; every other name matches in any case (AMP = amp).
std::int32_t lookup(std::u16string_view name);

}  // namespace EntityTable
}  // namespace xml
