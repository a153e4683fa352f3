/*
 * Asks GIO for the file's content type and for that type's default application, then tells whether
 * this is the same program, first by desktop entry id and then by the executable's real path.
 * Owned releases GIO's objects, while the path found for the executable is plain memory freed by
 * hand.
 */
#include "desktop_default.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <climits>
#include <memory>

namespace ui {
namespace {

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

}  // namespace

bool desktop_default_is(const std::string& file, const std::string& own_entry, const std::string& program_file) {
  const Owned<GFile> place(g_file_new_for_path(file.c_str()));
  const Owned<GFileInfo> info(
      g_file_query_info(place.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) return false;
  const Owned<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) return false;
  if (const char* id = g_app_info_get_id(app.get()); id != nullptr && !own_entry.empty() && own_entry == id)
    return true;
  const char* executable = g_app_info_get_executable(app.get());
  gchar* found = executable != nullptr ? g_find_program_in_path(executable) : nullptr;
  // Both paths are resolved, so a link to the program counts as the program; the empty check keeps
  // two failed lookups from comparing equal.
  const bool ours = found != nullptr && !canonical(found).empty() && canonical(found) == canonical(program_file.c_str());
  g_free(found);
  return ours;
}

}  // namespace ui
