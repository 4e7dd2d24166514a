#include "mbus/decoder_error.h"

#include <cstdarg>
#include <cstdio>

namespace mbus {
namespace {

// Per thread, so that readings on different threads cannot garble each other's messages.
thread_local char errorText[512];

}  // namespace

const char* decoderErrorText() { return errorText; }

void setDecoderError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errorText, sizeof errorText, format, arguments);
    va_end(arguments);
}

}  // namespace mbus
