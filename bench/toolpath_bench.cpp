// Reads the toolpath of a program file in pieces of 256 KiB on N threads,
// as umconv --bounds reads each side, and says how long it took.
//   toolpath_bench FILE [--threads N] [--mm] [--calculator] [--whole] [--bounds]
// --mm: the file is the millimetre side (--calculator: its whole numbers in
// mm); --whole: in one piece, on one thread; --bounds: the bounds as exact
// hexadecimal doubles too, to compare two builds bit for bit.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/run.h"
#include "engine/toolpath.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: toolpath_bench FILE [--threads N] [--mm] [--whole]\n", stderr);
    return 2;
  }
  unsigned threads = std::thread::hardware_concurrency();
  bool mm = false, calculator = false, whole = false, bounds = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--mm") == 0) mm = true;
    else if (std::strcmp(argv[i], "--calculator") == 0) calculator = true;
    else if (std::strcmp(argv[i], "--whole") == 0) whole = true;
    else if (std::strcmp(argv[i], "--bounds") == 0) bounds = true;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  engine::path::Reading reading;
  reading.side = mm ? engine::path::Side::Millimetres : engine::path::Side::Increments;
  if (calculator) reading.whole = engine::path::WholeNumbers::Millimetres;
  const auto start = std::chrono::steady_clock::now();
  engine::path::Path path;
  if (whole) {
    path = engine::path::read_path(text, reading);
  } else {
    engine::TextPieces pieces(text, 256 * 1024);
    path = engine::path::read_path(pieces, reading, threads > 1 ? threads : 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f s  %zu moves  %zu not followed  %zu points, tolerance %g mm\n", seconds, path.bounds.moves,
              path.bounds.not_followed, path.vertices.size(), path.tolerance);
  if (!bounds) return 0;
  for (int a = 0; a < engine::path::kAxes; ++a)
    std::printf("%c %a %a\n", engine::path::kAxisLetters[a], path.bounds.axes[a].min, path.bounds.axes[a].max);
  for (const engine::path::NotFollowed& n : path.not_followed)
    std::printf("%zu %s %s\n", n.line, engine::path::describe(n.why), n.text.c_str());
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a over the points drawn
  for (const engine::path::Vertex& v : path.vertices) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.at);
    for (std::size_t i = 0; i < sizeof v.at; ++i) hash = (hash ^ b[i]) * 1099511628211u;
    hash = (hash ^ static_cast<unsigned>(v.move)) * 1099511628211u;
    hash = (hash ^ v.line) * 1099511628211u;
  }
  std::printf("points %zu hash %016llx sampled %d\n", path.vertices.size(), static_cast<unsigned long long>(hash),
              path.sampled ? 1 : 0);
}
