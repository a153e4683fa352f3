// Writes a realistic NC program of a given number of lines, reproducibly
// from a seed. Without --shape: compact micrometre lines (moves, arcs, tool
// changes, comments, blank lines), or the spaced millimetre form the
// millimetre conversion writes. With --shape: a program as CAM systems write
// them, in millimetres with a given number of decimals (and blanks, lower
// case, comments, CR LF, macro variables, as the shape says), or the same
// program in micrometres (--form um).
//   gen_program --lines N [--seed S] [--form um|mm] [--shape NAME]
//   gen_program --list        # the shapes: NAME, a tab, what it is
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/convert.h"

namespace {

struct Writer {
  std::string buffer;
  Writer() { buffer.reserve(1 << 20); }
  ~Writer() { std::fwrite(buffer.data(), 1, buffer.size(), stdout); }
  void add(const std::string& line) {
    buffer += line;
    if (buffer.size() >= (1 << 20)) {
      std::fwrite(buffer.data(), 1, buffer.size(), stdout);
      buffer.clear();
    }
  }
};

struct Random {
  explicit Random(unsigned seed) : rng(seed) {}
  long long operator()(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); }
  std::mt19937_64 rng;
};

// The program the benches have measured from the start (its bytes stay so).
void generated_program(long long lines, unsigned seed, bool mm) {
  Random pick(seed);
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFSTM");
  std::string line, out;
  Writer w;
  long long n = 10, x = 0, y = 0, z = 5000;
  auto put = [&](const char* tag, long long v) {
    line += tag;
    line += std::to_string(v);
  };
  for (long long i = 0; i < lines; ++i) {
    line.clear();
    const long long kind = pick(0, 99);
    if (kind < 2) {
      // a blank line
    } else if (kind < 4) {
      put("(POCKET ", pick(1, 40));
      line += " FINISH PASS)";
    } else if (kind < 5) {
      put("N", n);
      put("T", pick(1, 24));
      line += "M06";
    } else if (kind < 6) {
      put("N", n);
      put("S", pick(2, 24) * 1000);
      line += "M03";
    } else {
      x += pick(-20000, 20000);
      y += pick(-20000, 20000);
      if (pick(0, 9) == 0) z = -pick(0, 30000);
      put("N", n);
      if (kind < 80) {
        put("G01X", x);
        put("Y", y);
        if (pick(0, 3) == 0) put("Z", z);
        if (pick(0, 4) == 0) put("F", pick(1, 40) * 100);
      } else {
        put(kind < 90 ? "G02X" : "G03X", x);
        put("Y", y);
        put("I", pick(-50000, 50000));
        put("J", pick(-50000, 50000));
      }
    }
    n += 10;
    if (mm) {
      out.clear();
      engine::convert_line(engine::Direction::ToMillimetres, set, ',', line, out);
      w.add(out);
    } else {
      w.add(line);
    }
    w.add("\r\n");
  }
}

// How a CAM system writes its programs.
struct Shape {
  const char* name;
  const char* what;       // as the bench tables name it
  int decimals;           // of every number of X, Y, Z, I, J, K in millimetres
  bool spaced = false;    // a blank between words: "N10 G1 X1.5"
  bool blank_after_letter = false;  // behind X, Y, Z, I, J, K: "X 1.5"
  char blank = ' ';       // the blank those two write: a space, or a tab
  bool lower = false;     // "x1.5"
  bool comments = false;  // comments inside lines, G17 / G18 / G19 planes
  bool crlf = false;      // lines end in CR LF, not LF
  bool expressions = false;  // macro variables and expressions: X#101, Y[#1+2.5]
  bool small = false;     // values below a millimetre, no line numbers: G1X0.0010Y0.1716
  bool zero_last = false; // the last decimal always 0: X49.8330
};

constexpr Shape kShapes[] = {
    {.name = "dec0", .what = "no decimals (X12)", .decimals = 0},
    {.name = "dec1", .what = "1 decimal (X12.3)", .decimals = 1},
    {.name = "dec2", .what = "2 decimals (X12.34)", .decimals = 2},
    {.name = "dec3", .what = "3 decimals (X12.345)", .decimals = 3},
    {.name = "dec4", .what = "4 decimals (X12.3456)", .decimals = 4},
    {.name = "dec5", .what = "5 decimals (X12.34567)", .decimals = 5},
    {.name = "dec6", .what = "6 decimals (X12.345678)", .decimals = 6},
    {.name = "dec4zero", .what = "a 4th decimal, a trailing zero (X49.8330)", .decimals = 4, .zero_last = true},
    {.name = "compact4", .what = "4 decimals, compact (G1X0.0010Y0.1716)", .decimals = 4, .small = true},
    {.name = "blank6", .what = "6 decimals, a blank after the letter (X 12.345678)", .decimals = 6, .spaced = true,
     .blank_after_letter = true},
    {.name = "tab6", .what = "6 decimals, tabs, one after the letter (X\\t12.345678)", .decimals = 6, .spaced = true,
     .blank_after_letter = true, .blank = '\t'},
    {.name = "lower6", .what = "6 decimals, lower case (x12.345678)", .decimals = 6, .lower = true},
    {.name = "comments6", .what = "6 decimals, comments, G17/G18/G19", .decimals = 6, .spaced = true,
     .comments = true},
    {.name = "crlf3", .what = "3 decimals, CR LF", .decimals = 3, .crlf = true},
    {.name = "expr3", .what = "3 decimals, macro variables (X#101, Y[#1+2.5])", .decimals = 3, .expressions = true},
};

long long ten_to(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// v in units of 10^-decimals mm, written in millimetres with every decimal,
// or in micrometres with the decimals left below a micrometre.
std::string number_text(long long v, int decimals, bool um) {
  const int places = um ? decimals - 3 : decimals;
  if (places <= 0) return std::to_string(v * ten_to(-places));
  const long long unit = ten_to(places);
  std::string frac = std::to_string((v < 0 ? -v : v) % unit);
  frac.insert(0, static_cast<std::size_t>(places) - frac.size(), '0');
  return (v < 0 ? "-" : "") + std::to_string((v < 0 ? -v : v) / unit) + "." + frac;
}

void shaped_program(const Shape& s, long long lines, unsigned seed, bool um) {
  Random pick(seed);
  const long long mm = ten_to(s.decimals);  // units per millimetre
  std::string line;
  Writer w;
  long long n = 10, x = 0, y = 0, z = 5 * mm;
  auto word = [&](const char* letter, const std::string& text, bool blank = false) {
    if (s.spaced && !line.empty()) line += s.blank;
    line += letter;
    if (blank) line += s.blank;
    line += text;
  };
  // A number of a divisible letter: now and then a macro variable instead.
  auto length = [&](const char* letter, long long v) {
    if (s.zero_last) v -= v % 10;
    if (s.expressions && pick(0, 4) == 0)
      return word(letter, pick(0, 1) == 0 ? "#" + std::to_string(pick(100, 199))
                                          : "[#" + std::to_string(pick(1, 9)) + "+" + number_text(v, s.decimals, um) + "]");
    word(letter, number_text(v, s.decimals, um), s.blank_after_letter);
  };
  auto comment = [&](const char* text) {
    if (!line.empty()) line += ' ';
    line += text;
  };
  for (long long i = 0; i < lines; ++i) {
    line.clear();
    const long long kind = pick(0, 99);
    if (!s.small) word("N", std::to_string(n));
    if (kind < 2) {
      line.clear();  // a blank line
    } else if (kind < 4) {
      line = "(POCKET " + std::to_string(pick(1, 40)) + " FINISH PASS)";
    } else if (kind < 5) {
      word("T", std::to_string(pick(1, 24)));
      word("M", "06");
    } else if (kind < 6) {
      word("S", std::to_string(pick(2, 24) * 1000));
      word("M", "03");
    } else if (s.comments && kind < 9) {
      static const char* const kPlanes[][2] = {{"17", "(XY PLANE)"}, {"18", "(ZX PLANE)"}, {"19", "(YZ PLANE)"}};
      const auto* plane = kPlanes[pick(0, 2)];
      word("G", plane[0]);
      comment(plane[1]);
    } else if (s.expressions && kind < 9) {
      line = "#" + std::to_string(pick(100, 199)) + "=" + number_text(pick(-50 * mm, 50 * mm), s.decimals, um);
    } else if (s.small) {
      word("G", "1");
      length("X", pick(-mm / 2, mm / 2));
      length("Y", pick(0, mm / 2));
      if (pick(0, 3) == 0) length("Z", -pick(0, mm / 10));
    } else {
      // Within a machine's travel.
      x = std::clamp(x + pick(-20 * mm, 20 * mm), -400 * mm, 400 * mm);
      y = std::clamp(y + pick(-20 * mm, 20 * mm), -400 * mm, 400 * mm);
      if (pick(0, 9) == 0) z = -pick(0, 30 * mm);
      const bool arc = kind >= 80;
      word("G", arc ? (kind < 90 ? "2" : "3") : "1");
      length("X", x);
      if (s.comments && pick(0, 3) == 0) comment("(CUT)");
      length("Y", y);
      if (arc) {
        length("I", pick(-50 * mm, 50 * mm));
        length("J", pick(-50 * mm, 50 * mm));
      } else {
        if (pick(0, 3) == 0) length("Z", z);
        if (pick(0, 4) == 0) word("F", std::to_string(pick(1, 40) * 100));
      }
    }
    n += 10;
    if (s.lower)
      for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line += s.crlf ? "\r\n" : "\n";
    w.add(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const Shape& s : kShapes) std::printf("%s\t%s\n", s.name, s.what);
    return 0;
  }
  long long lines = 10000;
  unsigned seed = 1;
  const char* form = "";
  const Shape* shape = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--form") == 0) form = argv[i + 1];
    else if (std::strcmp(argv[i], "--shape") == 0) {
      for (const Shape& s : kShapes)
        if (std::strcmp(s.name, argv[i + 1]) == 0) shape = &s;
      if (shape == nullptr) {
        std::fprintf(stderr, "gen_program: no shape %s (--list names them)\n", argv[i + 1]);
        return 2;
      }
    }
  }
  // The generated program is in micrometres unless --form mm asks, a shaped
  // one in millimetres unless --form um asks.
  if (shape != nullptr) shaped_program(*shape, lines, seed, std::strcmp(form, "um") == 0);
  else generated_program(lines, seed, std::strcmp(form, "mm") == 0);
  return 0;
}
