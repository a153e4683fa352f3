// The start-up tests' fixture: a program folder and a working directory of
// the test's own, the program folder as the one start-up finds, the store
// forgotten before and after each test, the working directory restored.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "settings/startup.h"
#include "support/files.h"

namespace settings {

// The settings file a first start writes.
inline const std::string kFirstStartFile = support::cp(
    "[Hemly]\r\nchek=1\r\n"
    "[делимые директивы]\r\ndel_direct=\r\n"
    "[не делимые директивы]\r\nbuk_direct=\r\n");
// The one an installed copy's first start writes: the usual letter lists.
inline const std::string kInstalledFirstStartFile = support::cp(
    "[Hemly]\r\nchek=1\r\n"
    "[делимые директивы]\r\ndel_direct=XYZIJKR\r\n"
    "[не делимые директивы]\r\nbuk_direct=NGFSTMHDP\r\n");

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    reset_settings_store();
    const std::string prog = prog_.path();
    set_exe_dir_source([prog] { return prog; });
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
    set_exe_dir_source(nullptr);
    reset_settings_store();
  }
  void enter(const std::string& dir) { ASSERT_EQ(::chdir(dir.c_str()), 0); }

  std::string saved_cwd_;
  support::TempDir prog_;  // the program's folder
  support::TempDir work_;  // another working directory
};

}  // namespace settings
