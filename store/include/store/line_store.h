// The text of a pane too large for Qt's text document: code-page bytes with
// "\n" line breaks, one byte per character as the pane shows it, so a byte
// offset is also the character offset a Qt text would have.
//
// The bytes are kept in blocks of about a block size each, with every
// block's offset and line-break count before it; an edit anywhere moves at
// most a block's bytes and the two counts of the blocks after it, and finding
// a line or an offset reads one block.
//
// It stands apart from the pane that shows it, in plain C++ without Qt, so
// that a conversion's workers may build a store off the window's thread and
// the window only moves it in.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class LineStore {
 public:
  static constexpr std::size_t kBlockSize = std::size_t(64) << 10;

  // An empty text; block_size is for tests, which want many small blocks.
  explicit LineStore(std::size_t block_size = kBlockSize);

  // Replaces the text with a line text: lines ending in CR LF, CR or LF, each
  // break becoming one "\n".
  void assign(std::string_view line_text);

  // Characters, each line break one.
  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  // Line breaks + 1: an empty text is one empty line, as in a Qt text.
  std::size_t line_count() const { return (breaks_.empty() ? 0 : breaks_.back()) + 1; }
  // Whether the text is empty or ends in a line break: where an appended
  // line starts a line of its own.
  bool ends_at_line_start() const { return blocks_.empty() || blocks_.back().bytes.back() == '\n'; }
  // The offset where line (counted from 0, below line_count()) starts.
  std::size_t line_start(std::size_t line) const;
  // The line that holds offset (up to size()).
  std::size_t line_of(std::size_t offset) const;
  // Length characters from offset, both within the text.
  std::string text(std::size_t offset, std::size_t length) const;
  // The line's characters without its break.
  std::string line(std::size_t line) const;
  // Its length, and the length of the longest line (kept from one call to
  // the next until the text changes).
  std::size_t line_length(std::size_t line) const;
  std::size_t longest_line() const;

  // Inserts a line text at offset (up to size()), its breaks as assign() takes them.
  void insert(std::size_t offset, std::string_view line_text);
  // Moves the text of another store to the end of this one, leaving it empty.
  void append(LineStore&& text);
  // Removes length characters from offset, both within the text.
  void erase(std::size_t offset, std::size_t length);

  // The text from offset into out: at least least characters of it, up to
  // and with the line break that reaches them, or else the rest of the text;
  // with "\n" breaks, or with CR LF breaks as a line text. Both return the
  // offset after the piece (size() once nothing is left).
  std::size_t piece(std::size_t offset, std::size_t least, std::string& out) const;
  std::size_t line_text_piece(std::size_t offset, std::size_t least, std::string& out) const;
  // The whole text with CR LF line breaks, handed over in pieces of about
  // kPiece bytes, each ending after a line break but the last.
  static constexpr std::size_t kPiece = std::size_t(1) << 20;
  void line_text_pieces(const std::function<void(std::string_view)>& take) const;

 private:
  struct Block {
    std::string bytes;  // never empty
    std::size_t breaks;
  };

  // The offset after the first line break at or after offset, or size();
  // and where a piece from offset of at least least characters ends.
  std::size_t after_break(std::size_t offset) const;
  std::size_t piece_end(std::size_t offset, std::size_t least) const;
  // The block that holds offset; size() falls in the last block.
  std::size_t block_of(std::size_t offset) const;
  std::size_t block_start(std::size_t block) const { return block == 0 ? 0 : ends_[block - 1]; }
  std::size_t breaks_before(std::size_t block) const { return block == 0 ? 0 : breaks_[block - 1]; }
  // A line text as blocks of about the block size, "\n" breaks.
  std::vector<Block> blocks_of(std::string_view line_text) const;
  // Blocks [first, first + count) replaced by bytes (already "\n" breaks),
  // cut into blocks.
  void replace_blocks(std::size_t first, std::size_t count, std::string_view bytes);
  void recount_from(std::size_t block);

  std::size_t block_size_;
  std::vector<Block> blocks_;
  // For each block, the characters and the line breaks up to its end.
  std::vector<std::size_t> ends_;
  std::vector<std::size_t> breaks_;
  mutable std::optional<std::size_t> longest_;  // longest_line(), until the next edit
};

// Appends a store's text ("\n" breaks) as a line text, each "\n" as CR LF.
void append_line_text(std::string_view text, std::string& out);

}  // namespace store
