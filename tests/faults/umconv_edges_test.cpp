// umconv at the edges of the system around the engine: descriptors named as
// output, settings files that are devices, pipes or huge, threads that cannot
// start, signals in the middle of a run, dangling links and the longest file
// names. Each runs umconv as a process and checks its status, messages and
// the files left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "fault_support.h"

namespace faults {
namespace {

const std::vector<std::string> kLetters = {"--divisible", "XYZ", "--non-divisible", "NG", "--decimal-mark", ","};
const std::string kProgram = "N10G01X12345Y-500\r\nN20X1\r\n";
const std::string kResult = "N10 G01 X12,345 Y-0,5 \r\nN20 X0,001 \r\n";
// "делимые директивы" with X, "не делимые директивы" with N, as the window writes them.
const std::string kSettings =
    "[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\ndel_direct=X\r\n"
    "[\xed\xe5 \xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\nbuk_direct=N\r\n";

std::vector<std::string> with_letters(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), kLetters.begin(), kLetters.end());
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Starts umconv; prepare runs in the child before exec (descriptors,
// limits). An alarm ends a run that hangs.
pid_t start_umconv(const std::vector<std::string>& args, const std::function<void()>& prepare) {
  return support::start_umconv(args, [&] {
    prepare();
    ::alarm(60);
  });
}

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

void redirect(const std::string& path, int fd, int flags) {
  const int opened = ::open(path.c_str(), flags, 0644);
  if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(126);
}

// A named pipe, removed before its folder (whose clean-up would block opening it).
struct Fifo {
  explicit Fifo(std::string p) : path(std::move(p)) { made = ::mkfifo(path.c_str(), 0600) == 0; }
  ~Fifo() { ::unlink(path.c_str()); }
  std::string path;
  bool made;
};

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A descriptor named as output ("umconv -o /dev/stdout >> log") is written
// through the open descriptor: the file behind it is appended to, never
// replaced, and what the shell writes after it lands in the same file.
TEST(UmconvEdges, DescriptorPathsAreWrittenThroughTheDescriptor) {
  TempDir dir;
  const std::string in = dir.file("in.nc"), log = dir.file("log.txt"), err = dir.file("err.txt");
  write_bytes(in, kProgram);
  struct Case {
    std::string output;
    int fd;
  };
  const Case cases[] = {{"/dev/stdout", 1}, {"-", 1},           {"/dev/stderr", 2},
                        {"/dev/fd/3", 3},   {"/proc/self/fd/4", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    write_bytes(log, "earlier\n");
    const ino_t before = inode_of(log);
    const pid_t pid = start_umconv(with_letters({"--to", "mm", "-o", c.output}, {in}), [&] {
      redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
      redirect(log, c.fd, O_WRONLY | O_APPEND);
    });
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(err);
    const int shell = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(shell, 0);
    ASSERT_EQ(engine::write_all(shell, "later\n"), 0);
    ::close(shell);
    EXPECT_EQ(inode_of(log), before) << "the file behind the descriptor was replaced";
    EXPECT_EQ(read_bytes(log), "earlier\n" + kResult + "later\n");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"err.txt", "in.nc", "log.txt"}));
  }
  // A descriptor that is not open is an error, and nothing is created.
  const pid_t pid = start_umconv(with_letters({"--to", "mm", "-o", "/dev/fd/9"}, {in}),
                                 [&] { redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC); });
  const int status = wait_status(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(read_bytes(err), "umconv: /dev/fd/9: Bad file descriptor\n");
}

// Only a regular file or a pipe is read as settings, once; anything else is
// an error with a message and status 1.
TEST(UmconvEdges, SettingsFromDevicesPipesAndStandardInput) {
  TempDir dir, scratch;
  const std::string in = dir.file("in.nc");
  write_bytes(in, "N5X1000Y2000\r\n");
  const std::string want = "N5 X1 \r\n";
  // Devices and folders are refused, under a memory limit that reading
  // /dev/zero to its end would break.
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), dir.path()}) {
    const pid_t pid = start_umconv({"--to", "mm", "--settings", path, in}, [&] {
      redirect(scratch.file("err"), 2, O_WRONLY | O_CREAT | O_TRUNC);
#if !defined(__SANITIZE_ADDRESS__)
      const rlimit limit{1u << 30, 1u << 30};
      ::setrlimit(RLIMIT_AS, &limit);
#endif
    });
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << path << " status " << status;
    EXPECT_EQ(read_bytes(scratch.file("err")), "umconv: " + path + ": not a regular file\n");
  }
  // A named pipe, written once by another process: read once.
  const Fifo pipe_file(dir.file("settings.fifo"));
  ASSERT_TRUE(pipe_file.made);
  const std::string& fifo = pipe_file.path;
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    engine::write_all(fd, "\xEF\xBB\xBF" + kSettings);
    ::_exit(0);
  }
  const pid_t pid = start_umconv({"--to", "mm", "--decimal-mark", ",", "--settings", fifo, in}, [&] {
    redirect(scratch.file("out"), 1, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(scratch.file("err"), 2, O_WRONLY | O_CREAT | O_TRUNC);
  });
  const int status = wait_status(pid);
  wait_status(writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_bytes(scratch.file("err"));
  EXPECT_EQ(read_bytes(scratch.file("out")), want);
  // Standard input as the settings file, from a file and from a pipe.
  write_bytes(dir.file("setting.ini"), kSettings);
  Outcome r = run_umconv({"--to", "mm", "--decimal-mark", ",", "--settings", "/dev/stdin", in}, scratch.path(),
                         dir.file("setting.ini"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
  const std::string piped = run_in_child([&]() -> std::string {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    engine::write_all(fds[1], kSettings);
    ::close(fds[1]);
    if (::dup2(fds[0], 0) < 0) return "dup2 failed";
    const Outcome p = run_umconv({"--to", "mm", "--decimal-mark", ",", "--settings", "/dev/stdin", in},
                                 scratch.path(), "/proc/self/fd/0");
    return p.status == 0 && p.out == want ? "" : "status " + std::to_string(p.status) + ": " + p.out + p.err;
  });
  EXPECT_EQ(piped, "");
}

// A settings file of 50 MB of empty lines: read in time linear in its size,
// with memory about that of the file.
TEST(UmconvEdges, HugeSettingsFileInBoundedMemory) {
  TempDir dir, scratch;
  const std::string ini = dir.file("setting.ini"), in = dir.file("in.nc");
  constexpr std::size_t kSize = 50u << 20;
  {
    // Written in pieces: a 50 MB string here would count in the child's
    // peak memory before it execs.
    FILE* f = std::fopen(ini.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string lines(1 << 20, '\n');
    for (std::size_t put = 0; put < kSize; put += lines.size()) std::fwrite(lines.data(), 1, lines.size(), f);
    std::fputs(kSettings.c_str(), f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  write_bytes(in, "N5X1000Y2000\r\n");
  std::vector<std::pair<std::string, std::string>> env;
#if defined(__SANITIZE_ADDRESS__)
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=8");
#endif
  const Outcome r = run_umconv({"--to", "mm", "--decimal-mark", ",", "--settings", ini, in}, scratch.path(),
                               "/dev/null", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N5 X1 \r\n");
  EXPECT_LT(r.peak_rss_kb, static_cast<long>(2 * kSize / 1024)) << "peak memory in KiB";
  EXPECT_LT(r.seconds, 20.0);
}

// Threads that cannot start (no room for their stacks): the run carries on
// with those that did, at least the calling one, and gives the same result.
TEST(UmconvEdges, ThreadsThatCannotStart) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
  TempDir dir, scratch;
  const std::string in = dir.file("in.nc"), out = dir.file("out.txt");
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + "\r\n";
  write_bytes(in, text);
  Outcome plain = run_umconv(with_letters({"--to", "mm", "-j", "1"}, {in}), scratch.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Each thread's stack is as large as the stack limit: with 3 GiB of
  // address space, a 4 GiB stack leaves room for no thread, 1 GiB for two.
  for (const rlim_t stack_gib : {4, 1}) {
    SCOPED_TRACE(stack_gib);
    write_bytes(out, previous_content());
    const pid_t pid = start_umconv(with_letters({"--to", "mm", "-j", "200", "-o", out}, {in}), [&] {
      redirect(scratch.file("err"), 2, O_WRONLY | O_CREAT | O_TRUNC);
      const rlimit stack{stack_gib << 30, stack_gib << 30}, space{3ul << 30, 3ul << 30};
      if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
    });
    const int status = wait_status(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << read_bytes(scratch.file("err"));
    EXPECT_EQ(read_bytes(scratch.file("err")), "");
    EXPECT_TRUE(read_bytes(out) == plain.out);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.nc", "out.txt"}));
  }
#endif
}

// INT, TERM or HUP while -o is being written: the temporary file is removed,
// the old file keeps its bytes, and the process ends by the signal.
TEST(UmconvEdges, SignalsRemoveTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string out = dir.file("out.txt");
    write_bytes(out, previous_content());
    const Fifo pipe_file(dir.file("in.fifo"));
    ASSERT_TRUE(pipe_file.made);
    const std::string& fifo = pipe_file.path;
    const pid_t pid = start_umconv(with_letters({"--to", "mm", "-j", "3", "-o", out}, {fifo}), [] {});
    // Feed some lines and keep the pipe open: the run waits for more.
    const int feed = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "X" + std::to_string(i) + "\r\n";
    ASSERT_EQ(engine::write_all(feed, lines), 0);
    bool temp_seen = false;
    for (int i = 0; i < 2000 && !temp_seen; ++i) {
      temp_seen = listing(dir.path()).size() == 3;
      if (!temp_seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(temp_seen) << "no temporary file appeared";
    ::kill(pid, sig);
    const int status = wait_status(pid);
    ::close(feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.fifo", "out.txt"}));
    EXPECT_EQ(read_bytes(out), previous_content());
  }
}

// -o naming a dangling symbolic link creates the link's target, as ">" does,
// and keeps the link; a link to an existing file replaces that file.
TEST(UmconvEdges, OutputThroughSymbolicLinks) {
  TempDir dir, scratch;
  const std::string in = dir.file("in.nc");
  write_bytes(in, kProgram);
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    std::string output, target;
  };
  const Case cases[] = {
      {{{"dangling", "target.nc"}}, "dangling", "target.nc"},
      {{{"into_sub", "sub/deep.nc"}}, "into_sub", "sub/deep.nc"},
      {{{"first", "second"}, {"second", dir.file("sub/chained.nc")}}, "first", "sub/chained.nc"},
      {{{"sub/up", "../above.nc"}}, "sub/up", "above.nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    for (const auto& [link, to] : c.links) ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
    const Outcome r = run_umconv(with_letters({"--to", "mm", "-o", dir.file(c.output)}, {in}), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file(c.target)), kResult);
    for (const auto& [link, to] : c.links) {
      struct stat st {};
      EXPECT_TRUE(::lstat(dir.file(link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link << " is no link";
    }
    // A second run replaces the target it now finds.
    write_bytes(in, "X7\r\n");
    const Outcome again = run_umconv(with_letters({"--to", "mm", "-o", dir.file(c.output)}, {in}), scratch.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_bytes(dir.file(c.target)), "X0,007 \r\n");
    write_bytes(in, kProgram);
  }
}

// Output names up to the longest a folder takes (255 bytes): the temporary
// name beside them is shortened to fit.
TEST(UmconvEdges, LongestOutputNames) {
  TempDir dir, scratch;
  const std::string in = dir.file("in.nc");
  write_bytes(in, kProgram);
  for (const std::size_t length : {246, 247, 248, 251, 255}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 3, 'n') + ".nc";
    for (const bool existing : {false, true}) {
      if (existing) write_bytes(dir.file(name), previous_content());
      const Outcome r = run_umconv(with_letters({"--to", "mm", "-o", dir.file(name)}, {in}), scratch.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_bytes(dir.file(name)), kResult);
      EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"in.nc", name}));
    }
    ::unlink(dir.file(name).c_str());
  }
}

// --in-place and --output-dir with a failure at the second of four files:
// the first is converted, the failing one and those after it keep every
// byte, no temporary file stays, and the message names both groups.
TEST(UmconvEdges, FailureInTheMiddleOfManyFiles) {
  enum class Cause { BadNumber, ImmutableFile, FullDisk };
  struct Case {
    const char* what;
    bool in_place;
    Cause cause;
  };
  const Case cases[] = {
      {"in place, a bad number", true, Cause::BadNumber},
      {"in place with backups, an immutable file", true, Cause::ImmutableFile},
      {"into a folder, a bad number", false, Cause::BadNumber},
      {"into a folder on a full disk", false, Cause::FullDisk},
  };
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, out_dir, scratch;
    const std::vector<std::string> names = {"a.nc", "b.nc", "c.nc", "d.nc"};
    std::vector<std::string> inputs = {"X1\r\n", c.cause == Cause::BadNumber ? "X2\r\nX-\r\n" : "X2\r\n", "X3\r\n", "X4\r\n"};
    if (c.cause == Cause::FullDisk) inputs[1] = big;  // too large for the folder's disk
    std::vector<std::string> args = {"--to", "mm", "--divisible", "X", "--decimal-mark", ","};
    if (c.in_place) args.push_back(c.cause == Cause::ImmutableFile ? "--in-place=.bak" : "-i");
    else args.insert(args.end(), {"--output-dir", out_dir.file("results")});
    for (std::size_t i = 0; i < names.size(); ++i) {
      write_bytes(dir.file(names[i]), inputs[i]);
      args.push_back(dir.file(names[i]));
    }
    const std::string result = run_in_child([&]() -> std::string {
      if (c.cause == Cause::FullDisk && !mount_private_tmpfs(out_dir.path(), "size=64k"))
        return "skip: cannot mount a tmpfs";
      if (c.cause == Cause::ImmutableFile && !set_immutable(dir.file("b.nc"), true)) return "skip: chattr +i not supported";
      const Outcome r = run_umconv(args, scratch.path());
      set_immutable(dir.file("b.nc"), false);
      std::string fault;
      if (r.status != 1) fault += "status " + std::to_string(r.status) + "\n";
      const std::string said = "umconv: converted: " + dir.file("a.nc") + "; not converted: " + dir.file("b.nc") +
                               ", " + dir.file("c.nc") + ", " + dir.file("d.nc") + "\n";
      if (!r.err.ends_with(said)) fault += "message: " + r.err + "\n";
      const std::string first = c.in_place ? dir.file("a.nc") : out_dir.file("results/a.nc");
      if (read_bytes(first) != "X0,001 \r\n") fault += "first file not converted: " + read_bytes(first) + "\n";
      for (std::size_t i = 1; i < names.size(); ++i) {
        if (read_bytes(dir.file(names[i])) != inputs[i]) fault += names[i] + " changed\n";
      }
      std::vector<std::string> want = names;
      if (c.cause == Cause::ImmutableFile) want.insert(want.begin() + 1, "a.nc.bak");
      if (listing(dir.path()) != want) fault += "files left beside the inputs\n";
      if (!c.in_place && listing(out_dir.file("results")) != std::vector<std::string>{"a.nc"})
        fault += "files left in the folder\n";
      return fault;
    });
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
  }
}

}  // namespace
}  // namespace faults
