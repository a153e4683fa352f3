// The run's sink: the converted pieces written in input order, each FILE's
// into its result, the first error told, and the findings told file by
// file; line numbers count from the start of each file.
#pragma once

#include <optional>
#include <string>

#include "engine/report.h"
#include "engine/run.h"
#include "file_identity.h"
#include "file_pieces.h"
#include "options.h"
#include "result_files.h"

namespace umconv {

class BlockWriter : public engine::ResultSink {
 public:
  BlockWriter(const Options& o, ResultFiles& files) : o_(o), files_(files) {}

  // Returns false once the run has failed.
  bool take(engine::Piece& piece) override;
  // After the last piece: each file not yet ended is ended (after a
  // failure, only the report of the file it stopped in is told).
  void finish();

  bool failed() const { return failed_; }
  // Findings of the whole run, shown or not.
  long long findings() const { return findings_; }

 private:
  bool write(const engine::Piece& piece, const std::string& name);
  bool fail() {
    failed_ = true;
    return false;
  }
  bool check_unchanged(const std::string& name, const Source& source);
  bool tape(const std::string& name, std::size_t nuls, const char* what);
  void take_findings(const engine::Piece& piece);
  bool begin_file();
  // The current file's report, then its end; false when that failed.
  bool end_file();
  void tell_report();

  const Options& o_;
  ResultFiles& files_;
  // The current file, and where it stands.
  std::size_t file_ = 0;
  long long line_base_ = 0;
  bool begun_ = false;
  bool paused_ = false;  // the test hook has had it
  bool told_ = false;    // its report
  std::optional<FileIdentity> read_;  // as it was read to its end
  bool failed_ = false;
  long long findings_ = 0;
  engine::FileReport report_;
};

}  // namespace umconv
