// What every part of the engine shares: the direction of a conversion and
// the base of the errors it raises.
#pragma once

#include <stdexcept>

namespace engine {

enum class Direction { ToMillimetres, ToMicrometres };

// Base of every error the engine raises; what() is the message the user sees
// (8-bit code-page text).
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
