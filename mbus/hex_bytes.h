#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mbus {

/// Reads frame bytes written as hexadecimal text, as a capture or a simulator's reply file
/// holds them: each byte is a pair of digits ("68", "0x68", any case), pairs may stand
/// together ("6803"); blanks, tabs, line breaks and commas separate, and "#" starts a comment
/// to the end of the line. Appends to `bytes`. False at the first word that is not made of
/// whole pairs, with `error` naming it and its place: `"6g" at line 2, column 5 is not
/// hexadecimal bytes` (no line for a text of one line). A text without bytes is no error.
bool readHexBytes(std::string_view text, std::vector<unsigned char>& bytes, std::string& error);

/// `bytes` as uppercase digit pairs separated by single blanks ("68 1F 1F 68"), the form
/// that `readHexBytes` reads back. Empty for no bytes.
std::string hexBytesText(const std::vector<unsigned char>& bytes);

}  // namespace mbus
