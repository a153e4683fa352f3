#include "folder_outputs.h"

#include <algorithm>
#include <cerrno>

#include "cleanup.h"
#include "messages.h"
#include "targets.h"
#include "test_pause.h"

namespace umconv {
namespace {

// How many results may be on their way at once: enough that the disk gets
// many files to sync together.
constexpr std::size_t kSlots = 128;
static_assert(kSlots <= cleanup::kTempSlots);

constexpr const char* kNameTaken = "a file of this name appeared while it was converted: left as it is";

}  // namespace

FolderOutputs::FolderOutputs(const Options& o, unsigned sync_threads)
    : o_(o), slots_(kSlots), syncs_(sync_threads) {}

// After an earlier finish this one changes nothing: no slot is open or ended, and the folders are
// cleared.
FolderOutputs::~FolderOutputs() { finish(); }

void FolderOutputs::set_target(Slot& s) {
  s.target = o_.in_place ? o_.files[s.file] : result_path(o_, s.file);
}

bool FolderOutputs::as_read(const Slot& s) const {
  if (!o_.in_place || !s.read) return true;
  const std::string& name = o_.files[s.file];
  const std::optional<FileIdentity> now = identity_at(name);
  if (now && unchanged(*s.read, *now)) return true;
  say_about(name, 0, "replaced or changed while it was converted: left as it is now");
  return false;
}

bool FolderOutputs::begin(std::size_t file) {
  // A full ring waits for its oldest result; the test hook sees the files
  // before this one replaced.
  if (ended_ == slots_.size() && !replace_ended(true, ended_ - 1)) return false;
  if (test_pausing() && !replace_ended(true)) return false;
  Slot& s = current();
  s.file = file;
  set_target(s);
  using Links = engine::AtomicFileWriter::Links;
  if (const int err = s.writer.open(s.target, o_.in_place ? Links::Follow : Links::Replace)) {
    say_write_error(s.target, s.writer, err);
    return false;
  }
  if (!s.writer.temp_path().empty()) cleanup::remember(s.writer.temp_path(), (first_ + ended_) % slots_.size());
  open_ = true;
  return true;
}

bool FolderOutputs::write(std::string_view bytes) {
  Slot& s = current();
  if (const int err = s.writer.write(bytes)) {
    say_write_error(s.target, s.writer, err);
    return false;
  }
  return true;
}

bool FolderOutputs::end(std::size_t, const std::optional<FileIdentity>& read) {
  Slot& s = current();
  s.read = read;
  if (!as_read(s)) return false;
  s.sync.file = &s.writer;
  syncs_.add(s.sync);
  open_ = false;
  ++ended_;
  return replace_ended(false);
}

// Goes on until only `leave` ended results remain. Without wait it stops at the first whose sync
// is not done, even if later ones are, which keeps the order.
bool FolderOutputs::replace_ended(bool wait, std::size_t leave) {
  while (ended_ > leave && !failed_) {
    Slot& s = slot(first_);
    if (!wait && !syncs_.done(s.sync)) break;
    syncs_.wait(s.sync);
    failed_ = !replace(s);
    // The slot is given up even when replace failed: its temporary file is already forgotten, and
    // finish must not drop it again.
    ++first_;
    --ended_;
  }
  return !failed_;
}

// The file counts as converted once it is replaced: a signal waits until
// the count says so. In place, the FILE is looked at once more after the
// sync, which may take long: a change made meanwhile keeps it as it is now.
// What is left is the short time from that look to the rename, which no
// rename can close.
bool FolderOutputs::replace(Slot& s) {
  const std::size_t index = static_cast<std::size_t>(&s - slots_.data());
  if (s.sync.error != 0) {
    say_write_error(s.target, s.writer, s.sync.error);
    cleanup::forget(index);
    return false;
  }
  const std::string& name = o_.files[s.file];
  if (o_.in_place) test_pause("synced " + name);
  if (!as_read(s)) {
    drop(s);
    return false;
  }
  const cleanup::SignalsHeldHere held;
  if (o_.in_place && !o_.in_place_suffix.empty()) {
    const std::string backup = name + o_.in_place_suffix;
    if (const int err = engine::keep_backup(name, backup)) {
      say_about(backup, 0, err == EEXIST ? kNameTaken : engine::system_reason(err));
      drop(s);
      return false;
    }
  }
  if (const int err = s.writer.replace()) {
    // Into DIR a free name that a file took meanwhile is never replaced.
    if (err == EEXIST && !o_.in_place) say_about(s.target, 0, kNameTaken);
    else say_write_error(s.target, s.writer, err);
    cleanup::forget(index);
    return false;
  }
  cleanup::forget(index);
  cleanup::set_converted(++replaced_);
  keep_folder(s);
  return true;
}

// Notes each folder once, so that finish syncs it a single time, after the replacements in it; the
// last one noted is tried before the search.
void FolderOutputs::keep_folder(const Slot& s) {
  std::string folder = s.writer.folder();
  if (!folders_.empty() && folders_.back() == folder) return;
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
}

void FolderOutputs::drop(Slot& s) {
  s.writer.discard();
  cleanup::forget(static_cast<std::size_t>(&s - slots_.data()));
}

std::size_t FolderOutputs::finish() {
  if (open_) drop(current());
  open_ = false;
  replace_ended(true);
  // After a failure, what was to follow it is removed.
  for (; ended_ > 0; --ended_, ++first_) {
    // The sync works on the slot's writer, so it must be over before the writer is discarded.
    syncs_.wait(slot(first_).sync);
    drop(slot(first_));
  }
  for (const std::string& folder : folders_) engine::sync_folder(folder);
  folders_.clear();
  return replaced_;
}

}  // namespace umconv
