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
    [ -s "$prefix/share/doc/duvaro/duvaro-guide.zh_CN.html" ] ||
        fail "the Chinese user guide is not installed"
    ;;
esac
case " $* " in
*" duvaro-cli "*)
    # The poll service runs the duvaro-cli this install put in place, wherever the prefix is.
    unit="$prefix/lib/systemd/system/duvaro-poll.service"
    [ -s "$unit" ] || fail "lib/systemd/system/duvaro-poll.service is not installed"
    exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    [ "$exec_start" = "$prefix/bin/duvaro-cli" ] ||
        fail "the unit runs '$exec_start', not $prefix/bin/duvaro-cli"
    grep -q "$prefix/share/doc/duvaro/poll.ini.example" "$unit" ||
        fail "the unit does not point to the installed example settings"
    [ -s "$prefix/share/doc/duvaro/poll.ini.example" ] || fail "poll.ini.example is not installed"
    ;;
esac

for program in "$@"; do
    status=0
    out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --help 2>"$prefix/stderr") || status=$?
    [ "$status" -eq 0 ] || fail "$program --help exits $status: $(cat "$prefix/stderr")"
    [ -n "$out" ] || fail "$program --help prints nothing on standard output"
done
echo "installed and ran: $*"
