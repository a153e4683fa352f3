/*
 * Keeps a long text as a list of byte blocks and answers queries about offsets and lines by binary
 * search over two running totals, ends_ and breaks_, followed by a scan inside a block. Incoming
 * line texts have their breaks turned into "\n" before they are stored, and the line text calls
 * put CR LF back on the way out. Edits change blocks_ first and then run recount_from() at the
 * first changed block; until then the totals, and so size(), block_of() and line_start(), still
 * describe the old text. No stored block may be empty, since ends_at_line_start() reads the last
 * byte of the last one.
 */
#include "store/line_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace store {
namespace {

// Appends a line text with every CR LF, CR and LF as one "\n"; the runs
// between CRs are copied whole.
void append_with_lf_breaks(std::string_view line_text, std::string& out) {
  // The result is never longer than the input, so out grows once by the full input length and is
  // trimmed at the end: "a\r\nb\rc" reserves 6 bytes and keeps 5. The growth may reallocate, so
  // line_text must not point into out.
  const std::size_t old_size = out.size();
  out.resize(old_size + line_text.size());
  char* to = out.data() + old_size;
  const char* from = line_text.data();
  const char* const end = from + line_text.size();
  while (from != end) {
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
    const char* const run_end = cr != nullptr ? cr : end;
    std::memcpy(to, from, static_cast<std::size_t>(run_end - from));
    to += run_end - from;
    from = run_end;
    if (cr == nullptr) break;
    *to++ = '\n';
    ++from;
    // Skips the LF of a CR LF pair, whose break is already written. A lone LF needs no step of its
    // own, as it is copied within a run.
    if (from != end && *from == '\n') ++from;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::size_t breaks_in(std::string_view bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

// At least 1, because blocks_of() reads the byte before its cut, and a cut of 0 would also never
// use up the text.
LineStore::LineStore(std::size_t block_size) : block_size_(std::max<std::size_t>(block_size, 1)) {}

std::vector<LineStore::Block> LineStore::blocks_of(std::string_view line_text) const {
  std::vector<Block> blocks;
  blocks.reserve(line_text.size() / block_size_ + 1);
  std::string bytes;
  while (!line_text.empty()) {
    // A CR LF is never cut in two.
    std::size_t cut = std::min(block_size_, line_text.size());
    // With a block size of 3, "ab\r\ncd" is cut after 4 bytes; a cut after 3 would leave the LF to
    // start the next block and count as a second break.
    if (line_text[cut - 1] == '\r' && cut < line_text.size() && line_text[cut] == '\n') ++cut;
    bytes.clear();
    append_with_lf_breaks(line_text.substr(0, cut), bytes);
    line_text.remove_prefix(cut);
    blocks.push_back({bytes, breaks_in(bytes)});
  }
  return blocks;
}

void LineStore::assign(std::string_view line_text) {
  blocks_ = blocks_of(line_text);
  recount_from(0);
  longest_line();  // now, so that a store built off the window's thread shows without another pass
}

std::size_t LineStore::block_of(std::size_t offset) const {
  // Finds the first block that ends beyond offset. With ends_ {4, 8}, offset 3 gives block 0 and
  // offset 4 gives block 1; offset 8 finds none, and the clamp below turns that into the last
  // block.
  const auto after = std::upper_bound(ends_.begin(), ends_.end(), offset);
  const auto block = static_cast<std::size_t>(after - ends_.begin());
  return std::min(block, blocks_.size() - 1);
}

std::size_t LineStore::line_start(std::size_t line) const {
  if (line == 0) return 0;
  // The block holding the line's preceding break, then that break in it:
  // runs of bytes with fewer breaks than are left are counted whole.
  const auto block = static_cast<std::size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), line) - breaks_.begin());
  const std::string& bytes = blocks_[block].bytes;
  std::size_t left = line - breaks_before(block);
  constexpr std::size_t kRun = 128;  // its count fits a byte, which the compiler adds up 16 at a time
  std::size_t at = 0;
  for (; at + kRun <= bytes.size(); at += kRun) {
    std::uint8_t breaks = 0;
    for (std::size_t i = 0; i < kRun; ++i) breaks += static_cast<std::uint8_t>(bytes[at + i] == '\n');
    // The break looked for lies in this run, so at stays at the run's start for the byte scan
    // below. That scan has no end test: it relies on line being below line_count().
    if (breaks >= left) break;
    left -= breaks;
  }
  for (;; ++at)
    if (bytes[at] == '\n' && --left == 0) return block_start(block) + at + 1;
}

std::size_t LineStore::line_of(std::size_t offset) const {
  if (blocks_.empty()) return 0;
  const std::size_t block = block_of(offset);
  const std::string_view bytes = blocks_[block].bytes;
  // Counts the breaks strictly before offset, so an offset on a break belongs to the line which
  // that break ends.
  return breaks_before(block) + breaks_in(bytes.substr(0, offset - block_start(block)));
}

std::string LineStore::text(std::size_t offset, std::size_t length) const {
  std::string out;
  out.reserve(length);
  // A length of 0 starts past the last block and the loop never runs, so an empty store is not
  // searched for a block.
  for (std::size_t block = length == 0 ? blocks_.size() : block_of(offset); out.size() < length; ++block) {
    const std::string_view bytes = blocks_[block].bytes;
    // Nonzero only in the first block read; after that it comes to 0. With ends_ {4, 8}, offset 3
    // and length 3, it takes 1 byte from position 3 and then 2 from position 0.
    const std::size_t from = offset + out.size() - block_start(block);
    out.append(bytes.substr(from, length - out.size()));
  }
  return out;
}

std::string LineStore::line(std::size_t line) const { return text(line_start(line), line_length(line)); }

std::size_t LineStore::line_length(std::size_t line) const {
  const std::size_t start = line_start(line);
  // The next line's start less its break; the last line has no break and runs to size(). In
  // "ab\ncd" the lengths are 3 - 1 - 0 = 2 and 5 - 3 = 2.
  const std::size_t end = line + 1 < line_count() ? line_start(line + 1) - 1 : size();
  return end - start;
}

std::size_t LineStore::longest_line() const {
  if (longest_) return *longest_;
  std::size_t longest = 0, current = 0;
  for (const Block& block : blocks_) {
    std::string_view bytes = block.bytes;
    for (std::size_t lf; (lf = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(lf + 1)) {
      longest = std::max(longest, current + lf);
      current = 0;
    }
    // The tail after the last break carries over, as a line may span blocks: "ab\nc" followed by
    // "de" gives 1 + 2 = 3.
    current += bytes.size();
  }
  longest_ = std::max(longest, current);
  return *longest_;
}

void LineStore::insert(std::size_t offset, std::string_view line_text) {
  if (line_text.empty()) return;
  if (blocks_.empty()) {
    assign(line_text);
    return;
  }
  const std::size_t block = block_of(offset);
  std::string& old = blocks_[block].bytes;
  const std::size_t at = offset - block_start(block);
  // Judged by the length before the breaks are converted, which can only shrink it, so a block
  // edited in place stays within twice the block size.
  if (old.size() + line_text.size() <= 2 * block_size_) {
    std::string bytes;
    append_with_lf_breaks(line_text, bytes);
    old.insert(at, bytes);
    blocks_[block].breaks += breaks_in(bytes);
    recount_from(block);
    return;
  }
  // A large text comes in blocks of its own, between the two parts of the
  // block it goes into.
  std::vector<Block> with = blocks_of(line_text);
  // At the end of the text there is no right part, and adding one would store an empty block.
  if (at < old.size()) {
    std::string right = old.substr(at);
    with.push_back({right, breaks_in(right)});
  }
  // Must follow the copy of the right part, which this cuts off. An insertion at the block's start
  // leaves nothing here, so the block is dropped instead of being kept empty.
  old.resize(at);
  if (old.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
  } else {
    blocks_[block].breaks = breaks_in(old);
    with.insert(with.begin(), std::move(blocks_[block]));
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
  }
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block), std::make_move_iterator(with.begin()),
                 std::make_move_iterator(with.end()));
  recount_from(block);
}

void LineStore::append(LineStore&& text) {
  if (text.blocks_.empty()) return;
  // The old last block may grow below, so the totals are recounted from it and not from the first
  // block added.
  const std::size_t first = blocks_.empty() ? 0 : blocks_.size() - 1;
  auto from = text.blocks_.begin();
  // A small last block takes in the first one, so that blocks stay few
  // (and no larger than the others, so that finding a line stays quick).
  if (!blocks_.empty() && blocks_.back().bytes.size() + from->bytes.size() <= block_size_) {
    blocks_.back().bytes += from->bytes;
    blocks_.back().breaks += from->breaks;
    ++from;
  }
  blocks_.insert(blocks_.end(), std::make_move_iterator(from), std::make_move_iterator(text.blocks_.end()));
  // The moved blocks are still in the other store's list with their old totals; this clears both.
  text.assign({});
  recount_from(first);
}

void LineStore::erase(std::size_t offset, std::size_t length) {
  if (length == 0) return;
  const std::size_t first = block_of(offset);
  // The block of the last character removed, not of the one after it, so an erase that ends on a
  // block's edge leaves the next block out.
  const std::size_t last = block_of(offset + length - 1);
  const std::size_t first_start = block_start(first);
  // A copy, because replace_blocks() overwrites the blocks these bytes come from.
  std::string kept = blocks_[first].bytes.substr(0, offset - first_start);
  kept.append(std::string_view(blocks_[last].bytes).substr(offset + length - block_start(last)));
  std::size_t count = last - first + 1;
  // A block left small takes in the next one, so that blocks stay few.
  if (kept.size() < block_size_ / 2 && last + 1 < blocks_.size()) {
    kept.append(blocks_[last + 1].bytes);
    ++count;
  }
  replace_blocks(first, count, kept);
}

void LineStore::replace_blocks(std::size_t first, std::size_t count, std::string_view bytes) {
  std::vector<Block> with;
  while (!bytes.empty()) {
    // Up to two block sizes stay whole, which avoids a tiny last block: with a block size of 4, 9
    // bytes become 4 and 5, and 8 stay one block.
    const std::size_t cut = bytes.size() <= 2 * block_size_ ? bytes.size() : block_size_;
    const std::string_view piece = bytes.substr(0, cut);
    with.push_back({std::string(piece), breaks_in(piece)});
    bytes.remove_prefix(cut);
  }
  const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto kept = static_cast<std::ptrdiff_t>(std::min(count, with.size()));
  // Reuses the slots that both lists have; only the difference in number is then inserted or
  // erased, which shifts the blocks behind. If no bytes are left, all count blocks go.
  std::move(with.begin(), with.begin() + kept, at);
  if (with.size() > count)
    blocks_.insert(at + kept, std::make_move_iterator(with.begin() + kept), std::make_move_iterator(with.end()));
  else
    blocks_.erase(at + kept, at + static_cast<std::ptrdiff_t>(count));
  recount_from(first);
}

// Needs the totals before block to be right already, and goes upwards because each entry builds on
// the one before it. It also drops the kept longest line, so every edit has to end here.
void LineStore::recount_from(std::size_t block) {
  longest_.reset();
  ends_.resize(blocks_.size());
  breaks_.resize(blocks_.size());
  for (std::size_t i = block; i < blocks_.size(); ++i) {
    ends_[i] = block_start(i) + blocks_[i].bytes.size();
    breaks_[i] = breaks_before(i) + blocks_[i].breaks;
  }
}

std::size_t LineStore::after_break(std::size_t offset) const {
  for (std::size_t block = block_of(offset); offset < size(); ++block) {
    const std::string_view bytes = std::string_view(blocks_[block].bytes).substr(offset - block_start(block));
    if (const std::size_t lf = bytes.find('\n'); lf != std::string_view::npos) return offset + lf + 1;
    offset += bytes.size();
  }
  return size();
}

std::size_t LineStore::piece_end(std::size_t offset, std::size_t least) const {
  // Searches from the last character that least asks for, so a break on that very character ends
  // the piece: for "ab\ncd\n", offset 0 and least 3, the search starts at 2 and returns 3. Taking
  // least as 1 or more makes each piece move forward.
  return after_break(std::min(offset + std::max<std::size_t>(least, 1), size()) - 1);
}

std::size_t LineStore::piece(std::size_t offset, std::size_t least, std::string& out) const {
  out.clear();
  if (offset >= size()) return size();
  const std::size_t end = piece_end(offset, least);
  for (std::size_t block = block_of(offset); offset < end; ++block) {
    const std::string_view bytes =
        std::string_view(blocks_[block].bytes).substr(offset - block_start(block), end - offset);
    out.append(bytes);
    offset += bytes.size();
  }
  return end;
}

std::size_t LineStore::line_text_piece(std::size_t offset, std::size_t least, std::string& out) const {
  std::string text;
  // The offset returned counts each break as one character, so it can advance by less than the
  // length of out.
  const std::size_t end = piece(offset, least, text);
  out.clear();
  append_line_text(text, out);
  return end;
}

void append_line_text(std::string_view text, std::string& out) {
  const std::size_t old_size = out.size();
  // Exactly one extra byte for each break, so the loop fills the string to its end: "a\nb" takes 4
  // bytes.
  out.resize(old_size + text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  char* to = out.data() + old_size;
  for (const char c : text) {
    if (c == '\n') *to++ = '\r';
    *to++ = c;
  }
}

void LineStore::line_text_pieces(const std::function<void(std::string_view)>& take) const {
  std::string piece;
  piece.reserve(kPiece + 4 * block_size_);
  // An empty text never calls take. The string is reused for each piece, so the view handed over
  // holds only during that call.
  for (std::size_t offset = 0; offset < size();) {
    offset = line_text_piece(offset, kPiece, piece);
    take(piece);
  }
}

}  // namespace store
