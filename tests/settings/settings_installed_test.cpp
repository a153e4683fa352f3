// Start-up of an installed copy: the marker beside the program file, the
// settings file and the work file in the per-user folders, nothing created
// in the working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "settings/settings_store.h"
#include "settings/startup.h"
#include "startup_fixture.h"
#include "support/env.h"
#include "support/files.h"
#include "support/gtest_extra.h"

namespace settings {
namespace {

using support::cp;
using support::exists;
using support::listing;
using support::read_bytes;
using support::ScopedEnv;
using support::TempDir;
using support::write_bytes;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The program's folder holds the marker; the working directory, the home
// folder and the XDG folders are folders of their own.
class InstalledStartup : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    if (HasFatalFailure()) return;
    write_bytes(prog_.file(kInstalledMarker), "");
    ASSERT_EQ(::chdir(work_.path().c_str()), 0);
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", home_.file("cfg/deeper")};
  ScopedEnv state_env_{"XDG_STATE_HOME", home_.file("state")};
};

TEST_F(InstalledStartup, FirstStartCreatesThePerUserFilesAndNothingInTheWorkingDirectory) {
  EXPECT_TRUE(program_is_installed());
  ASSERT_TRUE(open_settings_store());
  EXPECT_EQ(ExeDir, prog_.path());
  EXPECT_EQ(IniPath, home_.file("cfg/deeper/umconv/setting.ini"));
  EXPECT_EQ(WorkFile(), home_.file("state/umconv/temp.txt"));
  EXPECT_EQ(opened_settings_store()->path(), IniPath);
  EXPECT_EQ(read_bytes(IniPath), kInstalledFirstStartFile);
  engine::DirectiveSet set;
  load_directives(settings_store(), set);
  EXPECT_EQ(set.Directives, "XYZIJKRNGFSTMHDP_");
  EXPECT_EQ(read_bytes(WorkFile()), "");
  EXPECT_EQ(listing(work_.path()), std::vector<std::string>{});
  EXPECT_EQ(listing(prog_.path()), std::vector<std::string>{kInstalledMarker});
  // Folders the program makes are the user's alone.
  for (const char* dir : {"cfg", "cfg/deeper", "cfg/deeper/umconv", "state", "state/umconv"})
    EXPECT_EQ(mode_of(home_.file(dir)), 0700u) << dir;
}

TEST_F(InstalledStartup, SecondStartKeepsTheFirstStartsSettingsAndAHandEdit) {
  ASSERT_TRUE(open_settings_store());
  settings_store().WriteText(names::kFont, names::kFontName, "Arial");
  // A hand edit: letters typed in, and a comment line of the user's.
  std::string edited = read_bytes(IniPath);
  const std::string key = names::kDelDirect + "=" + kFirstDivisible;
  ASSERT_NE(edited.find(key), std::string::npos);
  edited.replace(edited.find(key), key.size(), "; hand edit\r\n" + names::kDelDirect + "=XYZ");
  write_bytes(IniPath, edited);
  write_bytes(WorkFile(), "N10X1\r\n");

  reset_settings_store();
  ASSERT_TRUE(open_settings_store());
  EXPECT_EQ(read_bytes(IniPath), edited);
  EXPECT_EQ(read_bytes(WorkFile()), "N10X1\r\n");
  EXPECT_EQ(settings_store().ReadText(names::kFont, names::kFontName, ""), "Arial");
  engine::DirectiveSet set;
  load_directives(settings_store(), set);
  EXPECT_EQ(set.Directives, "XYZNGFSTMHDP_");
  EXPECT_EQ(listing(work_.path()), std::vector<std::string>{});
}

// Only a settings file the start creates gets the usual lists: one that is
// there already, even empty or without the two sections, gets empty ones.
TEST_F(InstalledStartup, ASettingsFileThatIsThereKeepsEmptyLists) {
  for (const std::string& before : {std::string(), std::string("[after conw]\r\nword=1\r\n")}) {
    SCOPED_TRACE(before);
    reset_settings_store();
    std::filesystem::create_directories(home_.file("cfg/deeper/umconv"));
    write_bytes(home_.file("cfg/deeper/umconv/setting.ini"), before);
    ASSERT_TRUE(open_settings_store());
    EXPECT_EQ(read_bytes(IniPath), before + kFirstStartFile);
  }
}

TEST_F(InstalledStartup, FoldersFollowTheXdgVariablesOrTheHomeFolder) {
  struct Case {
    std::optional<std::string> config, state, home;
    std::string ini, work;
  };
  const std::string h = home_.path();
  const Case cases[] = {
      {std::nullopt, std::nullopt, h, h + ".config/umconv/setting.ini", h + ".local/state/umconv/temp.txt"},
      {"", "", h, h + ".config/umconv/setting.ini", h + ".local/state/umconv/temp.txt"},
      // A relative value is not a place: the default stands.
      {"rel/cfg", "rel/state", h, h + ".config/umconv/setting.ini", h + ".local/state/umconv/temp.txt"},
      {h + "c/", h + "s", h, h + "c/umconv/setting.ini", h + "s/umconv/temp.txt"},
      {h + "c", h + "s", std::nullopt, h + "c/umconv/setting.ini", h + "s/umconv/temp.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    ScopedEnv config("XDG_CONFIG_HOME", c.config), state("XDG_STATE_HOME", c.state), home("HOME", c.home);
    reset_settings_store();
    ASSERT_TRUE(open_settings_store());
    EXPECT_EQ(IniPath, c.ini);
    EXPECT_EQ(WorkFile(), c.work);
    EXPECT_EQ(read_bytes(c.ini), kInstalledFirstStartFile);
    EXPECT_EQ(read_bytes(c.work), "");
  }
  EXPECT_EQ(listing(work_.path()), std::vector<std::string>{});
}

TEST_F(InstalledStartup, HomeFromThePasswordDatabaseWhenHomeIsUnset) {
  ScopedEnv home("HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt);
  const std::string expected = user_config_dir();
  EXPECT_EQ(expected.front(), '/');
  EXPECT_EQ(expected.substr(expected.size() - 16), "/.config/umconv/");
}

TEST_F(InstalledStartup, AFileWhereTheConfigFolderShouldBeEndsStartUp) {
  ASSERT_EQ(::mkdir(home_.file("cfg").c_str(), 0700), 0);
  write_bytes(home_.file("cfg/deeper"), "not a folder");
  // The system's reason, then the folder and its variable in Russian.
  EXPECT_THROW_MSG(open_settings_store(), FileCreateError,
                   "Invalid filename. " + cp("Не удалось создать папку \"") + home_.file("cfg/deeper") +
                       cp("\": путь к ней задан переменной XDG_CONFIG_HOME."));
  EXPECT_EQ(opened_settings_store(), nullptr);
  // The work file came first and is there; nothing went elsewhere.
  EXPECT_TRUE(exists(home_.file("state/umconv/temp.txt")));
  EXPECT_EQ(listing(work_.path()), std::vector<std::string>{});
  EXPECT_EQ(listing(prog_.path()), std::vector<std::string>{kInstalledMarker});
  // A later command's store fails its writes at that path.
  EXPECT_THROW_MSG(settings_store().WriteFlag(names::kAfterConw, names::kWord, true), SettingsWriteError,
            "Unable to write to " + home_.file("cfg/deeper/umconv/setting.ini"));
}

TEST_F(InstalledStartup, LaterCommandsRecreateRemovedFolders) {
  ASSERT_TRUE(open_settings_store());
  std::filesystem::remove_all(home_.file("state"));
  std::filesystem::remove_all(home_.file("cfg"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(WorkFile()).parent_path()));
  reset_settings_store();  // as when start-up never opened the store
  settings_store().WriteFlag(names::kAfterConw, names::kWord, true);
  EXPECT_EQ(read_bytes(home_.file("cfg/deeper/umconv/setting.ini")), "[after conw]\r\nword=1\r\n");
}

TEST_F(InstalledStartup, WithoutTheMarkerTheCopyIsPortable) {
  std::filesystem::remove(prog_.file(kInstalledMarker));
  std::filesystem::create_directory(prog_.file(kInstalledMarker));  // a folder of that name is no marker
  EXPECT_FALSE(program_is_installed());
  EXPECT_FALSE(open_settings_store());
  EXPECT_EQ(IniPath, prog_.file("setting.ini"));
  EXPECT_EQ(WorkFile(), prog_.file("temp.txt"));
  EXPECT_EQ(listing(work_.path()), (std::vector<std::string>{"setting.ini", "temp.txt"}));
  EXPECT_FALSE(exists(home_.file("cfg")));
  EXPECT_FALSE(exists(home_.file("state")));
}

}  // namespace
}  // namespace settings
