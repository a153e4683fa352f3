#include "targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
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
    const auto [at, added] = first.emplace(key_of(*ids[i]), i);
    if (!added)
      usage_error("\"" + o.files[at->second] + "\" and \"" + o.files[i] +
                  "\" are the same file: it would be converted twice");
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

void refuse_results_over_inputs(const Options& o, const std::vector<std::optional<FileIdentity>>& ids) {
  const std::optional<FileIdentity> dir = identity_at(*o.output_dir);
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string& name = o.files[i];
    const std::string result = (fs::path(*o.output_dir) / fs::path(name).filename()).string();
    const std::optional<FileIdentity> there = identity_at(result);
    if (!ids[i] || !there || !same_file(*ids[i], *there)) continue;
    const std::optional<FileIdentity> folder = identity_at(folder_of(name));
    if (dir && folder && same_file(*dir, *folder))
      usage_error("--output-dir is the folder of " + name + ": use -i to convert in place");
    usage_error("--output-dir: " + result + " is " + name + " under another name: use -i to convert in place");
  }
}

}  // namespace

void refuse_overwriting_inputs(const Options& o) {
  if (!o.in_place && !o.output_dir) return;
  std::vector<std::optional<FileIdentity>> ids;
  for (const std::string& name : o.files) ids.push_back(identity_at(name));
  if (o.in_place) refuse_twice(o, ids);
  if (o.in_place && !o.in_place_suffix.empty()) {
    refuse_backups_over_inputs(o);
    refuse_existing_backups(o, ids);
  }
  if (o.output_dir) refuse_results_over_inputs(o, ids);
}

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
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char to[PATH_MAX];
      const ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
      say_about(path, 0, "a symbolic link to " + std::string(to, n > 0 ? static_cast<std::size_t>(n) : 0) +
                             ", which does not exist");
      return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      say_about(path, 0, "cannot create the folder in " + parent.string() + ": " + engine::system_reason(err));
      return false;
    }
  }
  return true;
}

}  // namespace umconv
