/*
 * Tests how WorkingFolder, RuntimeFolder, SettingsKeyFolder and ProgramFolder pick directories
 * from an explicit UserEnvironment, so no real environment variables are read. WorkingFolder uses
 * a non-empty temp as given. Otherwise it uses an absolute cache variable, or else home/.cache,
 * each with a tarvo child created 0700. An existing folder is reused only if it is a real
 * directory owned by the caller. RuntimeFolder uses the runtime directory only if it is a private
 * real directory and otherwise falls back to the working folder. SettingsKeyFolder only names its
 * path.
 */
#include "core/WorkingFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/FileMode.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::ModeOf;

TEST(WorkingFolder, WhereItIsAndThatItIsPrivate) {
  test::TempDir root;
  const std::string r = root.path().string();
  struct Case {
    const char* name;
    UserEnvironment env;
    fs::path expected;
    bool created;  // made by us, so it must be 0700
  } cases[] = {
      {"temp taken as it is", {.temp = r + "/chosen", .xdgCacheHome = r + "/xdg", .home = r + "/home"},
       r + "/chosen", false},
      {"empty temp counts as unset", {.temp = "", .xdgCacheHome = r + "/xdg", .home = r + "/home"},
       r + "/xdg/tarvo", true},
      {"unset temp", {.xdgCacheHome = r + "/xdg2/deeper", .home = r + "/home"}, r + "/xdg2/deeper/tarvo", true},
      {"no cache variable", {.home = r + "/home"}, r + "/home/.cache/tarvo", true},
      {"empty cache variable", {.xdgCacheHome = "", .home = r + "/home2"}, r + "/home2/.cache/tarvo", true},
      {"relative cache variable", {.xdgCacheHome = "rel/cache", .home = r + "/home3"}, r + "/home3/.cache/tarvo",
       true},
  };
  // All cases share one root, so each uses its own directories; otherwise a folder made by an
  // earlier case would look created by a later one.
  for (const auto& c : cases) {
    EXPECT_EQ(WorkingFolder(c.env), c.expected) << c.name;
    EXPECT_EQ(fs::exists(c.expected), c.created) << c.name;  // `temp` is neither made nor checked
    if (c.created) {
      EXPECT_EQ(ModeOf(c.expected), 0700u) << c.name;
      EXPECT_EQ(ModeOf(c.expected.parent_path()), 0700u) << c.name;  // a missing parent made private too
    }
  }
  EXPECT_EQ(WorkingFolder(UserEnvironment{}), std::nullopt);  // no variable and no home
}

TEST(WorkingFolder, ReusesOnlyARealDirectoryOfOurs) {
  test::TempDir root;
  const UserEnvironment env{.xdgCacheHome = (root / "cache").string()};
  const fs::path folder = root / "cache" / "tarvo";
  fs::create_directories(root / "cache");

  fs::create_directory(folder);
  // The mode is loosened to show that an existing folder is judged only by its type and owner, not
  // by its permissions.
  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(WorkingFolder(env), folder);  // ours: reused as it is
  fs::remove(folder);

  fs::create_directory(root / "elsewhere");
  // A symlink is refused even though it points at a real directory.
  fs::create_directory_symlink(root / "elsewhere", folder);
  EXPECT_EQ(WorkingFolder(env), std::nullopt);
  fs::remove(folder);

  // A regular file at the folder path is refused.
  std::ofstream(folder).put('x');
  EXPECT_EQ(WorkingFolder(env), std::nullopt);
  fs::remove(folder);

  fs::create_directory(folder);
  // Only root can give a folder away, and the other user must not be us.
  if (::geteuid() != 0 || ::chown(folder.c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "needs root to give the folder to another user";
  }
  EXPECT_EQ(WorkingFolder(env), std::nullopt);
}

TEST(WorkingFolder, RuntimeFolderMustBePrivate) {
  test::TempDir root;
  const fs::path runtime = root / "run";
  const fs::path working = root / "cache" / "tarvo";
  fs::create_directory(runtime);
  fs::create_directory_symlink(runtime, root / "run-link");
  const UserEnvironment base{.xdgCacheHome = (root / "cache").string()};
  // Each call changes only the runtime variable, so any difference in the result comes from that
  // value alone.
  auto with = [&](std::optional<std::string> dir) {
    UserEnvironment env = base;
    env.xdgRuntimeDir = std::move(dir);
    return RuntimeFolder(env);
  };

  fs::permissions(runtime, fs::perms(0700));
  EXPECT_EQ(with(runtime.string()), runtime);
  // The link's target is 0700, yet the link is not accepted, so the check applies to the path
  // itself.
  EXPECT_EQ(with((root / "run-link").string()), working);
  EXPECT_EQ(with(std::nullopt), working);
  EXPECT_EQ(with(""), working);
  // Once group and others can read the folder, it no longer counts as private, and the working
  // folder is used.
  fs::permissions(runtime, fs::perms(0755));
  EXPECT_EQ(with(runtime.string()), working);
}

TEST(WorkingFolder, KeyFolderIsNamedButNotMade) {
  test::TempDir root;
  const std::string r = root.path().string();
  EXPECT_EQ(SettingsKeyFolder({.xdgConfigHome = r + "/cfg", .home = r}), root / "cfg" / "tarvo");
  // An empty config variable counts as unset, just like the cache variable in WorkingFolder.
  EXPECT_EQ(SettingsKeyFolder({.xdgConfigHome = "", .home = r}), root / ".config" / "tarvo");
  EXPECT_FALSE(fs::exists(root / "cfg"));
  EXPECT_FALSE(fs::exists(root / ".config"));
}

TEST(WorkingFolder, ProgramFolderHoldsThisExecutable) {
  const auto folder = ProgramFolder();
  ASSERT_TRUE(folder);
  // This check depends on the test executable having this exact file name.
  EXPECT_TRUE(fs::exists(*folder / "core_WorkingFolderTest"));
}

}  // namespace
}  // namespace tarvo
