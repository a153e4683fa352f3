/*
 * Works out where each result goes, makes the output folder, and refuses a run whose results or
 * backups would land on its own inputs or on each other. refuse_overwriting_inputs takes each
 * FILE's identity (device and inode) once and hands the list, in the order of o.files, to checks
 * for in-place runs and for --output-dir. Comparing identities as well as names catches links and
 * other spellings of a path. What a check finds is told through usage_error.
 */
#include "targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/file_io.h"
#include "file_identity.h"
#include "messages.h"

namespace umconv {
namespace {

namespace fs = std::filesystem;
using Key = std::pair<dev_t, ino_t>;

Key key_of(const FileIdentity& id) { return {id.device, id.inode}; }

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

void refuse_twice(const Options& o, const std::vector<std::optional<FileIdentity>>& ids) {
  std::map<Key, std::size_t> first;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i]) continue;
    // emplace leaves an existing entry alone, so at is the earlier FILE: if FILEs 0 and 2 are the
    // same, i = 2 finds 0.
    const auto [at, added] = first.emplace(key_of(*ids[i]), i);
    if (!added)
      usage_error("\"" + o.files[at->second] + "\" and \"" + o.files[i] +
                  "\" are the same file: it would be converted twice");
  }
}

// A device or a pipe has nothing to rename over, and a backup of one would
// be a new name for it in its folder (/dev/null.bak).
void refuse_other_than_regular(const Options& o) {
  for (const std::string& name : o.files) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes; a name it cannot look up is left
    // alone here.
    if (::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    const char* kind = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISFIFO(st.st_mode)                     ? "a named pipe"
                       : S_ISSOCK(st.st_mode)                     ? "a socket"
                                                                  : "not a regular file";
    usage_error("\"" + name + "\" is " + kind + ": -i converts regular files only");
  }
}

void refuse_backups_over_inputs(const Options& o) {
  // Each FILE by the file it names and by the name itself (a link).
  std::map<Key, std::size_t> inputs;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    for (const auto& id : {identity_at(o.files[i]), link_identity_at(o.files[i])})
      if (id) inputs.emplace(key_of(*id), i);
  }
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string backup = o.files[i] + o.in_place_suffix;
    for (const auto& id : {identity_at(backup), link_identity_at(backup)}) {
      if (!id) continue;
      const auto hit = inputs.find(key_of(*id));
      // With a and a.bak as FILEs and the suffix .bak, the backup of FILE 0 hits FILE 1. A hit on
      // i itself is let through: the backup name is then another name of the same FILE.
      if (hit != inputs.end() && hit->second != i)
        usage_error("\"" + o.files[hit->second] + "\" is both a FILE to convert and the backup of \"" + o.files[i] +
                    "\"");
    }
  }
}

// A second run of -i.bak would put the converted file in the place of the
// only copy of the original. A hard link to the FILE itself is its backup
// already.
void refuse_existing_backups(const Options& o, const std::vector<std::optional<FileIdentity>>& ids) {
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string backup = o.files[i] + o.in_place_suffix;
    const std::optional<FileIdentity> there = link_identity_at(backup);
    if (there && !(ids[i] && same_file(*ids[i], *there)))
      usage_error("the backup \"" + backup + "\" of \"" + o.files[i] + "\" is there already: a backup is never replaced");
  }
}

void refuse_same_result_names(const Options& o) {
  // A copy is sorted, as result_names must keep matching files by index. x/a.nc and y/a.nc, both
  // named a.nc in DIR, end up side by side and are refused.
  std::vector<std::string> names = o.result_names;
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) usage_error("two files named \"" + *twice + "\" for one folder");
}

// Whether path is folder or lies below it; both made absolute, their links
// followed as far as they exist.
bool lies_in(const fs::path& path, const fs::path& folder) {
  // Compared part by part, so /a/b/c is in /a/b but /a/bc is not. A folder that ends in a slash
  // has an empty last part; a mismatch there still means the whole folder matched.
  const auto [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return in_folder == folder.end() || (std::next(in_folder) == folder.end() && in_folder->empty());
}

fs::path resolved(const std::string& path) {
  std::error_code ec;
  // weakly_canonical accepts a path whose end does not exist yet, as DIR may not; if it reports an
  // error, the path is used as given.
  const fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
  return ec ? fs::path(path) : p;
}

// The results of a tree inside that tree would be converted by the next
// run of -r, over and over.
void refuse_results_in_trees(const Options& o, const std::vector<std::string>& trees) {
  if (trees.empty()) return;
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < o.files.size(); ++i) folders.push_back(folder_of(result_path(o, i)));
  // DIR can lie outside a tree while a link below it leads in, so the folder of each result is
  // checked as well, each distinct one once per tree.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  const fs::path dir = resolved(*o.output_dir);
  for (const std::string& tree : trees) {
    const fs::path root = resolved(tree);
    if (lies_in(dir, root)) usage_error("--output-dir " + *o.output_dir + " is inside " + tree + ", a folder converted with -r");
    for (const std::string& folder : folders)
      if (lies_in(resolved(folder), root))
        usage_error("--output-dir: " + folder + " leads into " + tree + ", a folder converted with -r");
  }
}

// A result replaces what stands at its name in DIR, and never writes
// through a symbolic link there; it must not take the place of a FILE, nor
// of another result.
void refuse_results_over_inputs(const Options& o, const std::vector<std::optional<FileIdentity>>& ids) {
  const std::size_t n = o.files.size();
  // Each FILE by the file it names and by the name itself (a link); each
  // result by what stands at its name.
  std::map<Key, std::size_t> inputs, results;
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& id : {ids[i], link_identity_at(o.files[i])})
      if (id) inputs.emplace(key_of(*id), i);
  }
  // at is what stands at the result's name, a link itself included; through is the file reached by
  // following it.
  std::vector<std::optional<FileIdentity>> at(n), through(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string result = result_path(o, i);
    at[i] = link_identity_at(result);
    through[i] = identity_at(result);
    if (at[i]) results.emplace(key_of(*at[i]), i);
  }
  // Gives the index of a FILE other than i that the map holds for id, or none. The maps keep the
  // lowest index for an identity.
  auto other = [](const std::map<Key, std::size_t>& map, const std::optional<FileIdentity>& id, std::size_t i) {
    const auto hit = id ? map.find(key_of(*id)) : map.end();
    return hit != map.end() && hit->second != i ? std::optional<std::size_t>(hit->second) : std::nullopt;
  };
  const std::optional<FileIdentity> dir = identity_at(*o.output_dir);
  for (std::size_t i = 0; i < n; ++i) {
    if (!at[i]) continue;
    const std::string& name = o.files[i];
    const std::string result = result_path(o, i);
    // other leaves i out, so a result that falls on its own FILE is caught here. The folder
    // comparison just picks the message.
    if (ids[i] && through[i] && same_file(*ids[i], *through[i])) {
      const std::optional<FileIdentity> folder = identity_at(folder_of(name));
      if (dir && folder && same_file(*dir, *folder))
        usage_error("--output-dir is the folder of " + name + ": use -i to convert in place");
      usage_error("--output-dir: " + result + " is " + name + " under another name: use -i to convert in place");
    }
    if (const auto j = other(inputs, at[i], i))
      usage_error("--output-dir: " + result + " is " + o.files[*j] + " under another name, a FILE of this run");
    if (at[i]->link) {
      if (const auto j = other(inputs, through[i], i))
        usage_error("--output-dir: " + result + " is a symbolic link to " + o.files[*j] + ", a FILE of this run");
      if (const auto j = other(results, through[i], i))
        usage_error("--output-dir: " + result + " is a symbolic link to " + result_path(o, *j) + ", the result of " +
                    o.files[*j]);
    }
    // Different names can still be one file, such as two hard links, or A.nc and a.nc where the
    // file system ignores case. If results 0 and 2 share a file, i = 0 finds itself and i = 2
    // finds 0.
    if (const auto j = other(results, at[i], i))
      usage_error("--output-dir: " + result_path(o, std::min(i, *j)) + " and " + result_path(o, std::max(i, *j)) +
                  " are one file: two results would land on it");
  }
}

}  // namespace

void refuse_overwriting_inputs(const Options& o, const std::vector<std::string>& trees) {
  if (!o.in_place && !o.output_dir) return;
  std::vector<std::optional<FileIdentity>> ids;
  for (const std::string& name : o.files) ids.push_back(identity_at(name));
  if (o.in_place) {
    refuse_twice(o, ids);
    refuse_other_than_regular(o);
  }
  if (o.in_place && !o.in_place_suffix.empty()) {
    refuse_backups_over_inputs(o);
    refuse_existing_backups(o, ids);
  }
  if (o.output_dir) {
    refuse_same_result_names(o);
    refuse_results_in_trees(o, trees);
    refuse_results_over_inputs(o, ids);
  }
}

// Needs output_dir set and a result name for each FILE. The folders mm and mm/ both give mm/a.nc;
// an empty DIR gives the bare name.
std::string result_path(const Options& o, std::size_t file) {
  const std::string& dir = *o.output_dir;
  return dir.empty() || dir.back() == '/' ? dir + o.result_names[file] : dir + "/" + o.result_names[file];
}

// Makes each level from the top: for a/b/c it tries a, a/b, then a/b/c. Folders made before a
// failure stay. An empty dir makes nothing and succeeds.
bool make_output_folder(const std::string& dir) {
  fs::path made;
  for (const fs::path& part : fs::path(dir)) {
    if (part.empty()) continue;  // the end of "mm/"
    const fs::path parent = made.empty() ? fs::path(".") : made;
    made /= part;
    const std::string path = made.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      say_about(path, 0, "not a folder");
      return false;
    }
    // Without this, mkdir on a link that leads nowhere would fail with EEXIST, which passes below
    // as if the folder were there.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char to[PATH_MAX];
      // readlink adds no terminating null, so its length is passed on; a failure, -1, leaves the
      // target's name empty.
      const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
      say_about(path, 0, "a symbolic link to " + std::string(to, n > 0 ? static_cast<std::size_t>(n) : 0) +
                             ", which does not exist");
      return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      // Kept at once, since building the message may change errno.
      const int err = errno;
      say_about(path, 0, "cannot create the folder in " + parent.string() + ": " + engine::system_reason(err));
      return false;
    }
  }
  return true;
}

}  // namespace umconv
