// The files the window reads and writes, and their errors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/basics.h"

namespace ui {

class Busy;
class WindowPane;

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

// The most text a pane takes from a file, in bytes: a quarter of the memory
// the program may use (the machine's, or less when the process is limited),
// since a program in the window needs about four times its size once it has
// been converted. A limit set here replaces it; 0 goes back to memory's.
std::size_t memo_capacity();
void set_memo_capacity(std::size_t bytes);

// Replaces the file's content with the pane's whole text, atomically and
// without a second copy of the text; throws CreateFileError. With busy, the
// window paints between the pieces written, and while the file is flushed.
void write_pane_text_file(const std::string& path, const WindowPane& pane, Busy* busy = nullptr);

// Whether a file's text is read as UTF-8, as umconv's "--encoding auto"
// reads it: it holds bytes outside ASCII and is well-formed UTF-8 throughout.
// Any other text is Windows-1251.
bool is_utf8_text(std::string_view text);

// The text of a line text file: its bytes up to the first NUL byte. Throws
// OpenFileError, or MemoCapacityError when the text is longer than capacity;
// no more than capacity + 1 bytes are read, whatever the file's size.
std::string read_line_text_file(const std::string& path, std::size_t capacity);

}  // namespace ui
