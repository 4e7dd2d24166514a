#!/bin/sh
# Builds the .deb of BUILD_DIR with CPack into a temporary folder and checks it with
# deb_package_check.sh. Skipped (77) where the Debian packaging tools are missing.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 CPACK BUILD_DIR" >&2
    exit 64
fi
cpack=$1
build=$2
for tool in dpkg-deb dpkg-shlibdeps readelf; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && "$cpack" -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log" >&2
    echo "FAIL: cpack failed" >&2
    exit 1
}
sh "$(dirname "$0")/deb_package_check.sh" "$out"/duvaro_*.deb
