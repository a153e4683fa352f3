// A file's toolpath bounds as umconv tells them: text lines in the
// report's form, or one JSON object.
#include <string>

#include "engine/json_text.h"
#include "messages.h"
#include "path_pass.h"

namespace umconv {
namespace {

using engine::path::kAxes;
using engine::path::kAxisLetters;
using engine::path::mm_text;
using engine::path::Path;
using engine::path::Range;
using engine::path::ratio_text;

// An empty range becomes "-", so its min and max are never shown as if they were measured.
std::string range_text(const Range& r) { return r.empty() ? "-" : mm_text(r.min) + " .. " + mm_text(r.max); }

std::string side_text(const char* side, const Path& p) {
  // Only 1 takes the singular: 0 gives "0 moves", 1 gives "1 move".
  auto counted = [](std::size_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
  };
  std::string s = std::string(side) + " " + counted(p.bounds.moves, "move", "moves") + ", " +
                  counted(p.bounds.not_followed, "line not followed", "lines not followed");
  if (p.bounds.inches) s += ", in inches (G20), drawn in mm";
  return s;
}

// Axes with an empty range are left out, so a side with none gives "{}".
std::string json_side(const Path& p) {
  std::string s = "{";
  for (int a = 0; a < kAxes; ++a) {
    const Range& r = p.bounds.axes[a];
    if (r.empty()) continue;
    // The length, not the index, decides on the comma: if axis 0 is skipped, s is still just "{"
    // at axis 1, which then gets no comma before it.
    if (s.size() > 1) s += ",";
    s += std::string("\"") + kAxisLetters[a] + "\":[" + mm_text(r.min) + "," + mm_text(r.max) + "]";
  }
  return s + "}";
}

}  // namespace

void tell_bounds(const FileBounds& b, bool json) {
  // With JSON the whole result is one object on one line, and none of the text lines below are
  // told.
  if (json) {
    std::fputs((bounds_json(b) + "\n").c_str(), stderr);
    return;
  }
  say_about(b.name, 0,
            std::string("toolpath bounds in mm (whole numbers without a point read as ") +
                (b.calculator ? "mm" : "increments") + "): " + side_text("source", b.source) + "; " +
                side_text("result", b.result),
            Severity::Warning);
  // Indexed by axis like bounds.axes, so compared[a] and axes[a] speak of the same axis.
  const auto compared = engine::path::compare(b.source.bounds, b.result.bounds);
  for (int a = 0; a < kAxes; ++a) {
    const engine::path::AxisComparison& c = compared[a];
    // Dropped only when neither side is set; with one set the line is told, and an empty range on
    // the other side shows as "-".
    if (!c.source && !c.result) continue;
    std::string line = std::string(1, kAxisLetters[a]) + ": source " + range_text(b.source.bounds.axes[a]) +
                       "; result " + range_text(b.result.bounds.axes[a]);
    // A ratio that is not above 0 is not printed, but the difference itself still is.
    if (c.differs) line += c.ratio > 0 ? "; differs, result/source " + ratio_text(c.ratio) : "; differs";
    say_about(b.name, 0, line, Severity::Warning);
  }
  // The lines not followed, the first 20 of each side.
  for (const auto& [side, path] : {std::pair{"source", &b.source}, std::pair{"result", &b.result}}) {
    std::size_t shown = 0;
    for (const engine::path::NotFollowed& n : path->not_followed) {
      // The count is tested before it is raised: entries 1 to 20 see 0 to 19 and are told, the
      // 21st sees 20 and stops.
      if (shown++ == 20) break;
      say_about(b.name, static_cast<long long>(n.line),
                std::string(side) + " line not followed: " + engine::path::describe(n.why) + " \"" +
                    n.text + "\"",
                Severity::Warning);
    }
    // Must stay in step with the limit of 20 in the loop above: 23 lines not followed tell 20 and
    // then "3 more", exactly 20 add nothing.
    if (path->bounds.not_followed > 20)
      say_about(b.name, 0, std::string(side) + ": " + std::to_string(path->bounds.not_followed - 20) +
                               " more lines not followed", Severity::Warning);
  }
}

// "moves" and "not followed" without a prefix are the source's counts. The lines not followed
// appear only as counts here, not with their text.
std::string bounds_json(const FileBounds& b) {
  std::string s = "{\"file\":" + engine::json_string(b.name) + ",\"kind\":\"bounds\",\"reading\":\"" +
                  (b.calculator ? "calculator" : "standard") + "\",\"source\":" + json_side(b.source) +
                  ",\"result\":" + json_side(b.result) + ",\"moves\":" + std::to_string(b.source.bounds.moves) +
                  ",\"not followed\":" + std::to_string(b.source.bounds.not_followed) +
                  ",\"result moves\":" + std::to_string(b.result.bounds.moves) +
                  ",\"result not followed\":" + std::to_string(b.result.bounds.not_followed);
  // Collected apart from s so that the "differs" key is left out altogether when no axis differs.
  std::string differs;
  const auto compared = engine::path::compare(b.source.bounds, b.result.bounds);
  for (int a = 0; a < kAxes; ++a) {
    if (!compared[a].differs) continue;
    if (!differs.empty()) differs += ",";
    // null keeps a differing axis listed when there is no ratio above 0 to give.
    differs += std::string("\"") + kAxisLetters[a] + "\":" + (compared[a].ratio > 0 ? ratio_text(compared[a].ratio) : "null");
  }
  if (!differs.empty()) s += ",\"differs\":{" + differs + "}";
  // Written only when true, and for either side, so it does not tell which one used inches.
  if (b.source.bounds.inches || b.result.bounds.inches) s += ",\"inches\":true";
  return s + "}";
}

}  // namespace umconv
