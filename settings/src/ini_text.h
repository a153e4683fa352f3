// The INI text of the settings file, read and changed as bytes. Reading
// follows the Windows private-profile rules the users' files were written
// with; a change keeps every other line of the file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::ini {

// The value of key in the first section named section (names match without
// regard to case, Latin and Cyrillic), with the blanks around it and one pair
// of matching enclosing quotes removed; nothing when section or key is absent.
std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key);

// find_value for several keys at once, in one walk over the text: one
// answer per wanted key, in order.
struct SectionKey {
  std::string_view section, key;
};
std::vector<std::optional<std::string>> find_values(std::string_view text,
                                                    const std::vector<SectionKey>& wanted);

// Whether the first section named section holds at least one key line.
bool has_section(std::string_view text, std::string_view section);

// The whole file text after setting key in section to value. The first
// matching key line gets the new value; otherwise a new "key=value" line goes
// right after the section's last entry line (before the blank and comment
// lines that end the section), or right after its header when it has none;
// a missing section is added at the end of the file. Every line is written
// with CR LF; other lines keep their bytes.
std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace settings::ini
