/*
 * Tests RunStartupWork, which copies the shipped config and route files from the program folder
 * into the working folder as "tvcfg" and "tvrt". It decodes bit-complemented copies, takes the web
 * addresses only from a plain config, and reloads saved user information. Stale files left by an
 * earlier run are removed, and a planted symlink is replaced rather than written through.
 * DeleteWorkingFiles is checked to leave only the settings and the process list, and to succeed
 * when run twice.
 */
#include "core/StartupWork.h"

#include <gtest/gtest.h>

#include <set>

#include "core/Defaults.h"
#include "core/FileIo.h"
#include "core/IniFile.h"
#include "core/UserInfo.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Gives both web addresses and a login server, so a test can tell read values from kDefaultWebUrl.
constexpr char kConfig[] =
    "[tarvo]\r\nWebUrl=http://web.example\r\nGonggaoUrl=http://web.example/gg.html\r\n"
    "LoginServerCount=2\r\nLoginServer1=http://a.example\r\n";

// Flipping every bit turns a plain file into its inverted form and back.
std::string Complement(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
  return bytes;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The working and program folders are created here; the key folder is left to SaveUserInfo and the
// code under test.
class StartupWorkTest : public ::testing::Test {
 protected:
  StartupWorkTest() {
    fs::create_directory(folders_.working);
    fs::create_directory(folders_.program);
    // The real route file from the source tree, empty when it cannot be read, which the first test
    // rejects.
    route_ = ReadFileBytes(fs::path(TARVO_SOURCE_DIR) / "dist" / "route.dat").value_or("");
  }

  void Ship(const char* name, std::string_view bytes) {
    ASSERT_TRUE(WriteFileAtomic(folders_.program / name, bytes, 0644));
  }
  std::string Working(const char* name) const {
    return ReadFileBytes(folders_.working / name).value_or("<missing>");
  }

  test::TempDir root_;
  StartupFolders folders_{root_ / "work", root_ / "program", root_ / "keys"};
  std::string route_;
  TAppState state_;
};

TEST_F(StartupWorkTest, PlainFilesAreCopiedAndGiveTheirAddresses) {
  ASSERT_FALSE(route_.empty());
  Ship("tarvo.cfg", kConfig);
  Ship("route.dat", route_);
  // Left by an earlier run: an old directory, old copies, a crashed decoding.
  for (const char* stale : {"tvsv", "tvcfg", "tvrt", "tmp.jie"}) {
    ASSERT_TRUE(WriteFileAtomic(folders_.working / stale, "stale"));
  }
  TAppState saved;
  saved.UserInfoPath = (folders_.working / "uif.dat").string();
  saved.UserName = "玩家";
  saved.Password = "pw";
  saved.SaveInfo = true;
  saved.JsMode = "游戏加速";
  // Saves the user information before startup, so the loaded name, password and mode show that the
  // saved info is read back.
  ASSERT_TRUE(SaveUserInfo(saved, folders_.keyFolder));

  RunStartupWork(state_, folders_);

  const std::string w = folders_.working.string();
  EXPECT_EQ(state_.UserInfoPath, w + "/uif.dat");
  EXPECT_EQ(state_.ServerListPath, w + "/tvsv");
  EXPECT_EQ(state_.ConfigPath, w + "/tvcfg");
  EXPECT_EQ(state_.RoutePath, w + "/tvrt");
  EXPECT_EQ(state_.WebUrl, "http://web.example");
  EXPECT_EQ(state_.GonggaoUrl, "http://web.example/gg.html");
  EXPECT_EQ(Working("tvcfg"), kConfig);
  EXPECT_EQ(Working("tvrt"), route_);
  EXPECT_EQ(FilesIn(folders_.working), (std::set<std::string>{"tvcfg", "tvrt", "uif.dat"}));
  EXPECT_EQ(state_.UserName, "玩家");
  EXPECT_EQ(state_.Password, "pw");
  EXPECT_EQ(state_.JsMode, "游戏加速");
}

TEST_F(StartupWorkTest, InvertedConfigGivesDefaultAddressesButADecodedCopy) {
  Ship("tarvo.cfg", Complement(kConfig));
  Ship("route.dat", Complement(route_));

  RunStartupWork(state_, folders_);

  // An inverted config still yields a decoded copy, but its web addresses are not used.
  EXPECT_EQ(state_.WebUrl, kDefaultWebUrl);
  EXPECT_EQ(state_.GonggaoUrl, kDefaultWebUrl);
  EXPECT_EQ(Working("tvcfg"), kConfig);
  EXPECT_EQ(Working("tvrt"), route_);
  const IniFile copy = IniFile::Load(state_.ConfigPath);
  EXPECT_EQ(copy.ReadInteger("tarvo", "LoginServerCount", 0), 2);
  EXPECT_EQ(copy.ReadString("tarvo", "LoginServer1", ""), "http://a.example");
  EXPECT_EQ(FilesIn(folders_.working), (std::set<std::string>{"tvcfg", "tvrt"}));
}

TEST_F(StartupWorkTest, MissingShippedFilesGiveDefaultsAndLeaveNothing) {
  Ship("tarvo.cfg", "[tarvo]\r\nLoginServerCount=1\r\n");  // no web addresses in it
  RunStartupWork(state_, folders_);
  EXPECT_EQ(state_.WebUrl, kDefaultWebUrl);
  EXPECT_EQ(state_.GonggaoUrl, kDefaultWebUrl);
  EXPECT_EQ(FilesIn(folders_.working), std::set<std::string>{"tvcfg"});

  // With no shipped config and no old copy, startup creates nothing and falls back to the
  // defaults.
  fs::remove(folders_.program / "tarvo.cfg");
  fs::remove(folders_.working / "tvcfg");
  RunStartupWork(state_, folders_);
  EXPECT_EQ(state_.WebUrl, kDefaultWebUrl);
  EXPECT_TRUE(FilesIn(folders_.working).empty());
}

TEST_F(StartupWorkTest, CopiesFollowShippedLinksButNotPlantedOnes) {
  // An installation may link the shipped file in; a link planted under a working
  // file's name must be replaced, not written through.
  ASSERT_TRUE(WriteFileAtomic(root_ / "installed.cfg", kConfig));
  // A link as the shipped file is followed and its target copied; a link under a working name must
  // not pass the copy on to its target.
  fs::create_symlink(root_ / "installed.cfg", folders_.program / "tarvo.cfg");
  ASSERT_TRUE(WriteFileAtomic(root_ / "victim", "untouched"));
  fs::create_symlink(root_ / "victim", folders_.working / "tvcfg");

  RunStartupWork(state_, folders_);

  EXPECT_EQ(state_.WebUrl, "http://web.example");
  EXPECT_EQ(ReadFileBytes(root_ / "victim"), "untouched");
  EXPECT_FALSE(fs::is_symlink(folders_.working / "tvcfg"));
  EXPECT_EQ(Working("tvcfg"), kConfig);
}

TEST_F(StartupWorkTest, ExitLeavesOnlyTheSettingsAndTheProcessList) {
  Ship("tarvo.cfg", kConfig);
  Ship("route.dat", route_);
  RunStartupWork(state_, folders_);
  // What a logged-in run adds: directory, phonebook, process list, settings.
  state_.PhonebookPath = WorkingFilePath(folders_.working, kPhonebookFileName);
  // These stand for what a logged-in run creates next to the startup copies.
  for (const char* made : {"tvsv", "pb.dat", "ProxyAppList.cfg"}) {
    ASSERT_TRUE(WriteFileAtomic(folders_.working / made, "x"));
  }
  ASSERT_TRUE(SaveUserInfo(state_, folders_.keyFolder));

  DeleteWorkingFiles(state_);
  EXPECT_EQ(FilesIn(folders_.working), (std::set<std::string>{"ProxyAppList.cfg", "uif.dat"}));
  // Running the deletion again must not fail or remove the kept files.
  DeleteWorkingFiles(state_);  // nothing left to delete is no failure
  EXPECT_EQ(FilesIn(folders_.working), (std::set<std::string>{"ProxyAppList.cfg", "uif.dat"}));
}

}  // namespace
}  // namespace tarvo
