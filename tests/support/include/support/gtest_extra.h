// Checking an error by its message text, for GoogleTest tests.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace support {

// The message of the Exception fn throws, or what happened instead: "no
// error", or "other error: " and the other exception's message.
template <typename Exception, typename Fn>
std::string message_of(Fn&& fn) {
  try {
    try {
      fn();
    } catch (const Exception& e) {
      return e.what();
    }
  } catch (const std::exception& e) {  // a separate block, so Exception may be std::exception
    return std::string("other error: ") + e.what();
  }
  return "no error";
}

}  // namespace support

// Expects statement to throw exception (or a class derived from it) whose
// what() is message; a failure shows what came instead.
#define EXPECT_THROW_MSG(statement, exception, message) \
  EXPECT_EQ(::support::message_of<exception>([&] { statement; }), message)
