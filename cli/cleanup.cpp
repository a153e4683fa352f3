/*
 * Removes temporary files and writes the list of converted ones when SIGINT, SIGTERM or SIGHUP
 * ends the process. Other code changes the globals the handler reads only with those signals
 * blocked in its thread. The mask is per thread, so workers must come from start_thread, or the
 * handler could run on one of them in the middle of a change.
 */
#include "cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace umconv::cleanup {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temps[kTempSlots][PATH_MAX + 1];  // written only with the signals held
const ConvertedList* g_list = nullptr;  // likewise
std::size_t g_converted = 0;            // likewise

sigset_t the_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

extern "C" void on_signal(int sig) {
  for (const char* temp : g_temps)
    if (temp[0] != '\0') ::unlink(temp);
  if (g_list != nullptr) g_list->write(STDERR_FILENO, g_converted);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered, by default, once the handler returns
}

// Runs change with the signals held.
template <class Change>
void held(Change change) {
  const sigset_t set = the_signals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  change();
  // The mask found is put back rather than the signals unblocked, so a change made under
  // SignalsHeldHere leaves them held.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void set_temp(std::size_t slot, const std::string& path) {
  char* const temp = g_temps[slot];
  const std::size_t length = std::min<std::size_t>(path.size(), PATH_MAX);
  held([&] {
    // An empty path, as forget passes, copies nothing and leaves only the terminator, which marks
    // the slot free for on_signal.
    std::memcpy(temp, path.data(), length);
    temp[length] = '\0';
  });
}

}  // namespace

void install() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kSignals) {
    struct sigaction old {};
    // A signal ignored when the process started (nohup) stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

void remember(const std::string& temp_path, std::size_t slot) { set_temp(slot, temp_path); }
void forget(std::size_t slot) { set_temp(slot, {}); }

ToldOnSignal::ToldOnSignal(const ConvertedList& list) {
  // Only the address is kept, so the list must outlive this object.
  held([&] {
    g_list = &list;
    g_converted = 0;
  });
}
ToldOnSignal::~ToldOnSignal() {
  held([] { g_list = nullptr; });
}
void set_converted(std::size_t count) {
  held([&] { g_converted = count; });
}

SignalsHeldHere::SignalsHeldHere() {
  const sigset_t set = the_signals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeldHere::~SignalsHeldHere() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

std::thread start_thread(std::function<void()> work) {
  // A new thread inherits this mask; the caller's own comes back on return.
  const SignalsHeldHere held;
  return std::thread(std::move(work));
}

}  // namespace umconv::cleanup
