# Sourced by the other scripts: installs Debian packages that are missing.
# Runs apt-get only when something is missing, with sudo when not root.

BUILD_PACKAGES="build-essential cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev"
TEST_PACKAGES="libbenchmark-dev clang libclang-rt-14-dev clang-format
  python3 python3-xlrd python3-olefile libreoffice-calc-nogui
  libpugixml-dev libxml2-dev libexpat1-dev
  shared-mime-info fontconfig-config dbus
  dbus-system-bus-common dbus-session-bus-common gsettings-desktop-schemas
  fonts-wqy-zenhei"

ensure_packages() {
    local missing=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}
