#include "block_writer.h"

#include <cstdio>
#include <exception>

#include "engine/codepage.h"
#include "engine/line_text.h"
#include "messages.h"
#include "test_pause.h"

namespace umconv {
namespace {

// A conversion error as the message says it (UTF-8).
std::string message_of(const std::exception_ptr& error) {
  try {
    // Rethrown to learn its type: an EngineError's text is converted from the code page, while
    // that of other exceptions is passed on as it is.
    std::rethrow_exception(error);
  } catch (const engine::EngineError& e) {
    return engine::cp1251_to_utf8(e.what());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected error";
  }
}

}  // namespace

bool BlockWriter::take(engine::Piece& piece) {
  if (failed_) return false;
  try {
    // A file that gave no pieces is ended here too: with file_ at 0 and a tag of 2, files 0 and 1
    // are ended, file 1 being begun first by end_file.
    while (file_ < piece.tag)
      if (!end_file()) return false;
    if (!begun_ && !begin_file()) return false;
    return write(piece, o_.files[piece.tag]);
  } catch (const std::exception& e) {
    say(e.what());
    return fail();
  }
}

bool BlockWriter::write(const engine::Piece& piece, const std::string& name) {
  const PieceNote& note = note_of(piece);
  if (!tape(name, note.leader, "leader")) return fail();
  if (note.end_of_file && !check_unchanged(name, *note.source)) return false;
  if (!tape(name, note.trailer, "trailer")) return fail();
  if (note.end_of_file) return true;
  if (!piece.read_error.empty()) {
    say_about(name, 0, piece.read_error);
    return fail();
  }
  if (note.mark && !files_.write(engine::kUtf8Mark)) return fail();
  if (!files_.write(piece.output)) return fail();
  for (const std::size_t line : piece.cut_lines)
    say_about(name, line_base_ + static_cast<long long>(line),
              "line longer than " + std::to_string(engine::kMaxLineRead) + " characters, cut", Severity::Warning);
  take_findings(piece);
  if (piece.error) {
    say_about(name, line_base_ + static_cast<long long>(piece.lines_read), message_of(piece.error));
    return fail();
  }
  line_base_ += static_cast<long long>(piece.lines_read);
  if (piece.ends_text) {
    say_about(name, 0, "holds a NUL byte at line " + std::to_string(line_base_ + 1) + ": not a text file, or UTF-16");
    return fail();
  }
  if (!paused_) {
    paused_ = true;
    test_pause(name);
  }
  return true;
}

// A tape leader or trailer is told; the conversion that keeps every other
// byte keeps it too, where it stood.
bool BlockWriter::tape(const std::string& name, std::size_t nuls, const char* what) {
  if (nuls == 0) return true;
  say_about(name, 0,
            "a tape " + std::string(what) + " of " + std::to_string(nuls) + " NUL bytes " +
                (o_.keep_other ? "kept as it is" : "skipped"),
            Severity::Warning);
  return !o_.keep_other || files_.write(std::string(nuls, '\0'));
}

void BlockWriter::finish() {
  if (failed_) {
    if (!told_) tell_report();
    return;
  }
  while (file_ < o_.files.size() && end_file()) {
  }
}

bool BlockWriter::begin_file() {
  begun_ = true;
  if (files_.begin(file_)) return true;
  told_ = true;  // a file that gets no result gets no report
  return fail();
}

bool BlockWriter::end_file() {
  tell_report();
  // read_ is empty here unless check_unchanged has passed for this file.
  if ((!begun_ && !begin_file()) || !files_.end(file_, read_)) return fail();
  ++file_;
  line_base_ = 0;
  begun_ = paused_ = told_ = false;
  read_.reset();
  return true;
}

bool BlockWriter::check_unchanged(const std::string& name, const Source& source) {
  const std::optional<FileIdentity> now = identity_of(source.fd);
  if (!now || !unchanged(*source.opened, *now)) {
    say_about(name, 0, kChanged);
    return fail();
  }
  read_ = source.opened;
  return true;
}

void BlockWriter::take_findings(const engine::Piece& piece) {
  const std::string& name = o_.files[piece.tag];
  for (engine::Finding f : piece.findings) {
    ++findings_;
    // Round-trip findings are shown with --check; the rest with --report.
    if (o_.report == Options::Report::None && f.kind != engine::Finding::Kind::RoundTrip) continue;
    f.line += line_base_;
    if (o_.report == Options::Report::Json) std::fputs((engine::finding_json(name, f) + "\n").c_str(), stderr);
    report_.add(f);
  }
  // Advice, not a finding: told with --report, and no cause for --strict.
  const engine::WholeValues& whole = piece.whole_values;
  if (o_.report != Options::Report::None && whole.count > 0)
    report_.add(engine::WholeValues{whole.count, whole.first_line + line_base_});
}

void BlockWriter::tell_report() {
  told_ = true;
  if (file_ >= o_.files.size()) return;
  const std::string& name = o_.files[file_];
  if (o_.report == Options::Report::Json) {
    std::fputs((report_.json_summary(name) + "\n").c_str(), stderr);
  } else {
    // The lines come as "FILE: ..." in the code page; the name is put in
    // front as it is, not taken through the code page.
    for (const std::string& line : report_.lines("")) say(name + engine::cp1251_to_utf8(line));
  }
  report_ = engine::FileReport();
}

}  // namespace umconv
