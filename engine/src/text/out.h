// The output of the whole-text conversion: a byte buffer, written through a
// raw pointer by every tier.
#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/byte_buffer.h"

namespace engine::text {

// Room made before each token and each line end: a directive, a printed
// number and a blank, or a directive and a piece of a copied run.
inline constexpr std::size_t kTokenRoom = 64;

// Makes b at least used + n long, the first used bytes kept. It grows
// without clearing, to its whole capacity.
inline void make_room(ByteBuffer& b, std::size_t used, std::size_t n) {
  b.set_size(used);
  if (b.capacity() - used < n) b.reserve(std::max(2 * b.capacity(), used + n));
  b.set_size(b.capacity());
}

// The output written through a raw pointer that the tiers keep in a local:
// its size runs ahead of what has been written until done() sets it.
// Whatever grows it hands back the pointer's new place; room() is the last
// place at which kTokenRoom bytes fit.
class RawOut {
 public:
  explicit RawOut(ByteBuffer& b) : b_(b), start_(b.size()) { room_at(start_, 0); }
  char* start() { return base_ + start_; }
  char* room() const { return room_; }
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - base_); }
  char* at(std::size_t offset) { return base_ + offset; }
  // Room for n bytes at o and kTokenRoom after them; returns o's new place.
  [[gnu::noinline]] char* grow(char* o, std::size_t n) { return room_at(offset(o), n); }
  void done(const char* o) { b_.set_size(offset(o)); }

 private:
  char* room_at(std::size_t used, std::size_t n) {
    make_room(b_, used, n + kTokenRoom);
    base_ = b_.data();
    room_ = base_ + (b_.size() - kTokenRoom);
    return base_ + used;
  }

  ByteBuffer& b_;
  const std::size_t start_;
  char* base_ = nullptr;  // the bytes' data, moved only by grow()
  char* room_ = nullptr;
};

}  // namespace engine::text
