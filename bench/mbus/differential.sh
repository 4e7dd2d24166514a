#!/bin/bash
# Proves that the decoder's output did not change: builds the decoder of an earlier commit and the
# one in this tree, each with differential_driver.cc, feeds both the same generated replies and
# compares everything they print (hand-off result, XML, error text, record texts) byte for byte.
#
# Usage: bench/mbus/differential.sh [COUNT [SEED [BASELINE]]]
#   COUNT     replies to generate (default 100000)
#   SEED      generator seed (default 1)
#   BASELINE  commit whose decoder is the reference (default 282587a, before the speed work)
# Set SANITIZE=1 to build the current decoder with AddressSanitizer and UBSan as well.
set -euo pipefail
count=${1:-100000}
seed=${2:-1}
baseline=${3:-282587a}
here=$(cd "$(dirname "$0")" && pwd)
root=$(git -C "$here" rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/baseline"
git -C "$root" archive "$baseline" mbus | tar -x -C "$work/baseline"

flags=(-std=c++20 -O2)
current_flags=("${flags[@]}")
if [ "${SANITIZE:-0}" = 1 ]; then
  current_flags+=(-fsanitize=address,undefined -fno-sanitize-recover=all -g)
fi
c++ "${flags[@]}" -I"$work/baseline" "$here/differential_driver.cc" "$work"/baseline/mbus/*.cc \
  -o "$work/baseline_driver" &
c++ "${current_flags[@]}" -I"$root" "$here/differential_driver.cc" "$root"/mbus/*.cc \
  -o "$work/current_driver"
wait

"$work/baseline_driver" "$count" "$seed" >"$work/baseline.out" &
"$work/current_driver" "$count" "$seed" >"$work/current.out"
wait

if cmp -s "$work/baseline.out" "$work/current.out"; then
  echo "identical: $count replies (seed $seed), $(wc -c <"$work/current.out") bytes of output," \
    "$(grep -c '^#[0-9]* 1 ' "$work/current.out") decoded to XML, against $baseline"
else
  echo "DIFFERENT from $baseline (seed $seed); first differences:"
  diff "$work/baseline.out" "$work/current.out" | head -40
  exit 1
fi
