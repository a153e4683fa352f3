// The files and folders a run writes, looked at before anything is written:
// no input may be converted twice or written over by another's result or
// backup, no backup replaced, and a result folder is made with messages
// that say where it failed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "options.h"

namespace umconv {

// With --in-place or --output-dir: a usage error (status 2) when a FILE is
// named twice (by another path or link: the same device and inode), when
// -i is given a FILE that is no regular file, when a backup FILE + SUFFIX is
// another FILE or is there already (but for a hard link to its FILE), when
// a result would land on its own FILE (DIR is the FILE's folder, or holds
// another name of it) or on another FILE, when a result's name is a symbolic
// link to another FILE or to another result, when two results share a name
// or a file, or when DIR or a folder of the results is inside one of the
// folder trees of -r.
void refuse_overwriting_inputs(const Options& o, const std::vector<std::string>& trees);

// Where FILE number file's result goes with --output-dir: DIR/its name.
std::string result_path(const Options& o, std::size_t file);

// Makes the folder and its parents as needed. Returns whether it is there;
// otherwise says which part could not be made and why.
bool make_output_folder(const std::string& dir);

}  // namespace umconv
