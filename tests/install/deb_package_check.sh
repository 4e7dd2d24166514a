#!/bin/sh
# Checks a .deb of Duvaro as a new user meets it: it depends on what the programs load or
# start without linking it, holds stripped programs, the user guides, the poll service (whose
# ExecStart is the duvaro-cli it installs, and which nothing enables) and its example settings.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 PACKAGE.deb" >&2
    exit 64
fi
deb=$1
fail() {
    echo "FAIL: $(basename "$deb"): $*" >&2
    exit 1
}

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libmodbus5 qt6-qpa-plugins fonts-wqy-zenhei qt6-translations-l10n \
    xdg-utils; do
    case ", $depends," in
    *", $needed"[\ ,]*) ;;
    *) fail "does not depend on $needed (Depends: $depends)" ;;
    esac
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -e "$deb" "$unpacked/DEBIAN"

unit=usr/lib/systemd/system/duvaro-poll.service
for file in usr/bin/duvaro usr/bin/duvaro-cli usr/bin/duvaro-sim "$unit" \
    usr/share/doc/duvaro/poll.ini.example usr/share/doc/duvaro/duvaro-guide.html \
    usr/share/doc/duvaro/duvaro-guide.zh_CN.html; do
    [ -s "$unpacked/$file" ] || fail "/$file is not in the package"
done

exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unpacked/$unit")
[ "$exec_start" = /usr/bin/duvaro-cli ] || fail "the unit runs '$exec_start', not /usr/bin/duvaro-cli"
# Disabled by default: no link into a target's wants, no maintainer script that enables it.
[ ! -e "$unpacked/etc/systemd" ] || fail "the package enables a unit through /etc/systemd"
if grep -qs "systemctl" "$unpacked"/DEBIAN/postinst; then
    fail "the package's postinst calls systemctl"
fi

for program in duvaro duvaro-cli duvaro-sim; do
    sections=$(readelf -S -W "$unpacked/usr/bin/$program")
    case "$sections" in
    *" .symtab "* | *" .debug_"*) fail "/usr/bin/$program is not stripped" ;;
    esac
done
echo "$(basename "$deb"): Depends and contents as they should be, programs stripped," \
    "Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
