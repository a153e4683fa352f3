// Where the main window was when it last closed: its place and size on the
// screen, whether it was maximised, and the source pane's width, kept in the
// settings file's section "window" (numbers in pixels).
#pragma once

#include <optional>

namespace settings {

class SettingsStore;

struct WindowPlace {
  int left = 0, top = 0;       // the frame's top left corner
  int width = 0, height = 0;   // the inside's size (without the frame) when not maximised
  bool maximized = false;
  int splitter = 0;            // the source pane's width
  bool operator==(const WindowPlace&) const = default;
};

// The stored place, or nothing when the section lacks a key or a size is not
// positive (the window then opens at its first size).
std::optional<WindowPlace> read_window_place(const SettingsStore& store);
// Writes the section's six keys, the file replaced once. Throws
// SettingsWriteError.
void write_window_place(SettingsStore& store, const WindowPlace& place);

}  // namespace settings
