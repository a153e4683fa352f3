// The run's sink: the converted pieces written in input order, the first
// error told, and the findings told file by file; line numbers count from
// the start of each file.
#pragma once

#include <optional>
#include <string>

#include "engine/report.h"
#include "engine/run.h"
#include "file_identity.h"
#include "file_pieces.h"
#include "options.h"
#include "output.h"

namespace umconv {

class BlockWriter : public engine::ResultSink {
 public:
  BlockWriter(const Options& o, Output& out) : o_(o), out_(out) {}

  // Returns false once the run has failed.
  bool take(engine::Piece& piece) override;
  // After the last piece: the report of each file not yet told (after a
  // failure, only of the file it stopped in).
  void finish();

  bool failed() const { return failed_; }
  // Findings of the whole run, shown or not.
  long long findings() const { return findings_; }
  // The last regular file read whole, as it was when opened and still was
  // when its last piece was written.
  const std::optional<FileIdentity>& last_read() const { return last_read_; }

 private:
  bool write(const engine::Piece& piece, const std::string& name);
  bool fail() {
    failed_ = true;
    return false;
  }
  bool check_unchanged(const std::string& name, const Source& source);
  void take_findings(const engine::Piece& piece);
  void end_file();

  const Options& o_;
  Output& out_;
  std::size_t file_ = 0;
  long long line_base_ = 0;
  bool paused_ = false;  // the test hook has had the current file
  bool failed_ = false;
  long long findings_ = 0;
  std::optional<FileIdentity> last_read_;
  engine::FileReport report_;
};

}  // namespace umconv
