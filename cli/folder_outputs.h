// --output-dir and --in-place: each FILE's result in a file of its own.
// A result is written to a temporary file in its target's folder, unnamed
// where the file system allows (a new name would be written to the disk
// with each file's sync, and new names wait for that); when its FILE ends,
// a sync thread waits for its bytes to reach the disk while the run goes on
// with the next FILEs. Once synced, in FILE order, each result is linked
// straight to its target's name when that is free, or named beside it and
// renamed over it; each folder is synced once, at the end. In DIR a result
// takes the place of a symbolic link it finds, never writing through it,
// and never of a file made at a free name while it was written; in place,
// a FILE is replaced only while it is as it was read, looked at once more
// after the sync. A failure stops the run: the FILEs ended before it are
// still replaced, and every other is left as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_io.h"
#include "options.h"
#include "result_files.h"
#include "sync_pool.h"

namespace umconv {

class FolderOutputs : public ResultFiles {
 public:
  FolderOutputs(const Options& o, unsigned sync_threads);
  ~FolderOutputs() override;
  FolderOutputs(const FolderOutputs&) = delete;
  FolderOutputs& operator=(const FolderOutputs&) = delete;

  bool begin(std::size_t file) override;
  bool write(std::string_view bytes) override;
  // A FILE converted in place is replaced only while its name still stands
  // for the file that was read, as it was read.
  bool end(std::size_t file, const std::optional<FileIdentity>& read) override;

  // After the run: the FILEs ended are replaced, up to one that fails, and
  // what is left is removed. Returns how many FILEs, from the first, were
  // replaced.
  std::size_t finish();

 private:
  // A result on its way; its index is its slot for the signal clean-up.
  struct Slot {
    std::size_t file = 0;
    std::string target;
    std::optional<FileIdentity> read;  // in place: the FILE as it was read
    engine::AtomicFileWriter writer;
    SyncJob sync;
  };
  Slot& slot(std::size_t k) { return slots_[k % slots_.size()]; }
  Slot& current() { return slot(first_ + ended_); }
  void set_target(Slot& s);
  // In place: whether the FILE is still as it was read (said otherwise).
  bool as_read(const Slot& s) const;
  // Replaces the ended results in order, down to leave of them: those
  // synced by now, or each in turn when waiting. False once one failed
  // (said); none is replaced after that.
  bool replace_ended(bool wait, std::size_t leave = 0);
  bool replace(Slot& s);
  void keep_folder(const Slot& s);
  void drop(Slot& s);

  const Options& o_;
  std::vector<Slot> slots_;
  std::size_t first_ = 0;  // the oldest ended result
  std::size_t ended_ = 0;  // results ended, waiting to be replaced
  bool open_ = false;      // the slot after them is being written
  std::size_t replaced_ = 0;
  bool failed_ = false;
  std::vector<std::string> folders_;  // where results were renamed
  SyncPool syncs_;  // after slots_: joined before they go
};

}  // namespace umconv
