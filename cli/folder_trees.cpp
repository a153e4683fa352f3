/*
 * Replaces each folder among the FILEs by the regular files below it, in a fixed order. The paths
 * to read and the names for results grow in step, so one index serves both. The options are
 * changed only after the last walk: a folder that cannot be read leaves the FILEs as given.
 */
#include "folder_trees.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "messages.h"

namespace umconv {
namespace {

namespace fs = std::filesystem;

// A file found in a tree: its path to read, and its path below the tree.
struct Found {
  std::string path, below;
};

// An empty folder adds no slash, so paths below a tree stay relative: "" and "a.txt" give "a.txt".
std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// An error counts as not a folder: a missing path stays in the list as a FILE.
bool is_folder(const std::string& path) {
  std::error_code ec;
  return path != "-" && fs::is_directory(path, ec);
}

// Adds the files below folder (below: its path under the tree) to found.
bool walk(const std::string& folder, const std::string& below, std::vector<Found>& found) {
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;  // name, whether a folder
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    // The status is of the entry itself, so symbolic links are passed over and a link back up the
    // tree cannot make the walk endless.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status) || fs::is_regular_file(status)) entries.emplace_back(name, fs::is_directory(status));
  }
  if (ec) {
    say_about(folder, 0, ec.message());
    return false;
  }
  // Directory order is unspecified; sorting makes the FILE order repeatable.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, sub] : entries) {
    if (!sub) {
      // For tree "in", the file in/a/b.txt is kept as "in/a/b.txt" and "a/b.txt".
      found.push_back({joined(folder, name), joined(below, name)});
    } else if (!walk(joined(folder, name), joined(below, name), found)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool take_folder_trees(Options& o, std::vector<std::string>& trees) {
  if (o.recursive && !o.output_dir && !o.in_place) usage_error("-r needs --output-dir or -i");
  std::vector<std::string> files, names;
  for (const std::string& file : o.files) {
    if (!is_folder(file)) {
      files.push_back(file);
      names.push_back(fs::path(file).filename().string());
      continue;
    }
    if (!o.recursive) usage_error("\"" + file + "\" is a folder: -r with --output-dir or -i converts the files in it");
    std::vector<Found> found;
    if (!walk(file, "", found)) return false;
    if (found.empty()) say_about(file, 0, "no file to convert in this folder tree", Severity::Warning);
    for (Found& f : found) {
      files.push_back(std::move(f.path));
      names.push_back(std::move(f.below));
    }
    trees.push_back(file);
  }
  o.files = std::move(files);
  if (o.output_dir) o.result_names = std::move(names);
  return true;
}

}  // namespace umconv
