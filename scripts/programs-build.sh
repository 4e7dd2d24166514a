# Sourced by scripts/demo and scripts/screenshot: configures BUILD_DIR for the three programs
# only, tests and benchmarks off, so only the build and run-time packages are needed. A folder
# that is already configured (e.g. scripts/test's build/) keeps its own settings.
configure_programs() {
    if [ -f "$1/CMakeCache.txt" ]; then
        cmake "$1" >/dev/null
        return
    fi
    echo "configuring $1/"
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDUVARO_TESTS=OFF -DDUVARO_BENCH=OFF -DDUVARO_FUZZ=OFF >/dev/null
}
