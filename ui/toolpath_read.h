// The toolpath of a pane's text, read by the engine's path reader a piece at
// a time while the window paints: the same pieces a conversion run takes,
// read on a few workers.
#pragma once

#include <cstddef>

#include "engine/toolpath.h"

namespace ui {

class Busy;
class WindowPane;

// The path of the pane's text from offset from (in characters, as
// WindowPane::size() counts them) to its end; its lines count from 1 at the
// line that holds from. busy ticks between pieces.
engine::path::Path read_pane_path(const WindowPane& pane, std::size_t from, const engine::path::Reading& reading,
                                  Busy& busy);

}  // namespace ui
