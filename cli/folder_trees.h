// The folders among the FILEs. With -r, each one stands for the regular
// files of its tree: those of the folder and of its subfolders, by name in
// byte order, a subfolder's files where its name falls. Names that start
// with "." (hidden files and folders, editors' and umconv's own temporary
// files) are left out, and so are symbolic links found in the tree (not
// followed, as grep -r does), named pipes, devices and sockets. A FILE named
// on the command line is followed when it is a link.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace umconv {

// Puts each tree's files in the place of its FILE, and with --output-dir
// gives every FILE its name in DIR (o.result_names); trees gets the folders
// taken. A folder without -r, and -r without --output-dir or -i, are usage
// errors (status 2). Returns false once it has said that a folder of a tree
// could not be read.
bool take_folder_trees(Options& o, std::vector<std::string>& trees);

}  // namespace umconv
