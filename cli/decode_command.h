#pragma once

namespace cli {

/// `duvaro-cli decode [HEX ...]`: decodes one reply given as hexadecimal bytes (pairs of digits,
/// blanks and line breaks between bytes allowed) in the arguments, or on standard input when there
/// are none, and writes its XML document to standard output. `argv[0]` is the sub-command's name.
/// Exit status 0 when XML came out, 3 when nothing could be decoded (the decoder's error text on
/// standard error), 64 with a usage line when the input is not hexadecimal. A frame that failed its
/// checks but could still be decoded gives its document and exit status 0, with a warning naming
/// the failure on standard error.
int runDecodeCommand(int argc, char** argv);

}  // namespace cli
