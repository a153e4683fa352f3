// The temporary file of a write in progress, removed when INT, TERM or HUP
// ends the process, and the last word of a many-file run, said then; the
// process then ends by that signal as it would have.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

#include "converted_list.h"

namespace umconv::cleanup {

// Installs the handlers. Signals reach only the thread that called this:
// threads started inside a SignalsHeldHere scope keep them blocked.
void install();

// The temporary file to remove on a signal (one at a time); forget() once
// it is renamed or removed.
void remember(const std::string& temp_path);
void forget();

// While it lives, a signal writes list on standard error, with how many of
// its files are converted so far (none at first). Change the count only
// while the signals are held (SignalsHeldHere), together with what makes it
// true.
class ToldOnSignal {
 public:
  explicit ToldOnSignal(const ConvertedList& list);
  ~ToldOnSignal();
  ToldOnSignal(const ToldOnSignal&) = delete;
  ToldOnSignal& operator=(const ToldOnSignal&) = delete;
};
void set_converted(std::size_t count);

// While it lives, the calling thread holds the three signals back; threads
// it starts meanwhile inherit that and never take them.
class SignalsHeldHere {
 public:
  SignalsHeldHere();
  ~SignalsHeldHere();
  SignalsHeldHere(const SignalsHeldHere&) = delete;
  SignalsHeldHere& operator=(const SignalsHeldHere&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace umconv::cleanup
