// The settings store on arbitrary file contents and sequences of writes and
// hand edits, on a real file (in /dev/shm when there is one).
//
// Properties, after every write of a key in a section:
// - the key reads back as the reading rules give the value written (stored
//   up to its first CR, LF or NUL; blanks at its ends and one pair of
//   matching quotes dropped; at most 2047 bytes); a number or flag reads
//   back as written, and a stored text reads as a number by the number rules;
// - the section then exists;
// - every other key of the probed names reads as before;
// - both directive lists, read in one walk, are what ReadText gives for each;
// - the file's lines are the old ones with exactly one key line changed,
//   one key line inserted, or the section and key appended at the end; every
//   line ends in CR LF; no temporary file stays behind.
//
// Input: the file's first content, then operations.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check.h"
#include "engine/codepage.h"
#include "engine/file_io.h"
#include "reference.h"
#include "settings/settings_store.h"

namespace {

using fuzz::shown;

std::string g_dir;
std::string g_path;

void remove_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (engine::cp1251_lower(static_cast<unsigned char>(a[i])) !=
        engine::cp1251_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string file_bytes() {
  std::string text;
  if (engine::read_whole_file(g_path, text) != 0) return "";
  return text;
}

void put_file(const std::string& bytes) {
  std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::size_t files_in_dir() {
  std::size_t n = 0;
  if (DIR* d = ::opendir(g_dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") ++n;
    }
    ::closedir(d);
  }
  return n;
}

// Lines of an INI text: CR LF, CR and LF end a line; NUL is an ordinary byte.
std::vector<std::string> ini_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The names the program uses, a few in other letter cases, and names made
// from the input out of letters, digits and inner blanks: what a section or
// key the program could write looks like.
const std::vector<std::string>& known_sections() {
  static const std::vector<std::string> names = {
      settings::names::kHemly,      settings::names::kDivisible, settings::names::kNonDivisible,
      settings::names::kAfterConw,  settings::names::kFont,      settings::names::kFile,
      "HEMLY",                      "font",
      // "ДЕЛИМЫЕ ДИРЕКТИВЫ"
      "\xC4\xC5\xCB\xC8\xCC\xDB\xC5 \xC4\xC8\xD0\xC5\xCA\xD2\xC8\xC2\xDB"};
  return names;
}
const std::vector<std::string>& known_keys() {
  static const std::vector<std::string> names = {
      settings::names::kChek,  settings::names::kRunCount, settings::names::kDelDirect,
      settings::names::kBukDirect, settings::names::kWord, settings::names::kAvto,
      settings::names::kKonv,  settings::names::kFontName, settings::names::kFontSize,
      settings::names::kPath,  "WORD",                     "Size"};
  return names;
}

std::string pick_name(FuzzedDataProvider& in, const std::vector<std::string>& known) {
  const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
  if (pick < 224) return known[pick % known.size()];
  static const std::string alphabet = "abcXYZ019_ .-\xC0\xE0\xC6\xE6\xA8\xB8";
  std::string name;
  for (char c : in.ConsumeRandomLengthString(12)) name += alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  return name.empty() ? "k" : name;
}

struct Probe {
  std::string section, key;
};

// The one-walk read of both directive lists against the two reads.
void check_lists(const settings::SettingsStore& store, const std::string& text, const std::string& context) {
  using namespace settings::names;
  const settings::DirectiveLists lists = settings::read_directive_lists(text);
  const std::string divisible = store.ReadText(kDivisible, kDelDirect, "");
  const std::string non_divisible = store.ReadText(kNonDivisible, kBukDirect, "");
  FUZZ_CHECK(lists.divisible == divisible && lists.non_divisible == non_divisible,
             context + "\nlists read in one walk " + shown(lists.divisible) + " / " + shown(lists.non_divisible) +
                 ", read one by one " + shown(divisible) + " / " + shown(non_divisible));
}

void check_write(settings::SettingsStore& store, const std::vector<Probe>& probes, const std::string& section,
                 const std::string& key, const std::string& value, const std::string& context) {
  const std::string before = file_bytes();
  std::vector<std::string> reads_before;
  for (const Probe& p : probes) reads_before.push_back(store.ReadText(p.section, p.key, "\x01none"));

  try {
    store.WriteText(section, key, value);
  } catch (const settings::SettingsWriteError& e) {
    fuzz::fail("write succeeds", context + ": " + e.what());
  }
  const std::string after = file_bytes();
  // Built only when a check fails.
  const auto what = [&] {
    return context + "\nsection " + shown(section) + " key " + shown(key) + " value " + shown(value) +
           "\nbefore " + shown(before) + "\nafter  " + shown(after);
  };

  const std::string want = reference::read_back(value);
  const std::string got = store.ReadText(section, key, "\x01none");
  FUZZ_CHECK(got == want, what() + "\nreads back " + shown(got) + ", want " + shown(want));
  FUZZ_CHECK(store.HasSection(section), what() + "\nsection missing");
  const auto number = reference::profile_number(want);
  FUZZ_CHECK(store.ReadNumber(section, key, -7) == number.value_or(-7),
             what() + "\nas a number " + std::to_string(store.ReadNumber(section, key, -7)));
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (same_name(probes[i].section, section) && same_name(probes[i].key, key)) continue;
    const std::string now = store.ReadText(probes[i].section, probes[i].key, "\x01none");
    FUZZ_CHECK(now == reads_before[i], what() + "\nother key " + shown(probes[i].section) + "/" +
                                           shown(probes[i].key) + " changed from " + shown(reads_before[i]) +
                                           " to " + shown(now));
  }

  const std::vector<std::string> old_lines = ini_lines(before), new_lines = ini_lines(after);
  std::string joined;
  for (const auto& l : new_lines) joined += l + "\r\n";
  FUZZ_CHECK(after == joined, what() + "\nnot every line ends in CR LF");
  const std::size_t stop = value.find_first_of(std::string_view("\r\n\0", 3));
  const std::string stored = value.substr(0, stop);
  const std::string key_line = key + "=" + stored;
  if (new_lines.size() == old_lines.size()) {
    std::size_t changed = 0, at = 0;
    for (std::size_t i = 0; i < new_lines.size(); ++i) {
      if (new_lines[i] != old_lines[i]) ++changed, at = i;
    }
    FUZZ_CHECK(changed <= 1, what() + "\n" + std::to_string(changed) + " lines changed");
    if (changed == 1) {
      const std::string& was = old_lines[at];
      const std::string& now = new_lines[at];
      const std::size_t eq = was.find('=');
      FUZZ_CHECK(eq != std::string::npos && now.compare(0, eq + 1, was, 0, eq + 1) == 0 &&
                     now.size() >= stored.size() && now.compare(now.size() - stored.size(), stored.size(), stored) == 0,
                 what() + "\nline " + shown(was) + " became " + shown(now));
    }
  } else if (new_lines.size() == old_lines.size() + 1) {
    std::size_t at = 0;
    while (at < old_lines.size() && old_lines[at] == new_lines[at]) ++at;
    std::vector<std::string> without = new_lines;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(at));
    FUZZ_CHECK(without == old_lines && new_lines[at] == key_line,
               what() + "\ninserted " + shown(new_lines[at]) + " and changed other lines");
  } else {
    FUZZ_CHECK(new_lines.size() == old_lines.size() + 2 &&
                   std::equal(old_lines.begin(), old_lines.end(), new_lines.begin()) &&
                   new_lines[old_lines.size()] == "[" + section + "]" && new_lines.back() == key_line,
               what() + "\nlines neither kept nor added as expected");
  }
  FUZZ_CHECK(files_in_dir() == 1, what() + "\na temporary file stayed behind");
  check_lists(store, after, what());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/settings_fuzz.XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  g_path = g_dir + "/setting.ini";
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  put_file(in.ConsumeRandomLengthString(4096));
  settings::SettingsStore store(g_path);
  check_lists(store, file_bytes(), "first content");

  // The program's own keys, then every key written.
  using settings::names::kAfterConw, settings::names::kDivisible, settings::names::kFile,
      settings::names::kFont, settings::names::kHemly, settings::names::kNonDivisible;
  std::vector<Probe> probes = {
      {kHemly, settings::names::kChek},          {kHemly, settings::names::kRunCount},
      {kDivisible, settings::names::kDelDirect}, {kNonDivisible, settings::names::kBukDirect},
      {kAfterConw, settings::names::kWord},      {kAfterConw, settings::names::kAvto},
      {kAfterConw, settings::names::kKonv},      {kFont, settings::names::kFontName},
      {kFont, settings::names::kFontSize},       {kFile, settings::names::kPath}};

  for (int op = 0; op < 24 && in.remaining_bytes() > 0; ++op) {
    const int kind = in.ConsumeIntegralInRange(0, 5);
    if (kind == 5) {
      // A hand edit: the next reads see the new content.
      const std::string edited = in.ConsumeRandomLengthString(1024);
      put_file(edited);
      FUZZ_CHECK(file_bytes() == edited, "hand edit");
      check_lists(store, edited, "hand edit");
      continue;
    }
    const std::string section = pick_name(in, known_sections());
    const std::string key = pick_name(in, known_keys());
    const std::string context = "operation " + std::to_string(op);
    if (std::find_if(probes.begin(), probes.end(), [&](const Probe& p) {
          return p.section == section && p.key == key;
        }) == probes.end())
      probes.push_back({section, key});
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        std::string value = in.ConsumeRandomLengthString(kind == 2 ? 4000 : 40);
        if (kind == 2 && value.size() > 8) value.insert(0, 2100, value[0]);  // past the read limit
        check_write(store, probes, section, key, value, context);
        break;
      }
      case 3: {
        const auto n = in.ConsumeIntegral<std::int32_t>();
        check_write(store, probes, section, key, std::to_string(n), context);
        store.WriteNumber(section, key, n);
        FUZZ_CHECK(store.ReadNumber(section, key, n == 0 ? 1 : 0) == n, context + ": number " + std::to_string(n));
        FUZZ_CHECK(store.ReadFlag(section, key, n == 0) == (n != 0), context + ": number as flag");
        break;
      }
      case 4: {
        const bool flag = in.ConsumeBool();
        store.WriteFlag(section, key, flag);
        FUZZ_CHECK(store.ReadFlag(section, key, !flag) == flag, context + ": flag");
        FUZZ_CHECK(store.ReadText(section, key, "") == (flag ? "1" : "0"), context + ": flag text");
        break;
      }
    }
  }
  return 0;
}
