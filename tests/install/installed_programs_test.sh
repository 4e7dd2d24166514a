#!/bin/sh
# Installs BUILD_DIR into a temporary prefix the way a user or the .deb does, checks that each
# file lands where the desktop and the about box look for it, and runs each installed
# program's --help: it must exit 0 and print something.
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 CMAKE BUILD_DIR PROGRAM..." >&2
    exit 64
fi
cmake=$1
build=$2
shift 2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log" >&2
    rm -f "$prefix.log"
    fail "cmake --install failed"
}
rm -f "$prefix.log"

for program in "$@"; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
case " $* " in
*" duvaro "*)
    for file in share/doc/duvaro/duvaro-guide.html share/applications/duvaro.desktop \
        share/icons/hicolor/scalable/apps/duvaro.svg; do
        [ -s "$prefix/$file" ] || fail "$file is not installed"
    done
    grep -qx "Exec=duvaro" "$prefix/share/applications/duvaro.desktop" ||
        fail "the desktop entry does not start duvaro"
    ;;
esac

for program in "$@"; do
    status=0
    out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --help 2>"$prefix/stderr") || status=$?
    [ "$status" -eq 0 ] || fail "$program --help exits $status: $(cat "$prefix/stderr")"
    [ -n "$out" ] || fail "$program --help prints nothing on standard output"
done
echo "installed and ran: $*"
