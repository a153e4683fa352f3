#include "engine/json_text.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, EscapesQuotesControlsAndBytesThatAreNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"part.nc", "\"part.nc\""},
      {"it's \"q\"\\x", "\"it's \\\"q\\\"\\\\x\""},
      {"a\nb\tc\x01\x1f\x7f", "\"a\\u000ab\\u0009c\\u0001\\u001f\\u007f\""},
      {"Программа №1", "\"Программа №1\""},  // UTF-8 stands
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      // Windows-1251 "Фреза": not UTF-8, every byte escaped.
      {"\xD4\xF0\xE5\xE7\xE0.nc", "\"\\udcd4\\udcf0\\udce5\\udce7\\udce0.nc\""},
      // A character cut short, an overlong form, an encoded surrogate and a
      // stray continuation byte, each beside good text.
      {"\xD0\x96\xD0", "\"Ж\\udcd0\""},
      {"\xC0\xAFx", "\"\\udcc0\\udcafx\""},
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},
      {"\x80Ж", "\"\\udc80Ж\""},
      {std::string("\0", 1), "\"\\u0000\""},
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(engine::json_string(bytes), json);
}

}  // namespace
