// Line text files: 8-bit text whose lines end in CR LF, CR or LF, read in
// pieces of any size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scan_rules.h"

namespace engine {

// The longest line the converters are given; the rest of a longer line is
// not converted.
inline constexpr std::size_t kMaxLineRead = 4096;

// The length of the text in bytes: the first NUL byte ends a line text
// file's text (past a file's tape leader, below), and what follows it is not
// read.
inline std::size_t text_length(std::string_view bytes) {
  if (bytes.empty()) return 0;  // its data may be null, which memchr may not be given
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
}

// Tape leader and trailer. A program sent to a machine over a serial line
// (or punched on tape) is framed by runs of NUL bytes, and files saved from
// such a transfer keep them. The NUL bytes before a file's first other byte
// are its leader, those after its last other byte its trailer: neither is
// text, and skipping them loses nothing. A NUL anywhere else stands inside
// the program: the text ends there all the same, and the reader tells the
// user so.
//
// The number of NUL bytes at the start of bytes.
inline std::size_t nul_run(std::string_view bytes) {
  static constexpr char kZeros[64] = {};
  std::size_t at = 0;
  while (bytes.size() - at >= sizeof kZeros && std::memcmp(bytes.data() + at, kZeros, sizeof kZeros) == 0)
    at += sizeof kZeros;
  while (at < bytes.size() && bytes[at] == '\0') ++at;
  return at;
}

// Reads a file's bytes, given in pieces of any size in their order, by the
// rule above: which of them are text, and what the NUL bytes were.
class TapeEnds {
 public:
  // from_start: the bytes begin at the file's start, where a leader may
  // stand; a reader that starts later (after a leader it has measured
  // itself) has none.
  explicit TapeEnds(bool from_start = true) : state_(from_start ? State::Leader : State::Text) {}
  // The part of the next bytes that is text: all of them, or fewer at the
  // leader and from the NUL that ends the text on; empty after that NUL.
  std::string_view text_in(std::string_view bytes) {
    if (state_ == State::Leader) {
      const std::size_t nuls = nul_run(bytes);
      leader_ += nuls;
      bytes.remove_prefix(nuls);
      if (bytes.empty()) return {};
      state_ = State::Text;
    }
    if (state_ == State::Text) {
      const std::size_t length = text_length(bytes);
      if (length < bytes.size()) {
        state_ = State::Ended;
        look_past_text(bytes.substr(length));
      }
      return bytes.substr(0, length);
    }
    if (state_ == State::Ended) look_past_text(bytes);
    return {};
  }
  // The leader's length.
  std::uint64_t leader() const { return leader_; }
  // Whether a NUL after the leader has ended the text.
  bool ended() const { return state_ == State::Ended || state_ == State::Inside; }
  // The NUL bytes read since the text ended: the trailer, when the file
  // ends here; 0 once a NUL inside is found.
  std::uint64_t trailer() const { return trailer_; }
  // Whether another byte came after the NUL that ended the text: that NUL
  // stands inside the program. Later bytes change nothing.
  bool nul_inside() const { return state_ == State::Inside; }

 private:
  void look_past_text(std::string_view bytes) {
    const std::size_t nuls = nul_run(bytes);
    trailer_ += nuls;
    if (nuls < bytes.size()) {
      state_ = State::Inside;
      trailer_ = 0;
    }
  }

  enum class State { Leader, Text, Ended, Inside } state_;
  std::uint64_t leader_ = 0;
  std::uint64_t trailer_ = 0;
};

// The line a NUL right behind text stands on, counted from 1: one more than
// the line ends in text (CR LF, CR or LF; a CR at its end ends a line, as no
// LF follows it).
inline std::size_t nul_line(std::string_view text) {
  std::size_t ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
    if (at + 1 == text.size() || text[at + 1] != '\n') ++ends;
  return ends + 1;
}

// The length of the line end at text[at] (a CR, or a LF): 2 for a CR LF,
// 1 for a CR or a LF alone.
inline std::size_t line_end_length(std::string_view text, std::size_t at) {
  return scan::line_end_length(text.data() + at, text.data() + text.size());
}

// Where the pieces of a line text are cut: after a line end, and never
// between the CR and the LF of a CR LF.
//
// The end of a piece from `from` of at least `least` bytes (at least one):
// after the line end that reaches them, or the text's end.
inline std::size_t piece_end(std::string_view text, std::size_t from, std::size_t least) {
  std::size_t at = from + (least > 0 ? least : 1) - 1;  // the piece's last byte, at the least
  if (at >= text.size()) return text.size();
  while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
  if (at == text.size()) return at;
  return at + line_end_length(text, at);
}

// The offset after the last line end in bytes that is certain whatever
// follows them (a LF, or a CR with a byte after it: a CR at their end may
// be the start of a CR LF), or none when they hold none.
inline std::optional<std::size_t> after_last_line_end(std::string_view bytes) {
  const std::size_t lf = bytes.rfind('\n');
  const std::size_t cr = bytes.size() > 1 ? bytes.rfind('\r', bytes.size() - 2) : std::string_view::npos;
  const std::size_t last =
      lf != std::string_view::npos && (cr == std::string_view::npos || lf > cr) ? lf : cr;
  if (last == std::string_view::npos) return std::nullopt;
  return last + 1;
}

// Whether every line break of bytes is a CR LF: no CR without a LF behind
// it, no LF without a CR before it.
inline bool breaks_are_cr_lf(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

// Splits the bytes of a line text file into lines. CR LF, CR alone and LF
// alone each end a line (LF CR is two line ends); a final empty piece after
// the last line end is not a line; the first NUL byte ends the text. Bytes
// may arrive in pieces of any size: a CR LF split between two pieces is one
// line end. Lines longer than max_line are cut to their first max_line bytes
// (0 keeps them whole), so memory stays bounded whatever the input.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line = 0) : max_line_(max_line) {}

  // Calls on_line(std::string_view) for every line that ends within bytes.
  template <class OnLine>
  void feed(std::string_view bytes, OnLine&& on_line);
  // Calls on_line for the last line when it has no line end.
  template <class OnLine>
  void finish(OnLine&& on_line);
  // Whether a NUL byte has ended the text; later bytes are ignored.
  bool ended() const { return ended_; }

 private:
  std::string_view cut(std::string_view line) const {
    return max_line_ != 0 && line.size() > max_line_ ? line.substr(0, max_line_) : line;
  }
  void keep(std::string_view part) {
    has_partial_ = true;
    if (max_line_ != 0 && partial_.size() + part.size() > max_line_)
      part = part.substr(0, max_line_ > partial_.size() ? max_line_ - partial_.size() : 0);
    partial_.append(part);
  }

  std::size_t max_line_;
  std::string partial_;       // the start of a line not yet ended
  bool has_partial_ = false;  // also true for a partial line of no bytes kept
  bool after_cr_ = false;     // the last piece ended in CR: a leading LF belongs to it
  bool ended_ = false;
};

template <class OnLine>
void LineSplitter::feed(std::string_view bytes, OnLine&& on_line) {
  if (ended_) return;
  const std::size_t length = text_length(bytes);
  const bool hit_nul = length < bytes.size();
  bytes = bytes.substr(0, length);
  std::size_t pos = 0;
  if (after_cr_ && !bytes.empty()) {
    after_cr_ = false;
    if (bytes[0] == '\n') pos = 1;
  }
  const char* s = bytes.data();
  const std::size_t n = bytes.size();
  // The next CR and the next LF, each found with memchr and kept until the
  // walk passes it, so every byte is searched about once.
  std::size_t next_cr = 0, next_lf = 0;
  auto find = [&](char c, std::size_t from) {
    const void* hit = std::memchr(s + from, c, n - from);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : n;
  };
  bool cr_valid = false, lf_valid = false;
  while (pos < n) {
    if (!cr_valid || next_cr < pos) next_cr = find('\r', pos), cr_valid = true;
    if (!lf_valid || next_lf < pos) next_lf = find('\n', pos), lf_valid = true;
    const std::size_t end = next_cr < next_lf ? next_cr : next_lf;
    if (end == n) {
      keep(bytes.substr(pos));
      break;
    }
    if (has_partial_) {
      keep(bytes.substr(pos, end - pos));
      on_line(std::string_view(partial_));
      partial_.clear();
      has_partial_ = false;
    } else {
      on_line(cut(bytes.substr(pos, end - pos)));
    }
    pos = end + 1;
    if (s[end] == '\r') {
      if (pos < n) {
        if (s[pos] == '\n') ++pos;
      } else {
        after_cr_ = true;
      }
    }
  }
  if (hit_nul) {
    finish(on_line);
    ended_ = true;
  }
}

template <class OnLine>
void LineSplitter::finish(OnLine&& on_line) {
  if (ended_) return;
  if (has_partial_) on_line(std::string_view(partial_));
  partial_.clear();
  has_partial_ = false;
  after_cr_ = false;
  ended_ = true;
}

}  // namespace engine
