// The text of a pane as the tool sees it: one text whose line breaks are
// CR LF. Its lines are the pieces between line breaks; a final empty piece
// after the last line break is not a line, so an empty pane has no lines.
// Qt keeps the text as blocks; these functions translate at the pane's edge.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "store/line_store.h"

class QPlainTextEdit;

namespace ui {

// The pane's whole text as code-page bytes with CR LF line breaks.
std::string pane_text(const QPlainTextEdit& pane);
// The same text handed over in pieces of about a megabyte, each ending after
// a line break but the last.
void pane_text_pieces(const QPlainTextEdit& pane, const std::function<void(std::string_view)>& take);

// A line text (code-page bytes whose lines end in CR LF, CR or LF) as the
// text Qt keeps in a pane, with "\n" line breaks.
QString pane_string(std::string_view line_text);

// Whether the pane's text is empty or ends in a line break: where an
// appended line starts a line of its own.
bool ends_at_line_start(const QPlainTextEdit& pane);

// Appends lines, each followed by CR LF as the converters write them, in one
// edit of the pane. The pane ends as if each line had been appended by
// itself: a line goes after the text followed by a line break when the text
// is empty or ends in a line break, otherwise after a line break.
void append_lines(QPlainTextEdit& pane, std::string_view lines);
// The same rule for a large pane's text.
void append_lines(store::LineStore& store, std::string_view lines);
// The rule itself: the pieces of lines that, added in turn, append them to a
// text that ends at a line start (empty or after a line break) or not.
std::array<std::string_view, 3> appended_pieces(std::string_view lines, bool at_line_start);

}  // namespace ui
