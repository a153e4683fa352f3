// The files the window reads and writes, and their errors.
#pragma once

#include <cstddef>
#include <string>

class QPlainTextEdit;

#include "engine/number_text.h"

namespace ui {

// A file that could not be created or written: "Cannot create file "PATH". REASON",
// the full path and the system's reason for the error code.
class CreateFileError : public engine::EngineError {
 public:
  CreateFileError(const std::string& path, int error_code);
};

// A file that could not be opened or read: "Cannot open file "PATH". REASON".
class OpenFileError : public engine::EngineError {
 public:
  OpenFileError(const std::string& path, int error_code);
};

// A text longer than a pane takes: "Text exceeds memo capacity".
class MemoCapacityError : public engine::EngineError {
 public:
  MemoCapacityError();
};

// The most text a pane takes from a file, in bytes: 32 MiB. A pane holds
// that much (about 1.4 million lines of NC program) in about 1 GB and shows
// it within seconds; much more makes loading, copying and converting take
// minutes and gigabytes.
inline constexpr std::size_t kMemoCapacity = std::size_t(32) << 20;

// Replaces the file's content with bytes, atomically; throws CreateFileError.
void write_line_text_file(const std::string& path, const std::string& bytes);
// Replaces the file's content with the pane's whole text, atomically and
// without a second copy of the text; throws CreateFileError.
void write_pane_text_file(const std::string& path, const QPlainTextEdit& pane);

// The text of a line text file: its bytes up to the first NUL byte. Throws
// OpenFileError, or MemoCapacityError when the text is longer than capacity;
// no more than capacity + 1 bytes are read, whatever the file's size.
std::string read_line_text_file(const std::string& path, std::size_t capacity);

}  // namespace ui
