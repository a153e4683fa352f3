// umconv over many FILEs into files of their own (--output-dir, -i), the
// files converted side by side in one run: each result as a run of that file
// alone makes it, the messages in FILE order, and a failure in the middle
// that leaves every file after it as it was and says which were converted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_support.h"

namespace faults {
namespace {

const std::vector<std::string> kLetters = {"--to", "mm", "--divisible", "XYZ", "--non-divisible", "NG",
                                           "--decimal-mark", ","};

std::vector<std::string> args_with(std::vector<std::string> front, const std::vector<std::string>& files) {
  std::vector<std::string> args = kLetters;
  args.insert(args.end(), front.begin(), front.end());
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// A program of the given lines, reproducibly from seed: moves, now and then
// a letter the conversion drops (M) and a line longer than the line read
// limit, both of which umconv tells about.
std::string program(int lines, std::uint32_t seed, bool with_mark) {
  std::string text = with_mark ? "\xEF\xBB\xBF" : "";
  for (int i = 0; i < lines; ++i) {
    seed = seed * 1664525u + 1013904223u;
    text += "N" + std::to_string(10 * i) + "G01X" + std::to_string(static_cast<int>(seed % 200001) - 100000);
    if (seed % 7 == 0) text += "Y" + std::to_string(seed % 9999);
    if (seed % 101 == 0) text += "M3";
    if (seed % 997 == 0) text += "Z1" + std::string(5000, ' ');
    text += seed % 3 == 0 ? "\n" : "\r\n";
  }
  return text;
}

struct Program {
  std::string name;
  std::string text;
};

// Sizes from nothing to many blocks of the input, a few with a byte-order
// mark, none of them first.
std::vector<Program> programs() {
  const int lines[] = {40, 0, 1, 3000, 60000, 7, 500, 25000, 2, 1200, 90, 15000};
  std::vector<Program> all;
  for (std::size_t i = 0; i < std::size(lines); ++i)
    all.push_back({"p" + std::to_string(i) + ".nc", program(lines[i], static_cast<std::uint32_t>(i + 1), i % 5 == 3)});
  return all;
}

// With --output-dir and -i, on one thread and several: each result is the
// one a run of its file alone into -o writes, and standard error holds what
// those runs said, in FILE order.
TEST(UmconvFolders, EachResultAsItsFileAloneMakesIt) {
  const std::vector<Program> progs = programs();
  const std::vector<std::string> common = {"--report", "--encoding", "auto"};
  for (const bool in_place : {false, true}) {
    for (const char* jobs : {"1", "4", "15"}) {
      SCOPED_TRACE(std::string(in_place ? "-i" : "--output-dir") + " -j " + jobs);
      TempDir dir, ref, out, scratch;
      std::vector<std::string> files, want;
      std::string want_err;
      for (const Program& p : progs) {
        write_bytes(dir.file(p.name), p.text);
        files.push_back(dir.file(p.name));
        std::vector<std::string> one = common;
        one.insert(one.end(), {"-j", jobs, "-o", ref.file(p.name)});
        const Outcome r = run_umconv(args_with(one, {dir.file(p.name)}), scratch.path());
        ASSERT_EQ(r.status, 0) << r.err;
        want.push_back(read_bytes(ref.file(p.name)));
        want_err += r.err;
      }
      ASSERT_NE(want_err, "");
      std::vector<std::string> run = common;
      run.insert(run.end(), {"-j", jobs});
      if (in_place) run.push_back("-i");
      else run.insert(run.end(), {"--output-dir", out.file("mm")});
      const Outcome r = run_umconv(args_with(run, files), scratch.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, want_err);
      for (std::size_t i = 0; i < progs.size(); ++i) {
        const std::string result = in_place ? dir.file(progs[i].name) : out.file("mm/" + progs[i].name);
        EXPECT_TRUE(read_bytes(result) == want[i]) << progs[i].name << " differs";
      }
      std::vector<std::string> names;
      for (const Program& p : progs) names.push_back(p.name);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(listing(in_place ? dir.path() : out.file("mm")), names);
    }
  }
}

// -r converts the regular files of each folder tree among the FILEs, by
// their names in byte order, a subfolder where its name falls: into
// --output-dir with the subfolders mirrored, or in place. Hidden files and
// folders, symbolic links, named pipes and empty folders are left alone.
// Each result is the one a run of its file alone makes, the messages come
// in that order, and a failure names the files converted and not in it.
TEST(UmconvFolders, FolderTreesWithRecursive) {
  const std::vector<Program> progs = programs();
  // In the order -r takes them, then a FILE beside the tree.
  const std::vector<std::string> found = {"t/b/p3.nc", "t/p0.nc", "t/sub/deep/p2.nc", "t/sub/p1.nc", "t/sub/z.nc",
                                          "extra.nc"};
  const std::vector<std::pair<std::string, std::string>> links = {{"t/link.nc", "p0.nc"}, {"t/linked", "sub"}};
  const std::vector<std::string> left_alone = {"t/.hidden.nc", "t/.git/p4.nc", "t/sub/.p5.nc.swp"};
  for (const char* mode : {"--output-dir", "-i", "-i.bak"}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(mode) + " -j " + jobs);
      TempDir dir, ref, scratch;
      for (std::size_t i = 0; i < found.size(); ++i) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(found[i])).parent_path());
        write_bytes(dir.file(found[i]), progs[i + 3].text);
      }
      for (std::size_t i = 0; i < left_alone.size(); ++i) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(left_alone[i])).parent_path());
        write_bytes(dir.file(left_alone[i]), progs[i].text);
      }
      for (const auto& [link, to] : links) ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
      const Fifo fifo(dir.file("t/fifo"));
      ASSERT_TRUE(fifo.made);
      std::filesystem::create_directories(dir.file("t/empty"));
      std::vector<std::string> want;
      std::string want_err;
      for (std::size_t i = 0; i < found.size(); ++i) {
        const Outcome r = run_umconv(args_with({"--report", "-o", ref.file("r" + std::to_string(i))}, {dir.file(found[i])}),
                                     scratch.path());
        ASSERT_EQ(r.status, 0) << r.err;
        want.push_back(read_bytes(ref.file("r" + std::to_string(i))));
        want_err += r.err;
      }
      ASSERT_NE(want_err, "");
      const bool in_place = mode[1] == 'i';
      const std::string out = dir.file("out");
      std::vector<std::string> run = {"-r", "--report", "-j", jobs, mode};
      if (!in_place) run.push_back(out);
      const Outcome r = run_umconv(args_with(run, {dir.file("t"), dir.file("extra.nc")}), scratch.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, want_err);
      for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string below = i + 1 == found.size() ? found[i] : found[i].substr(2);  // t/ is the tree
        const std::string result = in_place ? dir.file(found[i]) : out + "/" + below;
        EXPECT_TRUE(read_bytes(result) == want[i]) << result << " differs";
        if (std::string(mode) == "-i.bak") {
          EXPECT_TRUE(read_bytes(result + ".bak") == progs[i + 3].text) << result;
        }
      }
      for (std::size_t i = 0; i < left_alone.size(); ++i)
        EXPECT_TRUE(read_bytes(dir.file(left_alone[i])) == progs[i].text) << left_alone[i];
      for (const auto& [link, to] : links) EXPECT_EQ(std::filesystem::read_symlink(dir.file(link)), to);
      if (!in_place) {
        EXPECT_EQ(listing(out), (std::vector<std::string>{"b", "extra.nc", "p0.nc", "sub"}));
        EXPECT_EQ(listing(out + "/sub"), (std::vector<std::string>{"deep", "p1.nc", "z.nc"}));
      }
      const std::vector<std::string> in_tree =
          std::string(mode) == "-i.bak"
              ? std::vector<std::string>{".git", ".hidden.nc", "b", "empty", "fifo", "link.nc", "linked", "p0.nc",
                                         "p0.nc.bak", "sub"}
              : std::vector<std::string>{".git", ".hidden.nc", "b", "empty", "fifo", "link.nc", "linked", "p0.nc", "sub"};
      EXPECT_EQ(listing(dir.file("t")), in_tree);
    }
  }
  // A failure inside a tree: the files before it in the tree's order are
  // converted, it and those after it are not.
  TempDir dir, scratch;
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(found[i])).parent_path());
    write_bytes(dir.file(found[i]), found[i] == "t/sub/deep/p2.nc" ? "X1\r\nX-\r\n" : "X1000\r\n");
  }
  const Outcome r = run_umconv(args_with({"-r", "-i"}, {dir.file("t"), dir.file("extra.nc")}), scratch.path());
  EXPECT_EQ(r.status, 1);
  std::string said = "umconv: converted: ";
  for (std::size_t i = 0; i < found.size(); ++i) said += (i == 2 ? "; not converted: " : i == 0 ? "" : ", ") + dir.file(found[i]);
  EXPECT_TRUE(r.err.ends_with(said + "\n")) << r.err;
  EXPECT_EQ(read_bytes(dir.file("t/p0.nc")), "X1 \r\n");
  EXPECT_EQ(read_bytes(dir.file("t/sub/p1.nc")), "X1000\r\n");
}

// A failure at one of many files converted side by side: the files before
// it are converted, it and every file after it keep every byte, no
// temporary file stays, and the last message names both groups in order.
TEST(UmconvFolders, FailureInTheMiddleLeavesTheRestAsItWas) {
  enum class Cause { BadNumber, ImmutableInput, ImmutableResult, FullDisk };
  struct Case {
    const char* what;
    bool in_place;
    Cause cause;
  };
  const Case cases[] = {
      {"in place, a bad number", true, Cause::BadNumber},
      {"in place with backups, an immutable input", true, Cause::ImmutableInput},
      {"into a folder, an immutable result", false, Cause::ImmutableResult},
      {"into a folder on a full disk", false, Cause::FullDisk},
  };
  constexpr std::size_t kFiles = 40, kFailing = 20;
  const std::string big = program(30000, 5, false);  // past what the disk holds
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.what) + ", -j " + jobs);
      TempDir dir, out_dir, scratch;
      const std::string results = out_dir.file("results");
      std::vector<std::string> names, inputs, files;
      for (std::size_t i = 0; i < kFiles; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".nc");
        inputs.push_back("X" + std::to_string(i + 1) + "000\r\n");
      }
      if (c.cause == Cause::BadNumber) inputs[kFailing] = "X1\r\nX-\r\n";
      if (c.cause == Cause::FullDisk) inputs[kFailing] = big;
      for (std::size_t i = 0; i < kFiles; ++i) {
        write_bytes(dir.file(names[i]), inputs[i]);
        files.push_back(dir.file(names[i]));
      }
      std::vector<std::string> run = {"-j", jobs};
      if (c.in_place) run.push_back(c.cause == Cause::ImmutableInput ? "-i.bak" : "-i");
      else run.insert(run.end(), {"--output-dir", results});
      const std::string result = run_in_child([&]() -> std::string {
        if (c.cause == Cause::FullDisk && !mount_private_tmpfs(out_dir.path(), "size=256k"))
          return "skip: cannot mount a tmpfs";
        const std::string failing = c.cause == Cause::ImmutableResult ? results + "/" + names[kFailing]
                                                                       : dir.file(names[kFailing]);
        if (c.cause == Cause::ImmutableResult) {
          ::mkdir(results.c_str(), 0755);
          write_bytes(failing, previous_content());
        }
        const bool immutable = c.cause == Cause::ImmutableInput || c.cause == Cause::ImmutableResult;
        if (immutable && !set_immutable(failing, true)) return "skip: chattr +i not supported";
        const Outcome r = run_umconv(args_with(run, files), scratch.path());
        if (immutable) set_immutable(failing, false);
        std::string fault;
        if (r.status != 1) fault += "status " + std::to_string(r.status) + "\n";
        std::string said = "umconv: converted: ";
        for (std::size_t i = 0; i < kFiles; ++i)
          said += (i == kFailing ? "; not converted: " : i == 0 ? "" : ", ") + files[i];
        if (!r.err.ends_with(said + "\n")) fault += "message: " + r.err + "\n";
        std::vector<std::string> beside = names, in_results;
        for (std::size_t i = 0; i < kFiles; ++i) {
          const std::string converted = "X" + std::to_string(i + 1) + " \r\n";
          const std::string here = c.in_place ? dir.file(names[i]) : results + "/" + names[i];
          if (i < kFailing && read_bytes(here) != converted) fault += names[i] + " not converted\n";
          if (i >= kFailing && read_bytes(dir.file(names[i])) != inputs[i]) fault += names[i] + " changed\n";
          if (i < kFailing && c.cause == Cause::ImmutableInput) beside.push_back(names[i] + ".bak");
          if (i < kFailing) in_results.push_back(names[i]);
        }
        if (c.cause == Cause::ImmutableResult) {
          if (read_bytes(failing) != previous_content()) fault += "the immutable result changed\n";
          in_results.push_back(names[kFailing]);
        }
        std::sort(beside.begin(), beside.end());
        if (listing(dir.path()) != beside) fault += "files left beside the inputs\n";
        if (!c.in_place && listing(results) != in_results) fault += "files left in the folder\n";
        return fault;
      });
      if (result.starts_with("skip:")) GTEST_SKIP() << result;
      EXPECT_EQ(result, "");
    }
  }
}

}  // namespace
}  // namespace faults
