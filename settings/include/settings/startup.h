// Start-up of the window program: where its files are (a portable copy in
// the program's folder, an installed one per user), creating them, and the
// one settings store every command uses once it is open.
#pragma once

#include <functional>
#include <string>

#include "engine/directives.h"

namespace settings {

class SettingsStore;

// Program-wide values set by open_settings_store. A portable copy keeps its
// files in the program's folder; an installed copy keeps them per user:
//   IniPath     $XDG_CONFIG_HOME/umconv/setting.ini (default ~/.config/umconv/)
//   WorkFile()  $XDG_STATE_HOME/umconv/temp.txt (default ~/.local/state/umconv/)
extern std::string ExeDir;   // the program's folder, ending in "/"
extern std::string IniPath;  // portable: ExeDir + "setting.ini"
std::string WorkFile();      // portable: ExeDir + "temp.txt" (ExeDir is set first when empty);
                             // installed: its folder is created when missing

// The file the install rules lay down beside an installed program file. A
// copy without it, such as the build folder's, is portable.
inline constexpr const char* kInstalledMarker = "installed";
// Whether the marker is beside the program file.
bool program_is_installed();
// The per-user folders of an installed copy, ending in "/". The XDG
// variables count only when they hold an absolute path; the home folder is
// $HOME, or the user's entry in the password database when that is unset.
std::string user_config_dir();  // $XDG_CONFIG_HOME/umconv/
std::string user_state_dir();   // $XDG_STATE_HOME/umconv/

// Where the program file lives: the folder of /proc/self/exe, ending in "/".
// Tests replace it with a temporary folder.
using ExeDirSource = std::function<std::string()>;
void set_exe_dir_source(ExeDirSource source);  // nullptr restores the default
std::string program_exe_dir();

// The letter lists an installed copy's first start writes into its new
// settings file.
inline constexpr const char* kFirstDivisible = "XYZIJKR";
inline constexpr const char* kFirstNonDivisible = "NGFSTMHDP";

// Start-up step: creates empty "temp.txt" and "setting.ini" when missing,
// sets ExeDir and IniPath, and opens the store when a file exists at IniPath
// (writing "chek" and the two directive keys that are missing: empty, or
// kFirstDivisible and kFirstNonDivisible in an installed copy's settings
// file that this start created). A portable
// copy creates the two files in the working directory, an installed one at
// WorkFile() and IniPath, with their folders, and nothing in the working
// directory. Returns whether the store is open. Throws FileCreateError or
// SettingsWriteError.
bool open_settings_store();

// The store once it is open (at start-up or by settings_store()), or nothing.
SettingsStore* opened_settings_store();
// The store for a command that needs one. When start-up left it unopened it
// is opened on IniPath now, creating an empty file there when none exists
// (ExeDir and IniPath are set first when start-up did not get that far).
// When even that fails the store is open all the same: its writes raise
// SettingsWriteError and its reads give their defaults.
SettingsStore& settings_store();
// Forgets the store, ExeDir and IniPath (tests start each case afresh).
void reset_settings_store();

// Reads both directive lists and builds the set from them.
void load_directives(const SettingsStore& store, engine::DirectiveSet& set);

// Adds one completed conversion run to the usage counter (wrapping in 32 bits).
void count_run(SettingsStore& store);

}  // namespace settings
