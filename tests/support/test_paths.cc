// Every test program starts with DUVARO_BUILD_DIR and DUVARO_SOURCE_DIR in its environment, so
// tests and the programs they start find built binaries and checked-in files however they are run.
// A value already set by the caller wins.
#include <cstdlib>

namespace {

const bool pathsSet = [] {
    setenv("DUVARO_BUILD_DIR", DUVARO_BUILD_DIR_PATH, 0);
    setenv("DUVARO_SOURCE_DIR", DUVARO_SOURCE_DIR_PATH, 0);
    return true;
}();

}  // namespace
