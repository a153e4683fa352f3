// Reads the toolpath of a program file in pieces of 256 KiB on N threads,
// as umconv --bounds reads each side, and says how long it took.
//   toolpath_bench FILE [--threads N] [--mm] [--whole]
// --mm: the file is the millimetre side; --whole: in one piece, on one thread.
#include <chrono>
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
  bool mm = false, whole = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--mm") == 0) mm = true;
    else if (std::strcmp(argv[i], "--whole") == 0) whole = true;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  engine::path::Reading reading;
  reading.side = mm ? engine::path::Side::Millimetres : engine::path::Side::Increments;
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
}
