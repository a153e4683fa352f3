/*
 * Writes a pane's text to a file, reads a line text file within a size limit, and words the
 * messages for what goes wrong. The file calls underneath return 0 or an error code; the first
 * code that is not 0 ends the work and is thrown as an error naming the path. The size limit comes
 * from memo_capacity, but the caller passes it to the read.
 */
#include "window_files.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>

#include "busy.h"
#include "engine/codepage.h"
#include "engine/file_io.h"
#include "in_order.h"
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

// 0 means no limit has been set, so a limit of zero bytes cannot be asked for.
std::size_t capacity_set = 0;

// The memory the program may use: the machine's, or the process's limit.
std::size_t usable_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for what it cannot tell; 4 GiB is then assumed, which makes a default
  // capacity of 1 GiB.
  std::size_t most = pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : std::size_t(1) << 32;
  struct rlimit limit {};
  // A process limit only ever lowers the figure; one above the machine's memory changes nothing.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = std::min(most, static_cast<std::size_t>(limit.rlim_cur));
  return most;
}

}  // namespace

// Worked out anew at each call: 16 GiB of memory under an 8 GiB limit gives 2 GiB.
std::size_t memo_capacity() { return capacity_set != 0 ? capacity_set : usable_memory() / 4; }

void set_memo_capacity(std::size_t bytes) { capacity_set = bytes; }

CreateFileError::CreateFileError(const std::string& path, int error_code)
    : engine::EngineError(file_message("Cannot create file", path, error_code)) {}

OpenFileError::OpenFileError(const std::string& path, int error_code)
    : engine::EngineError(file_message("Cannot open file", path, error_code)) {}

MemoCapacityError::MemoCapacityError() : engine::EngineError("Text exceeds memo capacity") {}

namespace {

// The pane's text to the file in pieces; 0 or the error code.
int write_pieces(engine::AtomicFileWriter& file, const WindowPane& pane, Busy* busy) {
  std::string piece;
  if (busy == nullptr || !pane.is_large()) {
    // Each call returns the offset where the next piece starts. An empty pane skips the loop and
    // returns 0, so an empty file is still committed.
    for (std::size_t offset = 0; offset < pane.size();) {
      offset = pane.text_piece(offset, store::LineStore::kPiece, piece);
      if (const int rc = file.write(piece); rc != 0) return rc;
      if (busy != nullptr) busy->tick();
    }
    return 0;
  }
  // A large pane's pieces get their CR LF breaks on the workers, in order;
  // small pieces, so that those in hand stay few megabytes.
  constexpr std::size_t kWritePiece = std::size_t(256) << 10;
  InOrder<std::string> adding_breaks;
  // Runs on after the last piece is read until the queue is empty too, or the pieces still in hand
  // would be missing from the file.
  for (std::size_t offset = 0; offset < pane.size() || !adding_breaks.empty();) {
    while (adding_breaks.room() && offset < pane.size()) {
      offset = pane.piece(offset, kWritePiece, piece);
      // The job owns its piece, since this loop fills the buffer again while a worker may still be
      // reading the text.
      adding_breaks.start([text = std::move(piece)] {
        std::string line_text;
        store::append_line_text(text, line_text);
        return line_text;
      });
      // A moved-from string has no set content, so the buffer is made empty before it is used
      // again.
      piece = std::string();
    }
    if (const int rc = file.write(adding_breaks.take(*busy)); rc != 0) return rc;
    busy->tick();
  }
  return 0;
}

}  // namespace

// commit is reached only when open and every write returned 0, so a failure on the way does not
// replace the old file.
void write_pane_text_file(const std::string& path, const WindowPane& pane, Busy* busy) {
  engine::AtomicFileWriter file;
  int rc = file.open(path);
  if (rc == 0) rc = write_pieces(file, pane, busy);
  if (rc == 0) {
    // rc is set through a reference and tested just below, so run must not return before the job
    // has ended.
    if (busy != nullptr)
      busy->run([&] { rc = file.commit(); });  // flushing a large file takes a while
    else
      rc = file.commit();
  }
  if (rc != 0) throw CreateFileError(path, rc);
}

// Pure ASCII, and so empty text, gives false; it reads the same in Windows-1251. The cast is
// needed because char may be signed, and bytes from 0x80 up would then be negative and pass as
// ASCII.
bool is_utf8_text(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii && engine::is_utf8(text);
}

std::string read_line_text_file(const std::string& path, std::size_t capacity, std::size_t* cut_line) {
  std::string text;
  // One byte more than capacity shows the text is too long.
  if (const int rc = engine::read_line_text_file(path, capacity + 1, text, cut_line); rc != 0)
    throw OpenFileError(path, rc);
  // With a capacity of 100 at most 101 bytes are read: 100 pass, 101 throw.
  if (text.size() > capacity) throw MemoCapacityError();
  return text;
}

QString text_cut_notice(std::size_t line) {
  return QStringLiteral("Текст обрезан на строке %1: на ней в файле стоит нулевой байт. Всё, что после него, не загружено.")
      .arg(line);
}

QString word_not_started_notice(WordStart why, const std::string& work_file) {
  QString reason;
  switch (why) {
    case WordStart::no_program:
      reason = QStringLiteral("не найдены ни LibreOffice Writer, ни другая программа для текстовых файлов.");
      break;
    case WordStart::only_this_one:
      reason = QStringLiteral("LibreOffice Writer не найден, а текстовые файлы в системе открывает эта же программа.");
      break;
    // started is no failure; it shares this text so that each listed value fills in a reason.
    case WordStart::started:
    case WordStart::failed:
      reason = QStringLiteral("программа для него не запустилась.");
      break;
  }
  // Made absolute against the working folder, so the user can find the file from the message
  // alone.
  const QString path = QFileInfo(QFile::decodeName(QByteArray::fromStdString(work_file))).absoluteFilePath();
  return QStringLiteral("Результат не открыт: ") + reason + QStringLiteral("\n\nОн записан в рабочий файл:\n") + path;
}

}  // namespace ui
