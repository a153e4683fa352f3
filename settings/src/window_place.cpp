/*
 * Keeps the window's position, size, maximized state and splitter as six numbers in one section of
 * the settings file. Reading is all or nothing: one missing or malformed number means no place at
 * all.
 */
#include "settings/window_place.h"

#include <string>
#include <vector>

#include "engine/file_io.h"
#include "settings/settings_store.h"

namespace settings {

std::optional<WindowPlace> read_window_place(const SettingsStore& store) {
  std::string text;
  if (engine::read_whole_file(store.path(), text) != 0) return std::nullopt;
  // The file is read once for all six, so they belong to the same state of it. The order of the
  // keys fixes the indexes of v and n below.
  const std::vector<std::string> v =
      text_values_in(text,
                     {{names::kWindow, names::kLeft}, {names::kWindow, names::kTop}, {names::kWindow, names::kWidth},
                      {names::kWindow, names::kHeight}, {names::kWindow, names::kMaximized},
                      {names::kWindow, names::kSplitter}},
                     "");
  std::optional<std::int32_t> n[6];
  for (int i = 0; i < 6; ++i) {
    n[i] = parse_profile_number(v[static_cast<std::size_t>(i)]);
    if (!n[i]) return std::nullopt;
  }
  // Width and height must be positive; left and top may be negative.
  if (*n[2] <= 0 || *n[3] <= 0) return std::nullopt;
  return WindowPlace{*n[0], *n[1], *n[2], *n[3], *n[4] != 0, *n[5]};
}

void write_window_place(SettingsStore& store, const WindowPlace& p) {
  // One WriteTexts() call replaces the file once, so new and old numbers do not mix.
  store.WriteTexts(names::kWindow, {{names::kLeft, std::to_string(p.left)},
                                    {names::kTop, std::to_string(p.top)},
                                    {names::kWidth, std::to_string(p.width)},
                                    {names::kHeight, std::to_string(p.height)},
                                    {names::kMaximized, p.maximized ? "1" : "0"},
                                    {names::kSplitter, std::to_string(p.splitter)}});
}

}  // namespace settings
