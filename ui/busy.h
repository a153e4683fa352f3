// Work of a command that may take long (reading a large program, converting
// it), done off the window's thread so that the window keeps painting. The
// user's keys and clicks wait until the work is done, as they would if it
// ran on the window's thread; past about half a second a progress box says
// what the window is doing.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ui {

// How long work runs before the progress box shows.
inline constexpr int kProgressAfterMs = 500;

// Runs work on a thread of its own and returns when it is done; an exception
// it raises is raised again here. The work must not touch any widget.
void run_busy(QWidget* owner, const QString& doing, const std::function<void()>& work);

}  // namespace ui
