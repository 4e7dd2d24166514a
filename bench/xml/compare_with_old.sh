#!/bin/bash
# Builds xml_table_digest against xml/ as it stands and against xml/ of an older commit, runs
# both over the same generated documents and the given files or folders (a fuzzing corpus,
# say), and fails on the first document whose load or reads differ.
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
build() { c++ -std=c++20 -O2 -I"$1" "$repo/bench/xml/table_digest.cc" "$1"/xml/*.cc -o "$2"; }
build "$work/old" "$work/digest_old"
build "$repo" "$work/digest_new"

files=()
for item in "$@"; do
    if [ -d "$item" ]; then
        while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$item" -type f -print0 | sort -z)
    else
        files+=("$item")
    fi
done
"$work/digest_old" "$documents" "${files[@]}" >"$work/old.txt"
"$work/digest_new" "$documents" "${files[@]}" >"$work/new.txt"
if ! cmp -s "$work/old.txt" "$work/new.txt"; then
    diff "$work/old.txt" "$work/new.txt" | head -5
    echo "DIFFERENT: the loads above no longer match $old"
    exit 1
fi
echo "same: $(wc -l <"$work/new.txt") documents load and read as at $old"
