// The desktop's application for a file, as the desktop's own file managers
// find it: the file's content type, then that type's default application
// from the freedesktop.org MIME-applications lists. GIO implements those
// lists; its headers stay in this file's source, away from Qt's.
#pragma once

#include <string>

namespace ui {

// Whether the desktop's default application for file (a path) is this
// program: its desktop entry's id is own_entry (such as
// "com.example.umconv.desktop"), or the program the entry runs is
// program_file. False when the file's type has no default application.
bool desktop_default_is(const std::string& file, const std::string& own_entry, const std::string& program_file);

}  // namespace ui
