// The settings file under faults the settings tests do not reach: writes
// killed midway, a file system without a free inode, a folder where the file
// should be, and hand edits while the store is in use.
#include <gtest/gtest.h>

#include <cstdio>

#include "fault_support.h"
#include "support/gtest_extra.h"
#include "settings/settings_store.h"
#include "settings/startup.h"

namespace faults {
namespace {

namespace names = settings::names;
using settings::SettingsStore;
using settings::SettingsWriteError;

using support::message_of;

// Every conversion run rewrites the file (the usage counter); a run killed
// at any moment leaves the file as one of the two versions, whole. The new
// version is written without a name in the folder: a kill leaves none of
// it, but for the instant between naming it beside the file and renaming it
// over the file, when the name holds a whole version.
TEST(SettingsFaults, KilledWritesLeaveTheOldOrTheNewFile) {
  TempDir dir;
  const std::string path = dir.file("setting.ini");
  const std::string start = "[Hemly]\r\nchek=1\r\n; the user's comment\r\n[File]\r\npath=/home/u/\r\n";
  const std::string long_path = "/" + std::string(200 * 1024, 'p') + "/";
  // The two versions the writer alternates between.
  std::string version_a, version_b;
  {
    TempDir scratch;
    const std::string p = scratch.file("setting.ini");
    write_bytes(p, start);
    SettingsStore s(p);
    s.WriteText(names::kFile, names::kPath, long_path);
    version_a = read_bytes(p);
    s.WriteText(names::kFile, names::kPath, "/x/");
    version_b = read_bytes(p);
  }
  write_bytes(path, version_b);
  std::vector<int> delays;
  for (int i = 0; i < 24; ++i) delays.push_back(300 + i * 900);
  const auto seen = contents_after_kills(
      path,
      [&] {
        SettingsStore s(path);
        for (;;) {
          s.WriteText(names::kFile, names::kPath, long_path);
          s.WriteText(names::kFile, names::kPath, "/x/");
        }
      },
      delays);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("after kill " + std::to_string(i));
    EXPECT_TRUE(seen[i].content == version_a || seen[i].content == version_b) << seen[i].content.size() << " bytes";
    EXPECT_LE(seen[i].others.size(), 1u);
    for (const auto& [name, bytes] : seen[i].others)
      EXPECT_TRUE(name.starts_with(".setting.ini.") && (bytes == version_a || bytes == version_b))
          << name << ": " << bytes.size() << " bytes";
  }
  SettingsStore store(path);
  EXPECT_EQ(store.ReadText(names::kHemly, names::kChek, ""), "1");
}

// The replacement file cannot be created: the write error, the file as it was.
TEST(SettingsFaults, NoFreeInodeLeavesTheFileUnchanged) {
  TempDir dir;
  const std::string path = dir.file("setting.ini");
  const std::string original = "[Hemly]\r\nchek=0\r\n";
  const std::string result = run_in_child([&]() -> std::string {
    // One inode for the folder, one for the file: none for a replacement.
    if (!mount_private_tmpfs(dir.path(), "size=64k,nr_inodes=2")) return "skip: cannot mount a tmpfs";
    write_bytes(path, original);
    SettingsStore store(path);
    const std::string error = message_of<SettingsWriteError>([&] { store.WriteNumber(names::kHemly, names::kChek, 1); });
    if (error != "Unable to write to " + path) return "error: " + error;
    if (read_bytes(path) != original) return "file changed: " + read_bytes(path);
    if (store.ReadNumber(names::kHemly, names::kChek, 7) != 0) return "read changed";
    return "";
  });
  if (result.starts_with("skip:")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "");
}

TEST(SettingsFaults, FolderWhereTheFileShouldBe) {
  TempDir dir;
  const std::string path = dir.file("setting.ini");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  write_bytes(path + "/inside", "kept");
  SettingsStore store(path);
  EXPECT_THROW_MSG(store.WriteText(names::kFont, names::kFontName, "Arial"), SettingsWriteError,
            "Unable to write to " + path);
  EXPECT_EQ(store.ReadText(names::kFont, names::kFontName, "Courier New"), "Courier New");
  EXPECT_FALSE(store.HasSection(names::kFont));
  EXPECT_EQ(listing(path), std::vector<std::string>{"inside"});
  EXPECT_EQ(read_bytes(path + "/inside"), "kept");
}

// The file changed by hand while the store is open, the way editors do it:
// rewritten in place, replaced by a new file, deleted. Every read sees the
// edit, and the next write keeps it.
TEST(SettingsFaults, HandEditsAreReadAfreshAndKeptByTheNextWrite) {
  TempDir dir;
  const std::string path = dir.file("setting.ini");
  write_bytes(path, "[Hemly]\r\nchek=1\r\n");
  SettingsStore store(path);
  settings::count_run(store);
  EXPECT_EQ(store.ReadNumber(names::kHemly, names::kRunCount, 0), 1);

  // Rewritten in place, LF line ends.
  write_bytes(path, support::cp("[Hemly]\nчисло запусков=41\n; note\n"));
  settings::count_run(store);
  EXPECT_EQ(store.ReadNumber(names::kHemly, names::kRunCount, 0), 42);
  EXPECT_EQ(read_bytes(path), support::cp("[Hemly]\r\nчисло запусков=42\r\n; note\r\n"));

  // A new file renamed over the old one (another inode).
  const std::string fresh = dir.file("setting.ini.new");
  write_bytes(fresh, support::cp("[after conw]\r\nword=1\r\n[Hemly]\r\nчисло запусков=7\r\n"));
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  EXPECT_TRUE(store.ReadFlag(names::kAfterConw, names::kWord, false));
  settings::count_run(store);
  EXPECT_EQ(read_bytes(path),
            support::cp("[after conw]\r\nword=1\r\n[Hemly]\r\nчисло запусков=8\r\n"));

  // Deleted: reads give their defaults, and a write starts a new file.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_FALSE(store.ReadFlag(names::kAfterConw, names::kWord, false));
  settings::count_run(store);
  EXPECT_EQ(read_bytes(path), support::cp("[Hemly]\r\nчисло запусков=1\r\n"));
}

}  // namespace
}  // namespace faults
