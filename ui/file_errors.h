// Errors of the files the window writes.
#pragma once

#include <string>

#include "engine/number_text.h"

namespace ui {

// A file that could not be created or written: "Cannot create file "PATH". REASON",
// the full path and the system's reason for the error code.
class CreateFileError : public engine::EngineError {
 public:
  CreateFileError(const std::string& path, int error_code);
};

// Replaces the file's content with bytes, atomically; throws CreateFileError.
void write_line_text_file(const std::string& path, const std::string& bytes);

}  // namespace ui
