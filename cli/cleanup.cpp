#include "cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace umconv::cleanup {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temp[PATH_MAX + 1];  // written only with the signals held
const ConvertedList* g_list = nullptr;  // likewise
std::size_t g_converted = 0;            // likewise

sigset_t the_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

extern "C" void on_signal(int sig) {
  if (g_temp[0] != '\0') ::unlink(g_temp);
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
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void set_temp(const char* path) {
  held([&] {
    std::strncpy(g_temp, path, PATH_MAX);
    g_temp[PATH_MAX] = '\0';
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

void remember(const std::string& temp_path) { set_temp(temp_path.c_str()); }
void forget() { set_temp(""); }

ToldOnSignal::ToldOnSignal(const ConvertedList& list) {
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

}  // namespace umconv::cleanup
