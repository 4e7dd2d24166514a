# Sourced by the other scripts: installs the Debian packages that are missing.
# Runs apt-get only when something is missing, as root or else through sudo; prints one line per
# step and keeps apt's own output in a log file, whose path is printed when a step fails.

# What compiling the three programs needs, and file, without which CPack cannot make the
# .deb of the demo's build (it finds the programs' libraries by their file type).
BUILD_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev libsqlite3-dev libmosquitto-dev
  libmodbus-dev file"
# What the programs need at run time beyond the libraries they link: the Qt platform
# plugins, a CJK font (without one every label of the dialog is a box) and Qt's own
# Chinese translations for the standard dialogs; and, named although libmodbus-dev brings it,
# the libmodbus that poll serves Modbus TCP with, so the run-time list stands on its own.
RUNTIME_PACKAGES="libqt6widgets6 qt6-qpa-plugins fonts-wqy-zenhei qt6-translations-l10n libmodbus5"
# What the tests, benchmarks, fuzz targets and CI need on top. A minimal Debian has none of
# the tools the tests and CI call either: openssl makes the MQTT test's certificates, pgrep
# (procps) checks that the demo's simulator is gone, python3-pymodbus is the Modbus client that
# reads poll's registers and Jinja renders the Home Assistant templates as Home Assistant does.
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  python3 python3-xlrd python3-olefile python3-pymodbus python3-jinja2 libreoffice-calc-nogui
  libpugixml-dev libxml2-dev libexpat1-dev
  shared-mime-info fontconfig-config dbus
  dbus-system-bus-common dbus-session-bus-common gsettings-desktop-schemas
  ser2net mosquitto mosquitto-clients sqlite3
  openssl procps"

# Another program may be installing: wait this long for the package manager's locks.
APT_LOCK_SECONDS=900

# Runs one apt-get step, appending its output to $apt_log. `apt-get update` does not
# honour DPkg::Lock::Timeout for the package lists' lock on every apt version, so a step
# refused for a lock is tried again until APT_LOCK_SECONDS have passed.
run_apt_step() {
    local waited=0 attempt="$apt_log.attempt"
    while :; do
        if $apt_sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_SECONDS" "$@" >"$attempt" 2>&1; then
            cat "$attempt" >>"$apt_log"
            rm -f "$attempt"
            return 0
        fi
        cat "$attempt" >>"$apt_log"
        if ! grep -q "Could not get lock" "$attempt" || [ "$waited" -ge "$APT_LOCK_SECONDS" ]; then
            rm -f "$attempt"
            return 1
        fi
        [ "$waited" -eq 0 ] && echo "waiting for another program's package installation to finish"
        sleep 10
        waited=$((waited + 10))
    done
}

ensure_packages() {
    local missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    apt_sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        # A minimal Debian has no sudo: say what root has to run rather than fail inside apt.
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages:$missing" >&2
            echo "Installing them needs root, and sudo is not installed. As root, run" >&2
            echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
            echo "(or run this script as root), then run it again as yourself." >&2
            return 1
        fi
        apt_sudo="sudo"
    fi
    apt_log=$(mktemp "${TMPDIR:-/tmp}/duvaro-apt.XXXXXX.log")
    echo "Installing:$missing"
    echo "updating package lists"
    if ! run_apt_step update; then
        echo "updating the package lists failed; apt's output is in $apt_log" >&2
        return 1
    fi
    echo "installing packages"
    # shellcheck disable=SC2086 # one word per package
    if ! run_apt_step install -y --no-install-recommends $missing; then
        echo "installing the packages failed; apt's output is in $apt_log" >&2
        return 1
    fi
    rm -f "$apt_log"
    echo "done"
}
