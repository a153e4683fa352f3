// The desktop's application for a file, as the desktop's own file managers
// find and start it: the file's content type, then that type's default
// application from the freedesktop.org MIME-applications lists. GIO
// implements those lists; its headers stay in this file's source, away from
// Qt's.
#pragma once

#include <string>

namespace ui {

// What opening a file with the desktop's application came to.
enum class DesktopOpen {
  opened,          // the application was started on the file
  no_application,  // the file's type has none
  own,             // it is this program, which is not started
  failed,          // it could not be started
};

// Starts the desktop's default application for file (a path) on it, unless
// that application is this program: its desktop entry's id is own_entry
// (such as "com.example.umconv.desktop"), or the program the entry runs is
// program_file. Never waits for the application.
DesktopOpen open_with_desktop_default(const std::string& file, const std::string& own_entry,
                                      const std::string& program_file);

}  // namespace ui
