#pragma once

namespace cli {

/// `duvaro-cli decode [--format xml|json|table|explain] [HEX ...]`: decodes one reply given as
/// hexadecimal bytes in the arguments, or on standard input when there are none, and writes its
/// XML document to standard output, or with --format what its records mean as JSON or a table,
/// or the frame explained byte by byte. The text is read as `mbus::readHexBytes` reads it (the
/// simulator's
/// --reply files too). `argv[0]` is the sub-command's name. Run without arguments on a
/// terminal, it prints its usage instead of waiting for input.
/// Exit status 0 when the document came out, 3 when the frame is no data reply or nothing could
/// be decoded (its reason on standard error; an explanation comes out all the same), 64 with a
/// usage line when the input is not hexadecimal or the format unknown. A frame that failed its
/// checks but could still be decoded gives its document and exit status 0, with a warning naming
/// the failure on standard error.
int runDecodeCommand(int argc, char** argv);

}  // namespace cli
