#!/bin/sh
# Differential check of the workbook writer: builds xls_write_samples against the writer of
# BASE (a commit, default main) and against the working tree, and compares every file they
# write byte for byte. The base is built in a temporary worktree that is removed afterwards.
#
# Usage: bench/xls/compare_output.sh [BASE]
set -eu
base=${1:-main}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
scratch=$(mktemp -d)
trap 'git -C "$repo" worktree remove --force "$scratch/base" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

# The samples program and its patterns come from this tree for both builds.
mkdir -p "$scratch/include/tests/xls"
cp "$repo/tests/xls/workbook_patterns.h" "$scratch/include/tests/xls/"

build() {  # build SOURCE_TREE OUTPUT: the samples program from this tree, the writer from SOURCE_TREE
    # The writer saves through files/ where the tree has it.
    files=$(ls "$1"/files/*.cc 2>/dev/null || true)
    c++ -std=c++20 -O2 -I"$scratch/include" -I"$1" "$repo/bench/xls/write_samples.cc" \
        "$1"/xls/*.cc $files -o "$2"
}

git -C "$repo" worktree add --detach "$scratch/base" "$base" >/dev/null 2>&1
build "$scratch/base" "$scratch/old"
build "$repo" "$scratch/new"
mkdir "$scratch/old-out" "$scratch/new-out"
"$scratch/old" "$scratch/old-out"
"$scratch/new" "$scratch/new-out"
status=0
for file in "$scratch"/old-out/*; do
    name=$(basename "$file")
    if cmp -s "$file" "$scratch/new-out/$name"; then
        echo "same      $name ($(wc -c <"$file") bytes)"
    else
        echo "DIFFERENT $name"
        status=1
    fi
done
exit $status
