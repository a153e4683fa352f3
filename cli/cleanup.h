// The temporary files of the writes in progress, removed when INT, TERM or
// HUP ends the process, and the last word of a many-file run, said then; the
// process then ends by that signal as it would have.
#pragma once

#include <signal.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "converted_list.h"

namespace umconv::cleanup {

// Installs the handlers. Signals reach only the thread that called this:
// threads started inside a SignalsHeldHere scope keep them blocked.
void install();

// The temporary files to remove on a signal, each in a slot of its own
// (below kTempSlots); forget() once it is renamed or removed. Called on the
// thread that takes the signals.
inline constexpr std::size_t kTempSlots = 160;
void remember(const std::string& temp_path, std::size_t slot = 0);
void forget(std::size_t slot = 0);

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

// Starts a thread that never takes the signals.
std::thread start_thread(std::function<void()> work);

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
