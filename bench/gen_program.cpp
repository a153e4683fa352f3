// Writes a realistic NC program of a given number of lines, reproducibly
// from a seed: compact micrometre lines (moves, arcs, tool changes, comments,
// blank lines), or the spaced millimetre form the millimetre conversion writes.
//   gen_program --lines N [--seed S] [--form um|mm]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/convert.h"

int main(int argc, char** argv) {
  long long lines = 10000;
  unsigned seed = 1;
  bool mm = false;
  // Options are read in pairs, so a lone last argument is ignored and an unknown name is skipped
  // along with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoll(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--form") == 0) mm = std::strcmp(argv[i + 1], "mm") == 0;
  }
  std::mt19937_64 rng(seed);
  // Both bounds are included. Every call draws from the one generator, so adding, removing or
  // reordering a call changes all that follows for the same seed.
  auto pick = [&](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(rng);
  };
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFSTM");
  std::string line, out, buffer;
  buffer.reserve(1 << 20);
  long long n = 10, x = 0, y = 0, z = 5000;
  auto put = [&](const char* tag, long long v) {
    line += tag;
    line += std::to_string(v);
  };
  for (long long i = 0; i < lines; ++i) {
    line.clear();
    // The draw sets the mix per hundred lines on average: 2 blank, 2 comments, 1 tool change, 1
    // spindle start, 74 G01, 10 G02 and 10 G03.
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
      // The new depth is kept but written only when a G01 line also draws its one-in-four Z, so it
      // may first show several lines later.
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
    // Blank and comment lines use up a number too: N10, a blank line, then N30.
    n += 10;
    if (mm) {
      out.clear();
      engine::convert_line(engine::Direction::ToMillimetres, set, ',', line, out);
      buffer += out;
    } else {
      buffer += line;
    }
    buffer += "\r\n";
    if (buffer.size() >= (1 << 20)) {
      std::fwrite(buffer.data(), 1, buffer.size(), stdout);
      buffer.clear();
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), stdout);
  return 0;
}
