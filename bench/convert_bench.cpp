// One conversion of a whole file in this process, for callgrind and the
// timing rows: the whole-text conversion (convert_with) or the line-by-line
// general path (convert_with_general), with umconv's bench letters and
// decimal mark, and a number style.
//   convert_bench --to mm|um [--places N] [--point] [--general] [--mark C] [-o OUT] FILE
// Prints the result's size and its lines, so that the work cannot be left
// out; -o also writes the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/convert.h"
#include "engine/file_io.h"

int main(int argc, char** argv) {
  engine::Direction direction = engine::Direction::ToMillimetres;
  engine::NumberStyle style;
  bool general = false;
  char mark = ',';
  const char* path = nullptr;
  const char* out_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--to") == 0 && has_value) {
      direction = std::strcmp(argv[++i], "um") == 0 ? engine::Direction::ToMicrometres
                                                    : engine::Direction::ToMillimetres;
    } else if (std::strcmp(argv[i], "--places") == 0 && has_value) {
      style.places = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--mark") == 0 && has_value) {
      mark = argv[++i][0];
    } else if (std::strcmp(argv[i], "-o") == 0 && has_value) {
      out_path = argv[++i];
    } else if (std::strcmp(argv[i], "--point") == 0) {
      style.point = true;
    } else if (std::strcmp(argv[i], "--general") == 0) {
      general = true;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr || style.places < 1 || style.places > 4) {
    std::fprintf(stderr, "usage: convert_bench --to mm|um [--places 1..4] [--point] [--general] [--mark C] [-o OUT] FILE\n");
    return 2;
  }
  std::string text;
  if (const int error = engine::read_whole_file(path, text); error != 0) {
    std::fprintf(stderr, "%s: %s\n", path, engine::system_reason(error).c_str());
    return 1;
  }
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFSTM");
  const engine::Rules rules(direction, set, mark, style);
  // Into a byte buffer, as umconv converts; the general path writes a string.
  std::string general_out;
  engine::ByteBuffer buffer;
  buffer.reserve(text.size() * 2);
  general_out.reserve(general ? text.size() * 2 : 0);
  try {
    const std::size_t lines = general ? engine::convert_with_general(rules, text, general_out)
                                      : engine::convert_with(rules, text, buffer);
    const std::string_view out = general ? std::string_view(general_out) : buffer.view();
    std::printf("%zu bytes, %zu lines\n", out.size(), lines);
    if (out_path != nullptr) {
      std::FILE* f = std::fopen(out_path, "wb");
      if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", out_path);
        return 1;
      }
    }
  } catch (const engine::EngineError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
