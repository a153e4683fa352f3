// The settings store on arbitrary file contents and sequences of writes and
// hand edits. The writes and reads run on the text in memory, through the
// same functions the store runs on the file's text; the last write of each
// input then goes through the store and a real file (in /dev/shm when there
// is one), and must give the same file and the same reads.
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
//   line ends in CR LF.
// And once per input, through the store on the file: the write gives the
// text the memory walk gave, its reads agree, and no temporary file stays
// behind.
//
// Input: the file's first content, then operations.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The offset of the next CR or LF in text from `from` on, or its size.
// (memchr: the harness's own searches stay cheap beside the store's.)
std::size_t next_line_end(std::string_view text, std::size_t from) {
  const std::size_t n = text.size() - from;
  const void* cr = std::memchr(text.data() + from, '\r', n);
  const void* lf = std::memchr(text.data() + from, '\n', cr != nullptr ? static_cast<const char*>(cr) - (text.data() + from) : n);
  const void* end = lf != nullptr ? lf : cr;
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) : text.size();
}

// Lines of an INI text: CR LF, CR and LF end a line; NUL is an ordinary byte.
std::vector<std::string_view> ini_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = next_line_end(text, start);
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// Whether text is lines that each end in CR LF: it is empty or ends in a LF,
// every LF follows a CR, and there are as many CRs as LFs (so every CR is
// one of those before a LF).
bool ends_every_line_in_cr_lf(std::string_view text) {
  if (!text.empty() && text.back() != '\n') return false;
  std::size_t lfs = 0, crs = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p, ++lfs) {
    if (p == text.data() || p[-1] != '\r') return false;
  }
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
    ++crs;
  return crs == lfs;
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
// context() is built only when the check fails.
template <class Context>
void check_lists(const std::string& text, const Context& context) {
  using namespace settings::names;
  const settings::DirectiveLists lists = settings::read_directive_lists(text);
  const std::string divisible = settings::text_value_in(text, kDivisible, kDelDirect, "");
  const std::string non_divisible = settings::text_value_in(text, kNonDivisible, kBukDirect, "");
  FUZZ_CHECK(lists.divisible == divisible && lists.non_divisible == non_divisible,
             context() + "\nlists read in one walk " + shown(lists.divisible) + " / " + shown(lists.non_divisible) +
                 ", read one by one " + shown(divisible) + " / " + shown(non_divisible));
}

// What a read gives for a key that is absent: no value read holds a line
// break, so no value written can pass for it.
const std::string kAbsent = "\n(absent)";

std::string read_in(const std::string& text, const Probe& p) {
  return settings::text_value_in(text, p.section, p.key, kAbsent);
}

// What every probe reads in the text, in one walk.
std::vector<std::string> probe_reads(const std::string& text, const std::vector<Probe>& probes) {
  std::vector<settings::KeyName> keys;
  keys.reserve(probes.size());
  for (const Probe& p : probes) keys.push_back({p.section, p.key});
  return settings::text_values_in(text, keys, kAbsent);
}

// ReadNumber and ReadFlag on the text, as the store reads them.
std::int32_t number_in(const std::string& text, const std::string& section, const std::string& key,
                       std::int32_t def) {
  return settings::parse_profile_number(settings::text_value_in(text, section, key, "")).value_or(def);
}

// The lists read in one walk against what the probes read (probes 2 and 3
// are the two list keys, read with the other probes in one walk, each of
// which check_write compares with its read alone when it is written).
void check_lists(const settings::DirectiveLists& lists, const std::vector<std::string>& reads) {
  auto as_read = [](const std::string& r) { return r == kAbsent ? std::string() : r; };
  FUZZ_CHECK(lists.divisible == as_read(reads[2]) && lists.non_divisible == as_read(reads[3]),
             "lists read in one walk " + shown(lists.divisible) + " / " + shown(lists.non_divisible) +
                 ", with the other keys " + shown(reads[2]) + " / " + shown(reads[3]));
}

// A write of value to probes[written] on the text before, whose probes read
// reads_before; returns the text after it and leaves what the probes read
// there in reads_before, having checked the properties above.
std::string check_write(const std::string& before, const std::vector<Probe>& probes, std::size_t written,
                        const std::string& value, std::vector<std::string>& reads_before, const std::string& context) {
  const std::string& section = probes[written].section;
  const std::string& key = probes[written].key;
  const std::string after = settings::text_after_write(before, section, key, value);
  // Built only when a check fails.
  const auto what = [&] {
    return context + "\nsection " + shown(section) + " key " + shown(key) + " value " + shown(value) +
           "\nbefore " + shown(before) + "\nafter  " + shown(after);
  };

  const std::string want = reference::read_back(value);
  const std::string got = read_in(after, probes[written]);
  FUZZ_CHECK(got == want, what() + "\nreads back " + shown(got) + ", want " + shown(want));
  FUZZ_CHECK(settings::has_section_in(after, section), what() + "\nsection missing");
  // The key is there now: ReadNumber reads the text just read back.
  const auto number = reference::profile_number(want);
  const std::int32_t as_number = settings::parse_profile_number(got).value_or(-7);
  FUZZ_CHECK(as_number == number.value_or(-7), what() + "\nas a number " + std::to_string(as_number));
  std::vector<std::string> reads_after = probe_reads(after, probes);
  FUZZ_CHECK(reads_after[written] == got, what() + "\nread with the other keys " + shown(reads_after[written]));
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (same_name(probes[i].section, section) && same_name(probes[i].key, key)) continue;
    FUZZ_CHECK(reads_after[i] == reads_before[i], what() + "\nother key " + shown(probes[i].section) + "/" +
                                                      shown(probes[i].key) + " changed from " +
                                                      shown(reads_before[i]) + " to " + shown(reads_after[i]));
  }
  check_lists(settings::read_directive_lists(after), reads_after);
  reads_before = std::move(reads_after);

  FUZZ_CHECK(ends_every_line_in_cr_lf(after), what() + "\nnot every line ends in CR LF");
  const std::vector<std::string_view> old_lines = ini_lines(before), new_lines = ini_lines(after);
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
      const std::string_view was = old_lines[at];
      const std::string_view now = new_lines[at];
      const std::size_t eq = was.find('=');
      FUZZ_CHECK(eq != std::string::npos && now.compare(0, eq + 1, was, 0, eq + 1) == 0 &&
                     now.size() >= stored.size() && now.compare(now.size() - stored.size(), stored.size(), stored) == 0,
                 what() + "\nline " + shown(was) + " became " + shown(now));
    }
  } else if (new_lines.size() == old_lines.size() + 1) {
    std::size_t at = 0;
    while (at < old_lines.size() && old_lines[at] == new_lines[at]) ++at;
    std::vector<std::string_view> without = new_lines;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(at));
    FUZZ_CHECK(without == old_lines && new_lines[at] == key_line,
               what() + "\ninserted " + shown(new_lines[at]) + " and changed other lines");
  } else {
    FUZZ_CHECK(new_lines.size() == old_lines.size() + 2 &&
                   std::equal(old_lines.begin(), old_lines.end(), new_lines.begin()) &&
                   new_lines[old_lines.size()] == "[" + section + "]" && new_lines.back() == key_line,
               what() + "\nlines neither kept nor added as expected");
  }
  return after;
}

// A write as the program makes it: a text, a number or a flag.
struct Write {
  enum class Kind { Text, Number, Flag } kind = Kind::Text;
  std::string section, key, value;  // value: the text the write stores
  std::int32_t number = 0;
  bool flag = false;
};

// The one round trip through the store and the file: the file is set to
// before by hand (the store keeps nothing in memory, so it reads that), the
// write goes through the store, and the file and the store's reads must be
// what the memory walk gave.
void check_through_the_file(const std::string& before, const Write& w, const std::string& after) {
  put_file(before);
  settings::SettingsStore store(g_path);
  try {
    switch (w.kind) {
      case Write::Kind::Text: store.WriteText(w.section, w.key, w.value); break;
      case Write::Kind::Number: store.WriteNumber(w.section, w.key, w.number); break;
      case Write::Kind::Flag: store.WriteFlag(w.section, w.key, w.flag); break;
    }
  } catch (const settings::SettingsWriteError& e) {
    fuzz::fail("write succeeds", e.what());
  }
  const std::string file = file_bytes();
  const auto what = [&] {
    return "through the file: section " + shown(w.section) + " key " + shown(w.key) + " value " + shown(w.value) +
           "\nbefore " + shown(before) + "\nfile   " + shown(file) + "\nmemory " + shown(after);
  };
  FUZZ_CHECK(file == after, what() + "\nthe file is not the text the memory walk gave");
  FUZZ_CHECK(files_in_dir() == 1, what() + "\na temporary file stayed behind");
  // The read that goes with the write is the memory walk's on the file's
  // text, which is after.
  switch (w.kind) {
    case Write::Kind::Text:
      FUZZ_CHECK(store.ReadText(w.section, w.key, kAbsent) == read_in(after, {w.section, w.key}),
                 what() + "\nReadText");
      break;
    case Write::Kind::Number:
      FUZZ_CHECK(store.ReadNumber(w.section, w.key, -7) == number_in(after, w.section, w.key, -7), what() + "\nReadNumber");
      break;
    case Write::Kind::Flag:
      FUZZ_CHECK(store.ReadFlag(w.section, w.key, !w.flag) == w.flag, what() + "\nReadFlag");
      break;
  }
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
  std::string text = in.ConsumeRandomLengthString(4096);
  check_lists(text, [] { return std::string("first content"); });

  // The program's own keys, then every key written.
  using settings::names::kAfterConw, settings::names::kDivisible, settings::names::kFile,
      settings::names::kFont, settings::names::kHemly, settings::names::kNonDivisible;
  std::vector<Probe> probes = {
      {kHemly, settings::names::kChek},          {kHemly, settings::names::kRunCount},
      {kDivisible, settings::names::kDelDirect}, {kNonDivisible, settings::names::kBukDirect},
      {kAfterConw, settings::names::kWord},      {kAfterConw, settings::names::kAvto},
      {kAfterConw, settings::names::kKonv},      {kFont, settings::names::kFontName},
      {kFont, settings::names::kFontSize},       {kFile, settings::names::kPath}};

  // What the probes read in the text, while it is known.
  std::optional<std::vector<std::string>> reads;
  // The last write, for the round trip through the file.
  std::optional<Write> last;
  std::string before_last, after_last;
  for (int op = 0; op < 24 && in.remaining_bytes() > 0; ++op) {
    const int kind = in.ConsumeIntegralInRange(0, 5);
    if (kind == 5) {
      // A hand edit: the next reads see the new content.
      text = in.ConsumeRandomLengthString(1024);
      check_lists(text, [] { return std::string("hand edit"); });
      reads.reset();
      continue;
    }
    Write w;
    w.section = pick_name(in, known_sections());
    w.key = pick_name(in, known_keys());
    const std::string context = "operation " + std::to_string(op);
    const auto probe = std::find_if(probes.begin(), probes.end(), [&](const Probe& p) {
      return p.section == w.section && p.key == w.key;
    });
    const auto written = static_cast<std::size_t>(probe - probes.begin());
    if (probe == probes.end()) {
      probes.push_back({w.section, w.key});
      if (reads) reads->push_back(read_in(text, probes.back()));
    }
    switch (kind) {
      case 0:
      case 1:
      case 2:
        w.value = in.ConsumeRandomLengthString(kind == 2 ? 4000 : 40);
        if (kind == 2 && w.value.size() > 8) w.value.insert(0, 2100, w.value[0]);  // past the read limit
        break;
      case 3:
        w.kind = Write::Kind::Number;
        w.number = in.ConsumeIntegral<std::int32_t>();
        w.value = std::to_string(w.number);
        break;
      case 4:
        w.kind = Write::Kind::Flag;
        w.flag = in.ConsumeBool();
        w.value = w.flag ? "1" : "0";
        break;
    }
    before_last = text;
    if (!reads) reads = probe_reads(text, probes);
    text = check_write(text, probes, written, w.value, *reads, context);
    after_last = text;
    // ReadNumber and ReadFlag of the key, which is there now: its text as a
    // number, or their default.
    const std::string& now = (*reads)[written];
    auto read_number = [&](std::int32_t def) { return settings::parse_profile_number(now).value_or(def); };
    if (w.kind == Write::Kind::Number) {
      FUZZ_CHECK(read_number(w.number == 0 ? 1 : 0) == w.number, context + ": number " + std::to_string(w.number));
      FUZZ_CHECK((read_number(w.number == 0) != 0) == (w.number != 0), context + ": number as flag");
    }
    if (w.kind == Write::Kind::Flag) {
      FUZZ_CHECK((read_number(!w.flag) != 0) == w.flag, context + ": flag");
      FUZZ_CHECK(now == w.value, context + ": flag text");
    }
    last = std::move(w);
  }
  if (last) check_through_the_file(before_last, *last, after_last);
  return 0;
}
