#include "settings/startup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/codepage.h"
#include "settings/settings_store.h"

namespace settings {

std::string ExeDir;
std::string IniPath;

namespace {

ExeDirSource g_exe_dir_source;
std::optional<SettingsStore> g_store;
bool g_installed = false;
std::string g_work_file;

std::string with_trailing_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// A file is there when the name exists and is not a folder.
bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Creates path as an empty file unless a file is already there. Returns 0 or
// the error code. O_EXCL never truncates a file that appeared meanwhile.
int create_empty_file(const std::string& path) {
  if (file_exists(path)) return 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int err = errno;
    if (err != EEXIST) return err;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
  }
  return ::close(fd) == 0 ? 0 : errno;
}

// Creates the folders of path that are missing, up to its last "/", each
// readable by the user alone. Returns 0 or the error code, with the folder
// that could not be made in failed when given; a file where a folder should
// be is ENOTDIR.
int create_folders_of(const std::string& path, std::string* failed = nullptr) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (failed != nullptr) *failed = dir;
    return err == EEXIST ? ENOTDIR : err;
  }
  return 0;
}

const char* home_variable() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : nullptr;
}

std::string home_dir() {
  if (const char* home = home_variable()) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return "";
}

// The value of an XDG variable when it holds an absolute path, the only
// values that count.
const char* absolute_variable(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The program's folder below $variable, or below the home folder's
// fallback when the variable holds no absolute path.
std::string user_dir(const char* variable, const char* fallback) {
  const char* value = absolute_variable(variable);
  const std::string base = value != nullptr ? value : with_trailing_slash(home_dir()) + fallback;
  return with_trailing_slash(base) + "umconv/";
}

// Russian text of the program's own as code-page bytes.
std::string russian(std::string_view utf8) { return engine::utf8_to_cp1251(utf8).value_or("?"); }

// For an installed copy's start-up error: the folder or file that could not
// be made, and where user_dir() took its path from.
std::string not_made(const std::string& path, bool folder, const char* variable) {
  std::string where = russian(folder ? "Не удалось создать папку \"" : "Не удалось создать файл \"");
  where += engine::path_for_message(path);
  where += russian(folder ? "\": путь к ней " : "\": путь к нему ");
  const char* value = std::getenv(variable);
  if (absolute_variable(variable) != nullptr) {
    where += russian("задан переменной ") + variable;
  } else {
    where += russian(home_variable() != nullptr ? "взят из переменной HOME, так как "
                                                : "взят из учётной записи пользователя, так как ");
    where += variable;
    where += russian(value != nullptr && *value != '\0' ? " задаёт относительный путь" : " не задана");
    if (home_variable() == nullptr) where += russian(", а HOME не задана");
  }
  return where + ".";
}

void set_paths() {
  ExeDir = program_exe_dir();
  g_installed = file_exists(ExeDir + kInstalledMarker);
  IniPath = (g_installed ? user_config_dir() : ExeDir) + "setting.ini";
  g_work_file = (g_installed ? user_state_dir() : ExeDir) + "temp.txt";
}

// ExeDir and IniPath, for a command that runs when start-up did not get as far
// as setting them.
void ensure_paths() {
  if (ExeDir.empty()) set_paths();
}

// The start-up files of a portable copy: created under their bare names, in
// the working directory.
void create_portable_files() {
  for (const char* name : {"temp.txt", "setting.ini"}) {
    if (const int err = create_empty_file(name); err != 0) throw FileCreateError(err);
  }
}

// The start-up files of an installed copy, in the per-user folders. An error
// names the folder or file it could not make and where its path came from.
// Returns whether the settings file is new.
bool create_user_files() {
  const bool ini_new = !file_exists(IniPath);
  const std::pair<const std::string*, const char*> files[] = {{&g_work_file, "XDG_STATE_HOME"},
                                                              {&IniPath, "XDG_CONFIG_HOME"}};
  for (const auto& [path, variable] : files) {
    std::string folder;
    if (const int err = create_folders_of(*path, &folder); err != 0)
      throw FileCreateError(err, not_made(folder, true, variable));
    if (const int err = create_empty_file(*path); err != 0) throw FileCreateError(err, not_made(*path, false, variable));
  }
  return ini_new;
}

}  // namespace

std::string WorkFile() {
  ensure_paths();
  // The folder may have gone since start-up, or start-up never made it; a
  // failure here shows when the file is written.
  if (g_installed) create_folders_of(g_work_file);
  return g_work_file;
}

bool program_is_installed() { return file_exists(program_exe_dir() + kInstalledMarker); }
std::string user_config_dir() { return user_dir("XDG_CONFIG_HOME", ".config"); }
std::string user_state_dir() { return user_dir("XDG_STATE_HOME", ".local/state"); }

void set_exe_dir_source(ExeDirSource source) { g_exe_dir_source = std::move(source); }

std::string program_exe_dir() {
  if (g_exe_dir_source) return with_trailing_slash(g_exe_dir_source());
  char buf[PATH_MAX];
  const ssize_t len = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len > 0) {
    const std::string exe(buf, static_cast<std::size_t>(len));
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) return exe.substr(0, slash + 1);
  }
  // Without /proc the program's folder is unknown; the working directory is
  // the best guess.
  if (::getcwd(buf, sizeof buf) != nullptr) return with_trailing_slash(buf);
  return "./";
}

bool open_settings_store() {
  g_store.reset();
  // An installed copy's first start gives its new settings file the usual
  // letter lists, so that a new user converts at once; a portable copy's
  // lists start empty.
  bool first_lists = false;
  if (program_is_installed()) {
    set_paths();
    first_lists = create_user_files();
  } else {
    // The store itself is the file in the program's folder.
    create_portable_files();
    set_paths();
  }
  if (!file_exists(IniPath)) return false;
  SettingsStore& store = g_store.emplace(IniPath);
  store.WriteNumber(names::kHemly, names::kChek, 1);
  if (!store.HasSection(names::kDivisible))
    store.WriteText(names::kDivisible, names::kDelDirect, first_lists ? kFirstDivisible : "");
  if (!store.HasSection(names::kNonDivisible))
    store.WriteText(names::kNonDivisible, names::kBukDirect, first_lists ? kFirstNonDivisible : "");
  return true;
}

SettingsStore* opened_settings_store() { return g_store ? &*g_store : nullptr; }

SettingsStore& settings_store() {
  if (!g_store) {
    // Start-up left the store unopened: the program was started from another
    // folder and none is next to the program, or creating the start-up files
    // failed. Settings should work whatever folder the program was started
    // from, so the store is opened on IniPath now, with an empty file created
    // there when none exists. Should that fail too the store is opened all
    // the same: each write then fails with "Unable to write to" and the path,
    // and reads give their defaults.
    ensure_paths();
    if (g_installed) create_folders_of(IniPath);
    create_empty_file(IniPath);
    g_store.emplace(IniPath);
  }
  return *g_store;
}

void reset_settings_store() {
  g_store.reset();
  ExeDir.clear();
  IniPath.clear();
  g_installed = false;
  g_work_file.clear();
}

void load_directives(const SettingsStore& store, engine::DirectiveSet& set) {
  const std::string divisible = store.ReadText(names::kDivisible, names::kDelDirect, "");
  const std::string non_divisible = store.ReadText(names::kNonDivisible, names::kBukDirect, "");
  set.build_directives(divisible, non_divisible);
}

void count_run(SettingsStore& store) {
  const std::int32_t n = store.ReadNumber(names::kHemly, names::kRunCount, 0);
  // The counter wraps in 32 bits: after 2147483647 comes -2147483648.
  const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
  store.WriteNumber(names::kHemly, names::kRunCount, next);
}

}  // namespace settings
