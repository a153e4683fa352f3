// The files the window reads and writes, and their errors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

#include "engine/basics.h"
#include "platform.h"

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

// The text of a line text file: its bytes between its tape leader and
// trailer, up to a NUL inside them (engine::read_line_text_file). Throws
// OpenFileError, or MemoCapacityError when the text is longer than capacity;
// no more than capacity + 1 bytes of text are read, whatever the file's size.
// cut_line, when given, is set to the line at which a NUL inside cut the
// text, or to 0.
std::string read_line_text_file(const std::string& path, std::size_t capacity, std::size_t* cut_line = nullptr);

// The box's text when a NUL inside a file has cut its text at line (from 1).
QString text_cut_notice(std::size_t line);

// The box's text when the word processor did not take the work file (a
// path, relative to the working folder or full): why, and where the file is.
QString word_not_started_notice(WordStart why, const std::string& work_file);

}  // namespace ui
