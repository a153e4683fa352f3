// umconv at the edges of the system around the engine: descriptors named as
// output, settings files that are devices, pipes or huge, threads that cannot
// start, signals in the middle of a run, dangling links and the longest file
// names; files that are not text, named twice, or changed while they are
// converted, byte-order marks, JSON whatever the names. Each runs umconv as a
// process and checks its status, messages and the files left in the folder.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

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

// -i, -i.bak and -o keep every mode bit of the file they replace, the
// set-user-ID, set-group-ID and sticky bits too, and its owner: as root, and
// as an ordinary user, whose writes make the kernel clear the set-ID bits.
TEST(UmconvEdges, ReplacedFilesKeepEveryModeBit) {
  const mode_t modes[] = {04751, 02755, 06711, 01644, 0600};
  const std::vector<std::vector<std::string>> runs = {{"-i"}, {"-i.bak"}, {"-o"}};
  for (const bool ordinary : {false, true}) {
    for (const std::vector<std::string>& options : runs) {
      SCOPED_TRACE(options[0] + (ordinary ? " as an ordinary user" : " as root"));
      TempDir dir, scratch;
      const uid_t uid = ordinary ? 65534 : 0;
      const gid_t gid = ordinary ? 65534 : 0;
      ASSERT_EQ(::chown(dir.path().c_str(), uid, gid), 0);
      ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
      std::vector<std::string> replaced;  // the files whose modes must stay
      for (const mode_t mode : modes) {
        const std::string name = dir.file("m" + std::to_string(mode) + ".nc");
        write_bytes(name, kProgram);
        replaced.push_back(options[0] == "-o" ? name + ".out" : name);
        if (options[0] == "-o") write_bytes(replaced.back(), previous_content());
        ASSERT_EQ(::chown(replaced.back().c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(replaced.back().c_str(), mode), 0);
      }
      const std::string result = run_in_child([&]() -> std::string {
        if (ordinary && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
          return "skip: cannot drop privileges";
        std::string fault;
        for (std::size_t i = 0; i < std::size(modes); ++i) {
          std::vector<std::string> args = {"--to", "mm"};
          if (options[0] == "-o") args.insert(args.end(), {"-o", replaced[i], replaced[i].substr(0, replaced[i].size() - 4)});
          else args.insert(args.end(), {options[0], replaced[i]});
          const Outcome r = run_umconv(with_letters(args, {}), scratch.path());
          if (r.status != 0) fault += replaced[i] + ": status " + std::to_string(r.status) + " " + r.err;
        }
        return fault;
      });
      if (result.starts_with("skip:")) GTEST_SKIP() << result;
      EXPECT_EQ(result, "");
      for (std::size_t i = 0; i < std::size(modes); ++i) {
        struct stat st {};
        ASSERT_EQ(::stat(replaced[i].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, modes[i]) << replaced[i];
        EXPECT_EQ(st.st_uid, uid) << replaced[i];
        EXPECT_EQ(st.st_gid, gid) << replaced[i];
        EXPECT_EQ(read_bytes(replaced[i]), kResult) << replaced[i];
      }
    }
  }
}

// INT, TERM or HUP while -o is being written: nothing of the temporary file
// stays, the old file keeps its bytes, and the process ends by the signal.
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
      temp_seen = unnamed_file_size(pid, dir.path()) > 0;
      if (!temp_seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(temp_seen) << "no temporary file was written";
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


// A run of umconv that stops, through its test hook, once the first block of
// each file's result is written: at_pause(name, pid) runs while it waits,
// and may change the file or signal umconv. Standard output and error go to
// files in scratch.
struct PausedRun {
  int status = 0;  // as waitpid gives it
  std::string out, err;
  std::vector<std::string> paused_at;
};

PausedRun run_with_pauses(const std::vector<std::string>& args, const std::string& scratch,
                          const std::function<void(const std::string&, pid_t)>& at_pause) {
  int to_test[2], from_test[2];
  if (::pipe(to_test) != 0 || ::pipe(from_test) != 0) return {};
  const std::string out = scratch + "out.txt", err = scratch + "err.txt";
  const pid_t pid = start_umconv(args, [&] {
    ::close(to_test[0]);
    ::close(from_test[1]);
    redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
    ::setenv("UMCONV_TEST_PAUSE_FDS", (std::to_string(to_test[1]) + "," + std::to_string(from_test[0])).c_str(), 1);
  });
  ::close(to_test[1]);
  ::close(from_test[0]);
  // umconv may die while the test answers it.
  const auto old_handler = ::signal(SIGPIPE, SIG_IGN);
  PausedRun run;
  FILE* names = ::fdopen(to_test[0], "r");
  char* line = nullptr;
  std::size_t room = 0;
  ssize_t length;
  while ((length = ::getline(&line, &room, names)) > 0) {
    run.paused_at.emplace_back(line, static_cast<std::size_t>(length - 1));
    at_pause(run.paused_at.back(), pid);
    [[maybe_unused]] const ssize_t put = ::write(from_test[1], "g", 1);
  }
  std::free(line);
  std::fclose(names);
  ::close(from_test[1]);
  run.status = wait_status(pid);
  ::signal(SIGPIPE, old_handler);
  run.out = read_bytes(out);
  run.err = read_bytes(err);
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return run;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + "\r\n";
  return text;
}

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// A NUL byte is not text: an error that names the file and the NUL's line,
// whatever else is asked, and the file is left as it was. UTF-16 text holds
// NULs; one that starts with its byte-order mark is named as UTF-16.
TEST(UmconvEdges, NulBytesAndUtf16AreErrors) {
  TempDir dir, scratch;
  const std::string prog = dir.file("prog.nc");
  std::string with_nul = numbered_lines(1000);
  with_nul.insert(with_nul.find("N2X") + 2, 1, '\0');  // line 3
  const std::string nul_at_3 = "holds a NUL byte at line 3: not a text file, or UTF-16";
  const std::string utf16 = "starts with a UTF-16 byte-order mark: UTF-16 text, which umconv does not read";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string content, message;
  };
  const Case cases[] = {
      {"in place", {"-i"}, with_nul, nul_at_3},
      {"in place with every check", {"-i", "--report", "--check", "--strict"}, with_nul, nul_at_3},
      {"in place on 4 threads", {"-i", "-j", "4"}, with_nul, nul_at_3},
      {"UTF-16 without a mark", {"-i"}, utf16le("N1X1000\r\nN2X2000\r\n"), "holds a NUL byte at line 1: not a text file, or UTF-16"},
      {"UTF-16 with its mark", {"-i"}, "\xFF\xFE" + utf16le("N1X1000\r\n"), utf16},
      {"UTF-16 big-endian with its mark, as UTF-8", {"-i", "--encoding", "utf-8"}, "\xFE\xFF" + utf16le("\0N1X1000\r\n"), utf16},
      {"UTF-16 with its mark, as auto", {"-i", "--encoding", "auto"}, "\xFF\xFE" + utf16le("N1X1000\r\n"), utf16},
      {"UTF-16 of one line, with its mark", {"-i", "--encoding", "auto"}, "\xFF\xFE\x16\x04", utf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(prog, c.content);
    std::vector<std::string> args = with_letters({"--to", "mm"}, c.options);
    args.push_back(prog);
    const Outcome run = run_umconv(args, scratch.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "umconv: " + prog + ": " + c.message + "\numconv: converted: none; not converted: " + prog + "\n");
    EXPECT_TRUE(read_bytes(prog) == c.content);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"prog.nc"});
  }
  // Several files: those before are converted, the rest left alone.
  const std::string a = dir.file("a.nc"), c = dir.file("c.nc");
  write_bytes(a, "X1\r\n");
  write_bytes(prog, with_nul);
  write_bytes(c, "X3\r\n");
  Outcome r = run_umconv(with_letters({"--to", "mm", "-i"}, {a, prog, c}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("umconv: converted: " + a + "; not converted: " + prog + ", " + c + "\n")) << r.err;
  EXPECT_EQ(read_bytes(a), "X0,001 \r\n");
  EXPECT_TRUE(read_bytes(prog) == with_nul);
  EXPECT_EQ(read_bytes(c), "X3\r\n");
  // To standard output, and from standard input: the lines before the NUL's.
  for (const std::string& input : {prog, std::string("-")}) {
    r = run_umconv(with_letters({"--to", "mm"}, {input}), scratch.path(), prog);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "N0 X0 \r\nN1 X0,007 \r\n");
    EXPECT_EQ(r.err, "umconv: " + (input == "-" ? std::string("standard input") : prog) + ": " + nul_at_3 + "\n");
  }
}

// Everything under a folder, by path below it: a file's bytes, where a link
// points, or what else the entry is; named pipes and devices are not opened.
std::map<std::string, std::string> everything_in(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string(), below = path.substr(dir.size());
    if (below == ".stdout" || below == ".stderr") continue;
    if (entry.is_symlink()) all[below] = "link to " + std::filesystem::read_symlink(path).string();
    else if (entry.is_regular_file()) all[below] = read_bytes(path);
    else if (entry.is_directory()) all[below] = "folder";
    else all[below] = "other";
  }
  return all;
}

// With --in-place, a FILE named twice, a backup that is another FILE or is
// there already, or a FILE that is no regular file, would be converted twice
// or lost; with --output-dir, a result that lands on its own FILE would
// replace it with no backup, and one whose name is a symbolic link to
// another FILE or result, or is another result's file, would take the place
// of that one; a folder among the FILEs, or a folder tree of -r that holds
// the results, cannot be converted as asked. Each is a usage error, and
// nothing is written.
TEST(UmconvEdges, RunsThatWouldWriteOverTheirInputsAreRefused) {
  TempDir dir, scratch;
  const std::string program = "N10X12345\r\n";
  for (const char* name : {"a.nc", "b.nc", "c.nc", "tree/a.nc", "tree/sub/b.nc", "tree/sub/b.nc.bak", "tree/sub2/b.nc",
                           "od/b.nc", "od7/sub/b.nc"}) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    write_bytes(dir.file(name), program);
  }
  write_bytes(dir.file("a.nc.bak"), previous_content());
  std::filesystem::create_directories(dir.file("other"));
  std::filesystem::create_directories(dir.file("od4"));
  for (const auto& [link, to] : std::vector<std::pair<std::string, std::string>>{
           {"link.nc", "a.nc"},          // another name of a.nc
           {"other/a.nc", "../a.nc"},    // a's result would land on a.nc
           {"od/a.nc", "../b.nc"},       // a's result on b.nc, another FILE
           {"od/c.nc", "b.nc"},          // c's result on the result of b.nc
           {"od4/sub", "../tree/sub"},   // results of the tree into the tree
           {"od7/sub2", "sub"}})         // two results of the tree on one file
    ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
  const bool device = ::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const Fifo fifo(dir.file("fifo"));
  ASSERT_TRUE(fifo.made);
  struct Case {
    std::vector<std::string> args;  // run in the test folder
    std::string message;
  };
  const std::string only_regular = ": -i converts regular files only";
  const std::string folder = " is a folder: -r with --output-dir or -i converts the files in it";
  const Case cases[] = {
      {{"-i", "a.nc", "a.nc"}, "\"a.nc\" and \"a.nc\" are the same file: it would be converted twice"},
      {{"-i", "a.nc", "./a.nc"}, "\"a.nc\" and \"./a.nc\" are the same file: it would be converted twice"},
      {{"-i", "link.nc", "b.nc", "a.nc"}, "\"link.nc\" and \"a.nc\" are the same file: it would be converted twice"},
      {{"-i.bak", "a.nc", "a.nc.bak"}, "\"a.nc.bak\" is both a FILE to convert and the backup of \"a.nc\""},
      {{"-i.bak", "a.nc.bak", "a.nc"}, "\"a.nc.bak\" is both a FILE to convert and the backup of \"a.nc\""},
      {{"-i.bak", "b.nc", "a.nc"}, "the backup \"a.nc.bak\" of \"a.nc\" is there already: a backup is never replaced"},
      {{"-i", "b.nc", "null"}, "\"null\" is a device" + only_regular},
      {{"-i.bak", "fifo"}, "\"fifo\" is a named pipe" + only_regular},
      {{"--output-dir", ".", "b.nc", "a.nc"}, "--output-dir is the folder of b.nc: use -i to convert in place"},
      {{"--output-dir", dir.path(), dir.file("a.nc")}, "--output-dir is the folder of " + dir.file("a.nc") + ": use -i to convert in place"},
      {{"--output-dir", "other", "a.nc"}, "--output-dir: other/a.nc is a.nc under another name: use -i to convert in place"},
      {{"--output-dir", "od", "a.nc", "b.nc"}, "--output-dir: od/a.nc is a symbolic link to b.nc, a FILE of this run"},
      {{"--output-dir", "od", "b.nc", "c.nc"}, "--output-dir: od/c.nc is a symbolic link to od/b.nc, the result of b.nc"},
      {{"b.nc", "tree"}, "\"tree\"" + folder},
      {{"--output-dir", "new", "b.nc", "tree"}, "\"tree\"" + folder},
      {{"-i", "b.nc", "tree/"}, "\"tree/\"" + folder},
      {{"-r", "b.nc", "tree"}, "-r needs --output-dir or -i"},
      {{"-r", "--output-dir", "tree/mm", "tree"}, "--output-dir tree/mm is inside tree, a folder converted with -r"},
      {{"-r", "--output-dir", "tree", "b.nc", "tree"}, "--output-dir tree is inside tree, a folder converted with -r"},
      {{"-r", "--output-dir", "od4", "tree"}, "--output-dir: od4/sub leads into tree, a folder converted with -r"},
      {{"-r", "--output-dir", "od3", "tree", "a.nc"}, "two files named \"a.nc\" for one folder"},
      {{"-r", "--output-dir", "od7", "tree"}, "--output-dir: od7/sub/b.nc and od7/sub2/b.nc are one file: two results would land on it"},
      {{"-r", "-i", "tree", "tree/a.nc"}, "\"tree/a.nc\" and \"tree/a.nc\" are the same file: it would be converted twice"},
      {{"-r", "-i.bak", "tree"}, "\"tree/sub/b.nc.bak\" is both a FILE to convert and the backup of \"tree/sub/b.nc\""},
  };
  const std::map<std::string, std::string> before = everything_in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (!device && std::find(c.args.begin(), c.args.end(), "null") != c.args.end()) continue;
    const std::string result = run_in_child([&]() -> std::string {
      if (::chdir(dir.path().c_str()) != 0) return "chdir failed";
      const Outcome r = run_umconv(with_letters({"--to", "mm"}, c.args), scratch.path());
      if (r.status != 2) return "status " + std::to_string(r.status) + ": " + r.err;
      if (r.err != "umconv: " + c.message + "\nTry 'umconv --help' for more information.\n") return "message " + r.err;
      if (!r.out.empty()) return "written: " + r.out;
      return "";
    });
    EXPECT_EQ(result, "");
    EXPECT_TRUE(everything_in(dir.path()) == before) << "something was written";
  }
  // A hard link named as the backup of its own file is that file: allowed.
  ::unlink(dir.file("a.nc.bak").c_str());
  ASSERT_EQ(::link(dir.file("a.nc").c_str(), dir.file("a.nc.bak").c_str()), 0);
  const Outcome r = run_umconv(with_letters({"--to", "mm", "-i.bak"}, {dir.file("a.nc")}), scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir.file("a.nc")), "N10 X12,345 \r\n");
  EXPECT_EQ(read_bytes(dir.file("a.nc.bak")), program);
}

// --output-dir never writes through a symbolic link it finds where a result
// goes: the link is replaced by the result, and what it pointed to (a file,
// nothing, a folder) is left as it was. -i and -o follow a link: the file
// behind it is converted, and the link stays.
TEST(UmconvEdges, ResultsReplaceTheLinksTheyFind) {
  TempDir dir, scratch;
  const std::string program = "N10X12345\r\n", result = "N10 X12,345 \r\n";
  for (const char* name : {"a.nc", "b.nc", "c.nc", "d.nc"}) write_bytes(dir.file(name), program);
  write_bytes(dir.file("outside.txt"), previous_content());
  std::filesystem::create_directories(dir.file("od"));
  std::filesystem::create_directories(dir.file("folder"));
  write_bytes(dir.file("folder/kept.txt"), previous_content());
  for (const auto& [link, to] : std::vector<std::pair<std::string, std::string>>{{"od/a.nc", "../outside.txt"},
                                                                                {"od/b.nc", "../missing.txt"},
                                                                                {"od/c.nc", "../folder"},
                                                                                {"od/d.nc", "chained"},
                                                                                {"od/chained", "../outside.txt"},
                                                                                {"link.nc", "a.nc"}})
    ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0);
  Outcome r = run_umconv(with_letters({"--to", "mm", "--output-dir", dir.file("od")},
                                      {dir.file("a.nc"), dir.file("b.nc"), dir.file("c.nc"), dir.file("d.nc")}),
                         scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"od/a.nc", "od/b.nc", "od/c.nc", "od/d.nc"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file(name))) << name;
    EXPECT_EQ(read_bytes(dir.file(name)), result) << name;
  }
  EXPECT_EQ(read_bytes(dir.file("outside.txt")), previous_content());
  EXPECT_FALSE(support::exists(dir.file("missing.txt")));
  EXPECT_EQ(listing(dir.file("folder")), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(listing(dir.file("od")), (std::vector<std::string>{"a.nc", "b.nc", "c.nc", "chained", "d.nc"}));
  r = run_umconv(with_letters({"--to", "mm", "-i"}, {dir.file("link.nc")}), scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.nc")));
  EXPECT_EQ(read_bytes(dir.file("a.nc")), result);
}

// A file replaced (mv) or rewritten (cp, shorter) while umconv converts it,
// or appended to while its result is synced, right before it would be
// replaced; a result's name in the folder taken by a new file meanwhile:
// the run stops with status 1, the new or changed file is left as it is and
// no temporary file stays; -o and --output-dir write nothing either.
TEST(UmconvEdges, FilesThatChangeWhileTheyAreConverted) {
  const std::string big = numbered_lines(100000);  // several blocks
  const std::string fresh = "N1X1\r\n";
  enum class Change { Replace, Rewrite, AppendWhenSynced, TakeTheResultName };
  struct Case {
    const char* what;
    std::vector<std::string> options;
    Change change;
    std::string message;
  };
  const std::string changed = "changed while it was read";
  const std::string replaced = "replaced or changed while it was converted: left as it is now";
  const std::string taken = "a file of this name appeared while it was converted: left as it is";
  const Case cases[] = {
      {"replaced, in place", {"-i"}, Change::Replace, replaced},
      {"replaced, in place with a backup", {"-i.bak", "-j", "4"}, Change::Replace, replaced},
      {"rewritten, in place", {"-i"}, Change::Rewrite, changed},
      {"rewritten, in place on 4 threads", {"-i", "-j", "4"}, Change::Rewrite, changed},
      {"rewritten, in place as UTF-8", {"-i", "--encoding", "auto"}, Change::Rewrite, changed},
      {"rewritten, into a folder", {"--output-dir", "results"}, Change::Rewrite, changed},
      {"rewritten, to -o", {"-o", "out.txt"}, Change::Rewrite, changed},
      {"appended to while synced, in place", {"-i"}, Change::AppendWhenSynced, replaced},
      {"appended to while synced, in place with a backup", {"-i.bak", "-j", "4"}, Change::AppendWhenSynced, replaced},
      {"the result's name taken, into a folder", {"--output-dir", "results"}, Change::TakeTheResultName, taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, scratch;
    const std::string prog = dir.file("prog.nc"), results = dir.file("results");
    write_bytes(prog, big);
    write_bytes(dir.file("out.txt"), previous_content());
    std::vector<std::string> args = {"--to", "mm", "-j", "1", "--divisible", "X", "--decimal-mark", ","};
    for (std::string option : c.options) {
      if (option == "results" || option == "out.txt") option = dir.file(option);
      args.push_back(option);
    }
    args.push_back(prog);
    const PausedRun run = run_with_pauses(args, scratch.path(), [&](const std::string& at, pid_t) {
      const bool synced = at == "synced " + prog;
      if (synced != (c.change == Change::AppendWhenSynced)) return;
      if (c.change == Change::Replace) {
        write_bytes(dir.file("new.nc"), fresh);
        ::rename(dir.file("new.nc").c_str(), prog.c_str());
      } else if (c.change == Change::Rewrite) {
        write_bytes(prog, fresh);  // truncated and written, as cp does
      } else if (c.change == Change::AppendWhenSynced) {
        const int fd = ::open(prog.c_str(), O_WRONLY | O_APPEND);
        engine::write_all(fd, fresh);
        ::close(fd);
      } else {
        write_bytes(results + "/prog.nc", fresh);
      }
    });
    std::vector<std::string> pauses = {prog};
    if (c.change == Change::AppendWhenSynced) pauses.push_back("synced " + prog);
    EXPECT_EQ(run.paused_at, pauses);
    EXPECT_TRUE(exited_with(run.status, 1)) << run.status << " " << run.err;
    const bool many = c.options[0] != "-o";
    const std::string named = c.change == Change::TakeTheResultName ? results + "/prog.nc" : prog;
    EXPECT_EQ(run.err, "umconv: " + named + ": " + c.message + "\n" +
                           (many ? "umconv: converted: none; not converted: " + prog + "\n" : ""));
    const std::string now = c.change == Change::AppendWhenSynced ? big + fresh
                            : c.change == Change::TakeTheResultName ? big
                                                                    : fresh;
    EXPECT_TRUE(read_bytes(prog) == now) << "the file is not as it is now";
    EXPECT_EQ(read_bytes(dir.file("out.txt")), previous_content());
    std::vector<std::string> want = {"out.txt", "prog.nc"};
    if (c.options[0] == "--output-dir") {
      want.push_back("results");
      const std::vector<std::string> in_results = c.change == Change::TakeTheResultName
                                                      ? std::vector<std::string>{"prog.nc"}
                                                      : std::vector<std::string>{};
      EXPECT_EQ(listing(results), in_results);
      if (c.change == Change::TakeTheResultName) {
        EXPECT_EQ(read_bytes(results + "/prog.nc"), fresh);
      }
    }
    EXPECT_EQ(listing(dir.path()), want);
  }
}

// --encoding auto reads a file as its first non-ASCII line shows it: a UTF-8
// file with bytes that are not UTF-8 later stops at that line, unless every
// other byte is kept. A UTF-8
// byte-order mark is taken by utf-8 and auto and written back at the start
// of the output.
TEST(UmconvEdges, AutoEncodingAndTheUtf8ByteOrderMark) {
  TempDir dir, scratch;
  const std::vector<std::string> letters = {"--divisible", "XЖ", "--non-divisible", "N", "--decimal-mark", ",",
                                            "--keep-comments"};
  auto with = [&](std::vector<std::string> front, const std::vector<std::string>& back) {
    front.insert(front.end(), letters.begin(), letters.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  const std::string mixed = dir.file("mixed.nc");
  const std::string mixed_text = "N1X1000 (Фреза)\r\nN2X2000\r\nN3X3000 (\xD4\xF0\xE5\xE7\xE0)\r\nN4X4000\r\n";
  write_bytes(mixed, mixed_text);
  Outcome r = run_umconv(with({"--to", "mm", "--encoding", "auto"}, {mixed}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "N1 X1 (Фреза)\r\nN2 X2 \r\n");
  EXPECT_EQ(r.err, "umconv: " + mixed + ":3: column 10: byte 0xD4 is not UTF-8\n");
  r = run_umconv(with({"--to", "mm", "--encoding", "auto", "-i"}, {mixed}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_bytes(mixed), mixed_text);
  // Keeping every other byte, the bytes that are not UTF-8 stay as they are.
  r = run_umconv({"--to", "mm", "--divisible", "X", "--keep-other", "--encoding", "auto", mixed}, scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N1X1 (Фреза)\r\nN2X2\r\nN3X3 (\xD4\xF0\xE5\xE7\xE0)\r\nN4X4\r\n");

  const std::string mark = "\xEF\xBB\xBF";
  const std::string marked = dir.file("marked.nc"), only_mark = dir.file("mark.nc"), plain = dir.file("plain.nc");
  const std::string source = mark + "N10X12345 (Фреза Ж10)\r\nЖ5000\r\n";
  const std::string want = mark + "N10 X12,345 (Фреза Ж10)\r\nЖ5 \r\n";
  write_bytes(only_mark, mark);
  write_bytes(plain, "X1000\r\n");
  for (const char* encoding : {"utf-8", "auto"}) {
    SCOPED_TRACE(encoding);
    write_bytes(marked, source);
    r = run_umconv(with({"--to", "mm", "--encoding", encoding}, {marked}), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want);
    const Outcome piped = support::run_umconv(with({"--to", "mm", "--encoding", encoding}, {}), scratch.path(),
                                              {"", source});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, want);
    // Only the start of the output gets a mark: one in the middle would be a character.
    r = run_umconv(with({"--to", "mm", "--encoding", encoding}, {marked, marked, plain}), scratch.path());
    EXPECT_EQ(r.out, want + want.substr(mark.size()) + "X1 \r\n");
    r = run_umconv(with({"--to", "mm", "--encoding", encoding}, {only_mark}), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mark);
    r = run_umconv(with({"--to", "mm", "--encoding", encoding, "-i"}, {marked}), scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(marked), want);
  }
}

// With --report=json every line on standard error is JSON: a file name
// that is not UTF-8 is escaped, and umconv's own warnings and errors are
// objects too. The text report names a file as it is.
TEST(UmconvEdges, JsonLinesWhateverTheNames) {
  TempDir dir, scratch;
  const std::string folder = dir.path();  // ASCII: written into JSON as it is
  const std::string name = dir.file("\xD4\xF0\xE5\xE7\xE0.nc");  // "Фреза.nc" in Windows-1251
  const std::string json_name = "\"" + folder + "\\udcd4\\udcf0\\udce5\\udce7\\udce0.nc\"";
  write_bytes(name, "N1M3X1000\r\nX1" + std::string(4100, ' ') + "\r\nX-\r\n");
  Outcome r = run_umconv(with_letters({"--to", "mm", "--report=json", "-i"}, {name}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "{\"file\":" + json_name + ",\"line\":2,\"kind\":\"warning\",\"message\":\"line longer than 4096 characters, cut\"}\n"
            "{\"file\":" + json_name + ",\"line\":1,\"kind\":\"dropped letter\",\"letter\":\"M\",\"text\":\"M3\"}\n"
            "{\"file\":" + json_name + ",\"line\":2,\"kind\":\"line cut\"}\n"
            "{\"file\":" + json_name + ",\"line\":3,\"kind\":\"error\",\"message\":\"'-' is not a valid floating point value\"}\n"
            "{\"file\":" + json_name + ",\"summary\":true,\"findings\":2,\"dropped letters\":1,\"comments\":0,"
            "\"dropped characters\":0,\"lines cut\":1,\"block skips dropped\":0,\"fraction cuts\":0,"
            "\"numbers taken from further on\":0,\"rounded numbers\":0,\"exponent forms\":0,"
            "\"inexact numbers\":0,\"round trips failed\":0,\"fractions of an increment\":0,"
            "\"whole values without a point\":1,\"first whole value without a point\":1}\n"
            "{\"kind\":\"error\",\"message\":\"not every file was converted\",\"converted\":[],\"not converted\":[" +
                json_name + "]}\n");
  // Errors of the files, and of the command line once it is read.
  const std::string missing = dir.file("missing\x01.nc");
  r = run_umconv(with_letters({"--to", "mm", "--report=json"}, {missing}), scratch.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "{\"file\":\"" + folder + "missing\\u0001.nc\",\"kind\":\"error\",\"message\":\"No such file or directory\"}\n"
                   "{\"file\":\"" + folder + "missing\\u0001.nc\",\"summary\":true,\"findings\":0,\"dropped letters\":0,"
                   "\"comments\":0,\"dropped characters\":0,\"lines cut\":0,\"block skips dropped\":0,"
                   "\"fraction cuts\":0,\"numbers taken from further on\":0,\"rounded numbers\":0,"
                   "\"exponent forms\":0,\"inexact numbers\":0,\"round trips failed\":0,"
                   "\"fractions of an increment\":0,\"whole values without a point\":0}\n");
  write_bytes(dir.file("a.nc"), "X1\r\n");
  r = run_umconv(with_letters({"--to", "mm", "--report=json", "-i"}, {dir.file("a.nc"), dir.file("a.nc")}),
                 scratch.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "{\"kind\":\"error\",\"message\":\"\\\"" + dir.file("a.nc") + "\\\" and \\\"" + dir.file("a.nc") +
                       "\\\" are the same file: it would be converted twice\"}\n");
  // The text report: a UTF-8 name stays as it is.
  const std::string cyrillic = dir.file("Программа.nc");
  write_bytes(cyrillic, "N1M3X1500\r\n");
  r = run_umconv(with_letters({"--to", "mm", "--report"}, {cyrillic}), scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "umconv: " + cyrillic + ": dropped letters with their numbers: M: 1 time, line 1\n");
}

// INT, TERM or HUP in the middle of a many-file run: before the process
// ends by the signal, it says which files were converted and which not.
TEST(UmconvEdges, SignalsSayWhichFilesWereConverted) {
  const std::vector<std::string> names = {"a.nc", "b.nc", "c.nc", "d.nc"};
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (json ? " json" : ""));
      TempDir dir, scratch;
      std::vector<std::string> args = with_letters({"--to", "mm", "-i.bak"}, {});
      if (json) args.push_back("--report=json");
      for (std::size_t i = 0; i < names.size(); ++i) {
        write_bytes(dir.file(names[i]), "X" + std::to_string(i + 1) + "\r\n");
        args.push_back(dir.file(names[i]));
      }
      const PausedRun run = run_with_pauses(args, scratch.path(), [&](const std::string& name, pid_t pid) {
        if (name == dir.file("c.nc")) ::kill(pid, sig);
      });
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.status << " " << run.err;
      const std::string a = dir.file("a.nc"), b = dir.file("b.nc"), c = dir.file("c.nc"), d = dir.file("d.nc");
      const std::string said =
          json ? "{\"kind\":\"error\",\"message\":\"not every file was converted\",\"converted\":[\"" + a + "\",\"" + b +
                     "\"],\"not converted\":[\"" + c + "\",\"" + d + "\"]}\n"
               : "umconv: converted: " + a + ", " + b + "; not converted: " + c + ", " + d + "\n";
      EXPECT_TRUE(run.err.ends_with(said)) << run.err;
      EXPECT_EQ(read_bytes(a), "X0,001 \r\n");
      EXPECT_EQ(read_bytes(b), "X0,002 \r\n");
      EXPECT_EQ(read_bytes(c), "X3\r\n");
      EXPECT_EQ(read_bytes(d), "X4\r\n");
      EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.nc", "a.nc.bak", "b.nc", "b.nc.bak", "c.nc", "d.nc"}));
    }
  }
}

// A result folder that cannot be made, and a folder that refuses the new
// file: the message names the folder and what is wrong with it.
TEST(UmconvEdges, MessagesNameWhatIsWrongAndWhere) {
  TempDir dir, scratch;
  const std::string prog = dir.file("prog.nc");
  write_bytes(prog, "X1\r\n");
  ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
  struct Case {
    std::string output_dir, message;
  };
  const Case cases[] = {
      {dir.file("dangling"), dir.file("dangling") + ": a symbolic link to missing, which does not exist"},
      {dir.file("dangling/sub"), dir.file("dangling") + ": a symbolic link to missing, which does not exist"},
      {dir.file("prog.nc/sub"), dir.file("prog.nc") + ": not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_dir);
    const Outcome r = run_umconv(with_letters({"--to", "mm", "--output-dir", c.output_dir}, {prog}), scratch.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "umconv: " + c.message + "\n");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"dangling", "prog.nc"}));
  }
  // As an ordinary user, in a folder that user may not write.
  const std::string folder = dir.path().substr(0, dir.path().size() - 1);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(prog.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const std::string result = run_in_child([&]() -> std::string {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      return "skip: cannot drop privileges";
    Outcome r = run_umconv(with_letters({"--to", "mm", "-i"}, {prog}), scratch.path());
    std::string fault;
    if (r.err != "umconv: " + prog + ": cannot create a file in " + folder + ": Permission denied\n"
                 "umconv: converted: none; not converted: " + prog + "\n")
      fault += "in place: " + r.err;
    r = run_umconv(with_letters({"--to", "mm", "--output-dir", dir.file("new/mm")}, {prog}), scratch.path());
    if (r.err != "umconv: " + dir.file("new") + ": cannot create the folder in " + folder + ": Permission denied\n")
      fault += "into a folder: " + r.err;
    return fault;
  });
  if (result.starts_with("skip:")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
  EXPECT_EQ(read_bytes(prog), "X1\r\n");
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"dangling", "prog.nc"}));
}

}  // namespace
}  // namespace faults
