// The window's code-page conversions against the engine's own mapping: the
// lookup table behind to_cp1251 is a fast path of engine::unicode_to_cp1251.
#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include <string>

#include "engine/codepage.h"
#include "qtext/cp1251.h"
#include "support/files.h"

namespace {

using support::cp;

TEST(Cp1251Qt, EveryBasicPlaneUnitMapsAsTheEngineMapsIt) {
  // The counter is wider than 16 bits on purpose: a char16_t would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    // A surrogate half is no character by itself; the case table in a later test covers lone
    // halves and pairs.
    if (QChar::isSurrogate(u)) continue;
    const QChar c(static_cast<char16_t>(u));
    const auto byte = engine::unicode_to_cp1251(u);
    // An empty optional from the engine means the code page has no such character, and the
    // expected byte is then a question mark.
    const std::string expected(1, byte ? static_cast<char>(*byte) : '?');
    ASSERT_EQ(qtext::to_cp1251(QStringView(&c, 1)), expected) << "U+" << std::hex << static_cast<unsigned>(u);
  }
}

TEST(Cp1251Qt, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const QString text = qtext::from_cp1251(all);
  ASSERT_EQ(text.size(), 256);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(text[b].unicode(), engine::cp1251_to_unicode(static_cast<unsigned char>(b))) << b;
  // This holds only if no two bytes decode to the same character and none decodes to one that
  // encodes as a question mark, apart from the question mark itself.
  EXPECT_EQ(qtext::to_cp1251(text), all);
}

TEST(Cp1251Qt, WhatTheCodePageCannotHoldBecomesOneQuestionMark) {
  struct Case {
    const char* what;
    QString text;
    std::string bytes;
  };
  const Case cases[] = {
      {"Cyrillic and the numero sign", QStringLiteral("Ж№x"), cp("Ж№x")},
      {"a character of another script", QStringLiteral("a日b"), "a?b"},
      {"a surrogate pair is one character", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), "a?b"},
      {"a lone high surrogate", QString(QChar(0xD800)) + u'z', "?z"},
      {"a lone low surrogate at the end", QString(u'z') + QChar(0xDC00), "z?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qtext::to_cp1251(c.text), c.bytes) << c.what;
    std::string appended = "<";
    // The "<" already in the string must survive: append_cp1251 adds to its output and does not
    // replace it.
    qtext::append_cp1251(c.text, appended);
    EXPECT_EQ(appended, "<" + c.bytes) << c.what;
  }
}

TEST(Cp1251Qt, PathForAMessage) {
  EXPECT_EQ(qtext::local_path_for_message("/home/user/программы/a.nc"), cp("/home/user/программы/a.nc"));
  EXPECT_EQ(qtext::local_path_for_message("/tmp/日本/a.nc"), "/tmp/\?\?/a.nc");
  EXPECT_EQ(qtext::local_path_for_message(""), "");
}

}  // namespace
