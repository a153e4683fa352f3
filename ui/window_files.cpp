#include "window_files.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QString>

#include <algorithm>

#include "busy.h"
#include "engine/file_io.h"
#include "program.h"
#include "window_pane.h"

namespace ui {
namespace {

// The system's reason for an error code, which comes in the locale's
// encoding, as code-page bytes.
std::string reason(int error_code) {
  return to_cp1251(QString::fromLocal8Bit(engine::system_reason(error_code)));
}

std::string file_message(const char* what, const std::string& path, int error_code) {
  return std::string(what) + " \"" + qtext::local_path_for_message(path) + "\". " + reason(error_code);
}

std::size_t capacity_set = 0;

// The memory the program may use: the machine's, or the process's limit.
std::size_t usable_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  std::size_t most = pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : std::size_t(1) << 32;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = std::min(most, static_cast<std::size_t>(limit.rlim_cur));
  return most;
}

}  // namespace

std::size_t memo_capacity() { return capacity_set != 0 ? capacity_set : usable_memory() / 4; }

void set_memo_capacity(std::size_t bytes) { capacity_set = bytes; }

CreateFileError::CreateFileError(const std::string& path, int error_code)
    : engine::EngineError(file_message("Cannot create file", path, error_code)) {}

OpenFileError::OpenFileError(const std::string& path, int error_code)
    : engine::EngineError(file_message("Cannot open file", path, error_code)) {}

MemoCapacityError::MemoCapacityError() : engine::EngineError("Text exceeds memo capacity") {}

void write_pane_text_file(const std::string& path, const WindowPane& pane, Busy* busy) {
  engine::AtomicFileWriter file;
  int rc = file.open(path);
  std::string piece;
  for (std::size_t offset = 0; rc == 0 && offset < pane.size();) {
    offset = pane.text_piece(offset, LineStore::kPiece, piece);
    rc = file.write(piece);
    if (busy != nullptr) busy->tick();
  }
  piece = std::string();
  if (rc == 0) {
    if (busy != nullptr)
      busy->run([&] { rc = file.commit(); });  // flushing a large file takes a while
    else
      rc = file.commit();
  }
  if (rc != 0) throw CreateFileError(path, rc);
}

std::string read_line_text_file(const std::string& path, std::size_t capacity) {
  std::string text;
  // One byte more than capacity shows the text is too long.
  if (const int rc = engine::read_line_text_file(path, capacity + 1, text); rc != 0) throw OpenFileError(path, rc);
  if (text.size() > capacity) throw MemoCapacityError();
  return text;
}

}  // namespace ui
