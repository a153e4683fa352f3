// umconv -o when the output cannot be written, when the output is also the
// input, and when umconv is killed midway: the previous file is kept byte
// for byte and no temporary file stays behind.
#include <poll.h>

#include <gtest/gtest.h>

#include <map>

#include "fault_support.h"

namespace faults {
namespace {

const std::vector<std::string> kLists = {"--divisible", "XYZIJK", "--non-divisible", "NGFS", "--decimal-mark", ","};

std::vector<std::string> to_mm(std::vector<std::string> more) {
  std::vector<std::string> a = {"--to", "mm"};
  a.insert(a.end(), kLists.begin(), kLists.end());
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// An input bigger than the small file systems below.
std::string many_lines() {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "N" + std::to_string(i) + "G01X" + std::to_string(i * 7) + "\r\n";
  return text;
}

// What the run must show: exit status 1, one message naming the output and
// the system's reason, the previous file as it was, no file added.
std::string check_refused(const Outcome& r, const std::string& out, const std::string& reason,
                          const std::string& previous, const std::vector<std::string>& before,
                          const std::string& dir) {
  if (r.status != 1) return "exit status " + std::to_string(r.status) + ", stderr " + r.err;
  if (r.err != "umconv: " + out + ": " + reason + "\n") return "message " + r.err;
  if (!previous.empty() && read_bytes(out) != previous) return "previous file changed";
  if (previous.empty() && support::exists(out)) return "output file created";
  if (listing(dir) != before) return "files added or removed";
  return "";
}

TEST(UmconvFaults, RefusedOutputKeepsThePreviousFile) {
  struct Case {
    const char* what;
    std::string out_name;  // in the test folder
    bool previous;         // a previous output file exists
    std::string reason;
    bool immutable_file, immutable_folder;
    std::string folder;  // the folder named as the one that refused the new file, if any
  };
  const Case cases[] = {
      {"immutable file", "out.txt", true, "Operation not permitted", true, false, ""},
      {"immutable folder", "out.txt", true, "Operation not permitted", false, true, "."},
      {"missing folder", "missing/out.txt", false, "No such file or directory", false, false, "missing"},
      {"a file where a folder should be", "in.nc/out.txt", false, "Not a directory", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string in = dir.file("in.nc"), out = dir.file(c.out_name);
    // The folder as the writer names it: absolute, without a final "/".
    const std::string folder = c.folder == "." ? dir.path().substr(0, dir.path().size() - 1) : dir.file(c.folder);
    const std::string reason = c.folder.empty() ? c.reason : "cannot create a file in " + folder + ": " + c.reason;
    write_bytes(in, many_lines());
    const std::string previous = c.previous ? previous_content() : "";
    if (c.previous) write_bytes(out, previous);
    const std::vector<std::string> before = listing(dir.path());
    if ((c.immutable_file && !set_immutable(out, true)) ||
        (c.immutable_folder && !set_immutable(dir.path(), true)))
      GTEST_SKIP() << "chattr +i not supported here";
    TempDir scratch;
    const Outcome r = run_umconv(to_mm({"-o", out, in}), scratch.path());
    set_immutable(dir.path(), false);
    if (c.previous) set_immutable(out, false);
    EXPECT_EQ(check_refused(r, out, reason, previous, before, dir.path()), "");
  }
}

// On a small file system of its own (a private mount in a child process):
// full during the run, or mounted read-only.
TEST(UmconvFaults, FullOrReadOnlyFileSystemKeepsThePreviousFile) {
  struct Case {
    const char* what;
    bool read_only;
    std::string reason;
  };
  const Case cases[] = {
      {"full disk", false, "No space left on device"},
      {"read-only mount", true, "Read-only file system"},
  };
  TempDir inputs;
  const std::string in = inputs.file("in.nc");
  write_bytes(in, many_lines());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, scratch;
    const std::string out = dir.file("out.txt");
    const std::string result = run_in_child([&]() -> std::string {
      if (!mount_private_tmpfs(dir.path(), "size=128k")) return "skip: cannot mount a tmpfs";
      write_bytes(out, previous_content());
      if (c.read_only && !remount_read_only(dir.path())) return "skip: cannot remount read-only";
      const Outcome r = run_umconv(to_mm({"-o", out, in}), scratch.path());
      return check_refused(r, out, c.reason, previous_content(), {"out.txt"}, dir.path());
    });
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
  }
}

// The output may be one of the inputs: it is replaced only after it was
// read whole, and not at all when the run fails.
TEST(UmconvFaults, OutputThatIsAlsoTheInput) {
  TempDir dir, scratch;
  const std::string file = dir.file("prog.nc");
  write_bytes(file, many_lines());
  std::string want;
  for (int i = 0; i < 40000; ++i) {
    const int x = i * 7;
    char mm[32];
    std::snprintf(mm, sizeof mm, "%d,%03d", x / 1000, x % 1000);
    std::string num = mm;
    while (num.back() == '0') num.pop_back();
    if (num.back() == ',') num.pop_back();
    want += "N" + std::to_string(i) + " G01 X" + num + " \r\n";
  }
  Outcome r = run_umconv(to_mm({"-o", file, file}), scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(file) == want);

  const std::string bad = "X1\r\nX-\r\n" + previous_content();
  write_bytes(file, bad);
  r = run_umconv(to_mm({"-o", file, file}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_bytes(file), bad);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"prog.nc"});
}

// umconv killed while it has written part of the result: the previous
// output stays as it was (or stays missing), and the part written has no
// name in the folder.
TEST(UmconvFaults, KilledRunKeepsThePreviousFile) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over a file" : "a new file");
    TempDir dir;
    const std::string out = dir.file("out.txt");
    if (existing) write_bytes(out, previous_content());
    const std::vector<std::string> before = listing(dir.path());
    // A umconv that died early must fail the test, not kill it.
    const auto old_handler = ::signal(SIGPIPE, SIG_IGN);
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const pid_t pid = support::start_umconv(to_mm({"-j", "1", "-o", out}), [&] {
      ::close(feed[1]);
      ::dup2(feed[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
    });
    ::close(feed[0]);
    // Feed lines until umconv's temporary output has content.
    const std::string chunk = many_lines();
    bool written = false, shown = false;
    for (int round = 0; round < 200 && !written; ++round) {
      if (::write(feed[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      written = unnamed_file_size(pid, dir.path()) > 0;
      shown = shown || listing(dir.path()) != before;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(feed[1]);
    ::signal(SIGPIPE, old_handler);
    EXPECT_TRUE(written) << "no partial output seen";
    EXPECT_FALSE(shown) << "the partial output had a name in the folder";
    EXPECT_EQ(listing(dir.path()), before);
    if (existing) {
      EXPECT_EQ(read_bytes(out), previous_content());
    }
  }
}

// umconv killed at any moment of a run, -o and the many-file runs: every
// file is as it was, missing as it was, or holds its whole result, and no
// temporary file stays, but for the instant between naming a result beside
// the file it replaces and renaming it over that file, when the name left
// holds the whole result. A backup holds the file as it was.
TEST(UmconvFaults, KilledAtAnyMomentLeavesNoPartOfAResult) {
  struct Case {
    const char* what;
    std::vector<std::string> options;  // "OUT" and "RESULTS" stand for the places below
    bool existing;                     // the results' files are there before
  };
  const Case cases[] = {
      {"-o, a new file", {"-o", "OUT"}, false},
      {"-o over a file", {"-o", "OUT"}, true},
      {"--output-dir, new files", {"--output-dir", "RESULTS"}, false},
      {"--output-dir over files", {"--output-dir", "RESULTS"}, true},
      {"-i", {"-i"}, true},
      {"-i.bak", {"-i.bak"}, true},
  };
  constexpr int kFiles = 30, kKills = 16;
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    for (int line = 0; line < 4000 + 900 * i; ++line) text += "N" + std::to_string(line) + "X" + std::to_string(line * i) + "\r\n";
    inputs.push_back(text);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir in, out, scratch;
    const bool one = c.options[0] == "-o", in_place = c.options[0].starts_with("-i");
    std::vector<std::string> args = {"-j", "4"}, files, targets;
    for (const std::string& option : c.options)
      args.push_back(option == "OUT" ? out.file("out.txt") : option == "RESULTS" ? out.path() : option);
    for (int i = 0; i < kFiles; ++i) {
      files.push_back(in.file("p" + std::to_string(10 + i) + ".nc"));
      targets.push_back(in_place ? files.back() : out.file("p" + std::to_string(10 + i) + ".nc"));
    }
    if (one) targets = {out.file("out.txt")};
    args.insert(args.end(), files.begin(), files.end());
    auto reset = [&] {
      std::filesystem::remove_all(out.path());
      std::filesystem::create_directory(out.path());
      for (const std::string& name : listing(in.path())) ::unlink(in.file(name).c_str());
      for (int i = 0; i < kFiles; ++i) write_bytes(files[i], inputs[i]);
      if (c.existing && !in_place)
        for (const std::string& t : targets) write_bytes(t, previous_content());
    };
    // The results of a whole run, and how long it takes.
    reset();
    const Outcome whole = run_umconv(to_mm(args), scratch.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::string, std::string> result;  // by target
    for (const std::string& t : targets) result[t] = read_bytes(t);
    for (int k = 0; k < kKills; ++k) {
      SCOPED_TRACE("kill " + std::to_string(k));
      reset();
      const pid_t pid = support::start_umconv(to_mm(args), [] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
      });
      std::this_thread::sleep_for(std::chrono::duration<double>(whole.seconds * (k + 0.5) / kKills));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      std::map<std::string, std::string> before;  // what each target held before the run
      for (std::size_t i = 0; i < targets.size(); ++i)
        before[targets[i]] = in_place ? inputs[i] : c.existing ? previous_content() : "";
      std::vector<std::string> hidden;
      for (const std::string& folder : {in.path(), out.path()}) {
        for (const std::string& name : listing(folder)) {
          const std::string path = folder + name;
          if (result.contains(path)) {
            const std::string now = read_bytes(path);
            EXPECT_TRUE(now == before[path] || now == result[path]) << name << ": " << now.size() << " bytes";
          } else if (in_place && name.ends_with(".nc.bak")) {
            const std::string of = path.substr(0, path.size() - 4);
            EXPECT_EQ(read_bytes(path), before[of]) << name;
          } else if (!(folder == in.path() && !in_place && name.ends_with(".nc"))) {
            hidden.push_back(name);
            const std::string of = folder + name.substr(1, name.rfind('.') - 1);
            EXPECT_TRUE(c.existing && result.contains(of) && read_bytes(path) == result[of])
                << name << " left, " << read_bytes(path).size() << " bytes";
          }
        }
      }
      EXPECT_LE(hidden.size(), 1u);
      for (const std::string& t : targets) {
        if (!c.existing && support::exists(t)) {
          EXPECT_EQ(read_bytes(t), result[t]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace faults
