/*
 * Looks up a file's content type, then the desktop's default application for it, and launches that
 * application only after checking that it is not this program itself; an earlier failure returns
 * before anything starts.
 */
#include "desktop_default.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <climits>
#include <memory>

namespace ui {
namespace {

// unique_ptr skips the deleter for null, so a GIO call that returned nothing needs no check here.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// The path with every link followed, or empty.
std::string canonical(const char* path) {
  char buf[PATH_MAX];
  return path != nullptr && ::realpath(path, buf) != nullptr ? std::string(buf) : std::string();
}

// Either match suffices: own_entry equals the entry's id, or both executables resolve to one real
// file, so a link /usr/bin/a to /opt/a matches program_file /opt/a.
bool is_own(GAppInfo* app, const std::string& own_entry, const std::string& program_file) {
  if (const char* id = g_app_info_get_id(app); id != nullptr && !own_entry.empty() && own_entry == id) return true;
  const char* executable = g_app_info_get_executable(app);
  gchar* found = executable != nullptr ? g_find_program_in_path(executable) : nullptr;
  // Two unresolvable paths both give empty strings, which would compare equal without the
  // emptiness test.
  const bool ours = found != nullptr && !canonical(found).empty() && canonical(found) == canonical(program_file.c_str());
  g_free(found);
  return ours;
}

}  // namespace

DesktopOpen open_with_desktop_default(const std::string& file, const std::string& own_entry,
                                      const std::string& program_file) {
  const Owned<GFile> place(g_file_new_for_path(file.c_str()));
  const Owned<GFileInfo> info(
      g_file_query_info(place.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // The string belongs to info, which must outlive it.
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) return DesktopOpen::no_application;
  const Owned<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) return DesktopOpen::no_application;
  if (is_own(app.get(), own_entry, program_file)) return DesktopOpen::own;
  // The application is started as a process of its own (or asked over the
  // session bus, where its entry says so); GIO does not wait for it.
  GList files = {place.get(), nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(app.get(), &files, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched ? DesktopOpen::opened : DesktopOpen::failed;
}

}  // namespace ui
