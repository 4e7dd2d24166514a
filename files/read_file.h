#pragma once

#include <cstdint>
#include <string>

namespace files {

/// The largest input that a command reads: far above any reading, far below what would
/// exhaust the memory of a small machine.
constexpr std::uint64_t kMaxInputSize = std::uint64_t{256} << 20;

/// Reads the whole regular file at `path` (UTF-8) into `bytes`. False, with `error` saying why
/// (and `bytes` unspecified), when the file cannot be opened or read, is a folder, a FIFO, a
/// device or anything else but a regular file, or holds more than `limit` bytes (the error
/// names its size). A FIFO is refused at once, without waiting for a writer.
bool readFile(const std::string& path, std::string& bytes, std::string& error,
              std::uint64_t limit = kMaxInputSize);

/// "300 MiB (314572800 bytes)": a size for messages, in MiB from 1 MiB on, else in bytes.
std::string sizeText(std::uint64_t bytes);

}  // namespace files
