#!/bin/bash
# Builds xml_table_digest against xml/ of an older commit and against xml/ as it stands, the
# latter twice: as the compiler targets this machine, and with __SSE2__ undefined so that the
# unit-by-unit fallback of the vector scans is built. Runs all three over the same generated
# documents and the given files or folders (a fuzzing corpus, say), and fails on the first
# document whose load or reads differ.
# The default old commit is the last one before the scans went over runs of units.
# Usage: bench/xml/compare_with_old.sh [--documents=N] [old-commit [file-or-folder...]]
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
documents=--documents=100000
if [[ ${1:-} == --documents=* ]]; then documents=$1; shift; fi
old=${1:-a3018cd}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/old"
git -C "$repo" archive "$old" xml | tar -x -C "$work/old"
build() { c++ -std=c++20 -O2 "${@:3}" -I"$1" "$repo/bench/xml/table_digest.cc" "$1"/xml/*.cc -o "$2"; }
build "$work/old" "$work/digest_old"
build "$repo" "$work/digest_new"
build "$repo" "$work/digest_scalar" -U__SSE2__

files=()
for item in "$@"; do
    if [ -d "$item" ]; then
        while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$item" -type f -print0 | sort -z)
    else
        files+=("$item")
    fi
done
"$work/digest_old" "$documents" "${files[@]}" >"$work/old.txt"
for build in new scalar; do
    "$work/digest_$build" "$documents" "${files[@]}" >"$work/$build.txt"
    if ! cmp -s "$work/old.txt" "$work/$build.txt"; then
        diff "$work/old.txt" "$work/$build.txt" | head -5
        echo "DIFFERENT: the loads above, built as '$build', no longer match $old"
        exit 1
    fi
done
echo "same: $(wc -l <"$work/new.txt") documents load and read as at $old, vector and scalar"
