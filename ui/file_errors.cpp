/*
 * Writes a file through the engine's atomic replacement and turns a failure into an exception
 * whose text names the path and the system's reason.
 */
#include "file_errors.h"

#include <QString>

#include "engine/file_io.h"
#include "program.h"

namespace ui {
namespace {

std::string create_file_message(const std::string& path, int error_code) {
  // The system's reason comes in the locale's encoding.
  const std::string reason = to_cp1251(QString::fromLocal8Bit(engine::system_reason(error_code)));
  return "Cannot create file \"" + path_for_message(path) + "\". " + reason;
}

}  // namespace

CreateFileError::CreateFileError(const std::string& path, int error_code)
    : engine::EngineError(create_file_message(path, error_code)) {}

void write_line_text_file(const std::string& path, const std::string& bytes) {
  // Zero means success; another value is the error code that system_reason puts into words.
  if (const int rc = engine::replace_file_atomically(path, bytes); rc != 0)
    throw CreateFileError(path, rc);
}

}  // namespace ui
