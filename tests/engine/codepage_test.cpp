#include "engine/codepage.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Codepage, CaseMappingCoversLatinAndEveryCyrillicCapital) {
  // Capital/small pairs given as UTF-8, mapped through the code page.
  const char* pairs[][2] = {{"A", "a"}, {"Z", "z"}, {"А", "а"}, {"Я", "я"}, {"Ё", "ё"},
                            {"Ђ", "ђ"}, {"Ѓ", "ѓ"}, {"Љ", "љ"}, {"Њ", "њ"}, {"Ќ", "ќ"},
                            {"Ћ", "ћ"}, {"Џ", "џ"}, {"Ў", "ў"}, {"Ј", "ј"}, {"Ґ", "ґ"},
                            {"Є", "є"}, {"Ї", "ї"}, {"І", "і"}, {"Ѕ", "ѕ"}};
  for (auto& p : pairs) {
    // Cyrillic bytes lie above 0x7F and are negative where char is signed, hence the cast.
    const auto cap = static_cast<unsigned char>(utf8_to_cp1251(p[0]).value().at(0));
    const auto small = static_cast<unsigned char>(utf8_to_cp1251(p[1]).value().at(0));
    EXPECT_EQ(cp1251_lower(cap), small) << p[0];
    EXPECT_EQ(cp1251_upper(small), cap) << p[1];
    EXPECT_EQ(cp1251_lower(small), small) << p[1];
  }
}

TEST(Codepage, EverythingElseIsLeftAlone) {
  int changed = 0;
  // An int counter, because an unsigned char would wrap from 255 to 0 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    if (cp1251_lower(b) != b) {
      ++changed;
      EXPECT_EQ(cp1251_upper(cp1251_lower(b)), b) << c;
    }
  }
  // 26 Latin, 32 basic Cyrillic, Ё and the 14 other Cyrillic capitals.
  EXPECT_EQ(changed, 26 + 32 + 1 + 14);
  for (int c : {int{'0'}, int{'_'}, int{' '}, int{'-'}, int{','}, int{'.'}, 0xB5, 0xB9, 0x98}) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_EQ(cp1251_lower(b), b);
    EXPECT_EQ(cp1251_upper(b), b);
  }
}

TEST(Codepage, Utf8RoundTripOfEveryByte) {
  std::string all;
  // Includes 0x98, which Windows-1251 leaves unassigned: it too needs a UTF-8 form that maps back.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(all)).value(), all);
  EXPECT_EQ(cp1251_to_utf8("\xcf\xf0\xe8\xe2\xe5\xf2 \xb9"), "Привет №");
}

TEST(Codepage, Utf8ThatTheCodePageCannotHoldIsRefused) {
  for (const char* bad : {"X€Y" /* held: 0x88 */}) EXPECT_TRUE(utf8_to_cp1251(bad).has_value());
  // The first two are well-formed but absent from the code page; the rest are malformed.
  for (const char* bad : {"日", "ä", "\xff", "\xc3", "\xc0\x80", "\xed\xa0\x80"})
    EXPECT_FALSE(utf8_to_cp1251(bad).has_value()) << bad;
}

// The first character the code page cannot hold, or byte that is not UTF-8,
// by its column in characters.
TEST(Codepage, WhyUtf8CannotBeTaken) {
  const std::pair<const char*, const char*> rows[] = {
      {"X1 Фреза", ""},
      {"(фреза Ø10)", "column 8: the character U+00D8 is not in Windows-1251"},
      {"ЖЖ日", "column 3: the character U+65E5 is not in Windows-1251"},
      {"\xf0\x9f\x98\x80", "column 1: the character U+1F600 is not in Windows-1251"},
      {"ab\xff", "column 3: byte 0xFF is not UTF-8"},
      {"Ж\xd0", "column 2: byte 0xD0 is not UTF-8"},
      {"\xc0\x80", "column 1: byte 0xC0 is not UTF-8"},
  };
  for (const auto& [text, why] : rows) EXPECT_EQ(utf8_to_cp1251_problem(text), why) << text;
}

// What the code page cannot hold is held out as one byte and put back as it
// was, whatever the bytes; the rest reads as the code page's.
TEST(Codepage, HeldOutUtf8ComesBackAsItWas) {
  HeldOutUtf8 held;
  // "Ø" cannot be held, 0xFF is not UTF-8, and U+0098 would read as the mark.
  EXPECT_EQ(held.take("X1 Ø Ж2 \xff\xc2\x98 €"), "X1 \x98 \xc6" "2 \x98\x98 \x88");
  std::string back;
  held.back("X0,001 \x98 \xc6" "0,002 \x98\x98 \x88", back);
  EXPECT_EQ(back, "X0,001 Ø Ж0,002 \xff\xc2\x98 €");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (const std::string& text : {all, cp1251_to_utf8(all), std::string("\xe6\x97") + "日本\xf4\x90\x80\x80"}) {
    back.clear();
    held.back(held.take(text), back);
    EXPECT_EQ(back, text);
  }
}

// Well-formed UTF-8 whatever the code page holds; malformed, overlong,
// surrogate, beyond U+10FFFF or cut short is not.
TEST(Codepage, WellFormedUtf8) {
  // F4 8F BF BF is U+10FFFF, the last code point; F4 90 80 80 below is one past it.
  for (const char* good : {"", "N10 X1", "日本", "ä€", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xef\xbf\xbf"})
    EXPECT_TRUE(is_utf8(good)) << good;
  for (const char* bad : {"\xff", "\xc3", "X\xe6\x97", "\xc0\x80", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\x80", "\xcf\xf0"})
    EXPECT_FALSE(is_utf8(bad)) << bad;
}

TEST(Codepage, PathsForMessages) {
  EXPECT_EQ(path_for_message("/home/user/программы/a.nc"), "/home/user/\xef\xf0\xee\xe3\xf0\xe0\xec\xec\xfb/a.nc");
  EXPECT_EQ(path_for_message("/tmp/日本/\xff.nc"), "/tmp/\?\?/\?.nc");
}

}  // namespace
}  // namespace engine
