/*
 * Hands a text out in consecutive pieces, each starting where piece_end cut the one before; the
 * tag is its offset, and ends_text marks the last.
 */
#include "engine/line_text.h"
#include "engine/run.h"

namespace engine {

TextPieces::TextPieces(std::string_view text, std::size_t piece_size)
    : text_(text.substr(0, text_length(text))), piece_size_(piece_size) {}

bool TextPieces::next(Piece& piece) {
  if (at_ >= text_.size()) return false;
  const std::size_t end = piece_end(text_, at_, piece_size_);
  piece.tag = at_;
  piece.bytes.assign(text_.substr(at_, end - at_));
  piece.ends_text = end == text_.size();
  at_ = end;
  return true;
}

}  // namespace engine
