// Checking an error by its message text, and comparing results with their
// errors, for GoogleTest tests.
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

// What fn returns, or "error: " and the message of the Exception it throws:
// one text by which two paths that must agree are compared. Any other
// exception passes through.
template <typename Exception, typename Fn>
std::string result_or_error(Fn&& fn) {
  try {
    return fn();
  } catch (const Exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace support

// Expects statement to throw exception (or a class derived from it) whose
// what() is message; a failure shows what came instead.
#define EXPECT_THROW_MSG(statement, exception, message) \
  EXPECT_EQ(::support::message_of<exception>([&] { statement; }), message)
