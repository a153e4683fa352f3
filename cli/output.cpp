/*
 * Takes result bytes to standard output, or into a writer that puts them at the path in commit().
 * Calls go open, write, commit; for standard output, open and commit do nothing. While the
 * temporary file has a name, a cleanup slot holds it for signals.
 */
#include "output.h"

#include <unistd.h>

#include "cleanup.h"
#include "messages.h"

namespace umconv {

Output::~Output() {
  // Discarded before the slot is forgotten, so that a signal in between still finds the temporary
  // file's name.
  file_.discard();
  cleanup::forget(slot_);
}

bool Output::open() {
  if (!path_) return true;
  const int err = file_.open(*path_);
  if (err != 0) return fail(err);
  if (!file_.temp_path().empty()) cleanup::remember(file_.temp_path(), slot_);
  return true;
}

bool Output::write(std::string_view bytes) {
  const int err = path_ ? file_.write(bytes) : engine::write_all(STDOUT_FILENO, bytes);
  return err == 0 || fail(err);
}

// The signals wait while the result is named beside OUT and renamed over
// it, so that they leave no name behind.
bool Output::commit() {
  if (!path_) return true;
  int err = file_.sync();
  if (err == 0) {
    const cleanup::SignalsHeldHere held;
    err = file_.replace();
    cleanup::forget(slot_);
  }
  if (err != 0) return fail(err);
  // A rename lasts through a crash only once its folder is synced too.
  if (file_.renames()) engine::sync_folder(file_.folder());
  return true;
}

void say_write_error(const std::string& path, const engine::AtomicFileWriter& file, int err) {
  if (file.folder_refused()) {
    say_about(path, 0, "cannot create a file in " + file.folder() + ": " + engine::system_reason(err));
  } else {
    say_about(path, 0, engine::system_reason(err));
  }
}

bool Output::fail(int err) {
  if (path_) {
    say_write_error(*path_, file_, err);
  } else {
    say("standard output: " + engine::system_reason(err));
  }
  return false;
}

}  // namespace umconv
