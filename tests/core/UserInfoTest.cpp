/*
 * Tests that SaveUserInfo and LoadUserInfo round-trip the login fields through an INI file while
 * sealing the password with a key kept in a separate key folder. The fixture points
 * state_.UserInfoPath into a fresh TempDir. Saved reads the file back as raw INI, and Loaded runs
 * LoadUserInfo into a new TAppState with the same key folder, so each test can check both what is
 * on disk and what comes back. The tests cover the password staying out of the file, values that
 * do not unseal, saveinfo parsing, keeping unrelated file content, and an interrupted save.
 */
#include "core/UserInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/FileIo.h"
#include "core/IniFile.h"
#include "core/ProtectedPassword.h"
#include "tests/core/ChildProcess.h"
#include "tests/support/FileMode.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::ModeOf;

class UserInfoTest : public ::testing::Test {
 protected:
  UserInfoTest() { state_.UserInfoPath = (dir_ / "uif.dat").string(); }

  IniFile Saved() const { return IniFile::Load(state_.UserInfoPath); }
  // Loading into a new state, not state_, means values left over from the save cannot make a load
  // look successful.
  TAppState Loaded() const {
    TAppState loaded;
    loaded.UserInfoPath = state_.UserInfoPath;
    LoadUserInfo(loaded, keys_);
    return loaded;
  }

  test::TempDir dir_;
  // The round-trip test relies on SaveUserInfo creating this whole chain, then checks that the
  // folder it made is 0700.
  fs::path keys_ = dir_ / "config" / "tarvo";  // parents do not exist yet
  TAppState state_;
};

TEST_F(UserInfoTest, RoundTripKeepsThePasswordOutOfTheFile) {
  state_.UserName = "玩家01";
  state_.Password = "p@ss 密码=;[x]";
  state_.SaveInfo = true;
  state_.Line = "电信";
  state_.ServerName = "上海1";
  state_.JsMode = "游戏加速";
  ASSERT_TRUE(SaveUserInfo(state_, keys_));

  const IniFile ini = Saved();
  EXPECT_EQ(ini.ReadSection("userinfo"),
            (std::vector<std::string>{"username", "password", "saveinfo", "line", "servername", "jsmode"}));
  EXPECT_EQ(ini.ReadString("userinfo", "saveinfo", ""), "1");
  const std::string stored = ini.ReadString("userinfo", "password", "");
  // The stored value must be hex only; together with the raw byte search below, this shows the
  // plain password never reaches the file.
  EXPECT_EQ(stored.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << stored;
  EXPECT_EQ(ReadFileBytes(state_.UserInfoPath)->find("p@ss"), std::string::npos);
  EXPECT_EQ(ModeOf(keys_), 0700u);
  EXPECT_EQ(ModeOf(keys_ / kPasswordKeyFileName), 0600u);
  EXPECT_EQ(ModeOf(state_.UserInfoPath), 0600u);

  const TAppState loaded = Loaded();
  EXPECT_EQ(loaded.UserName, state_.UserName);
  EXPECT_EQ(loaded.Password, state_.Password);
  EXPECT_TRUE(loaded.SaveInfo);
  EXPECT_EQ(loaded.Line, state_.Line);
  EXPECT_EQ(loaded.ServerName, state_.ServerName);
  EXPECT_EQ(loaded.JsMode, state_.JsMode);

  // Another user's key does not open it: the value is then read as it stands.
  TAppState other;
  other.UserInfoPath = state_.UserInfoPath;
  // This folder holds no key, so unsealing fails and the stored hex is returned unchanged, just as
  // a legacy plain value would be.
  LoadUserInfo(other, dir_ / "other-user");
  EXPECT_EQ(other.Password, stored);
}

TEST_F(UserInfoTest, NotRememberedMeansAnEmptyPasswordKey) {
  state_.UserName = "u";
  state_.Password = "secret";
  state_.SaveInfo = false;
  ASSERT_TRUE(SaveUserInfo(state_, keys_));
  const IniFile ini = Saved();
  EXPECT_TRUE(ini.ValueExists("userinfo", "password"));
  // The non-empty default shows that the key is written with an empty value rather than left out.
  EXPECT_EQ(ini.ReadString("userinfo", "password", "absent"), "");
  EXPECT_EQ(ini.ReadString("userinfo", "saveinfo", ""), "0");
  EXPECT_FALSE(fs::exists(keys_));  // no key made when none is needed
  const TAppState loaded = Loaded();
  EXPECT_EQ(loaded.UserName, "u");
  EXPECT_EQ(loaded.Password, "");
  EXPECT_FALSE(loaded.SaveInfo);
}

TEST_F(UserInfoTest, ValuesThatDoNotOpenAreLegacyPlainPasswords) {
  // The key is made first, so each value below fails to unseal because of the value itself and not
  // because a key is missing.
  ASSERT_TRUE(ProtectPassword("make the key", keys_));
  const std::string sealedLength(2 * (24 + 16 + 4), 'a');  // nonce + tag + 4 bytes, wrong tag
  // The cases are not hex, hex too short for a nonce and tag, an odd hex length, a non-hex digit,
  // full sealed length with a wrong tag, and non-ASCII text; each must come back exactly as
  // written.
  for (const std::string value : {"secret", "abcd", "abc", "0123456789abcdeg", sealedLength.c_str(), "中文密码"}) {
    ASSERT_TRUE(WriteFileAtomic(state_.UserInfoPath, "[userinfo]\r\npassword=" + value + "\r\nsaveinfo=1\r\n"));
    EXPECT_EQ(Loaded().Password, value);
  }
}

TEST_F(UserInfoTest, SaveInfoValues) {
  struct Case {
    const char* line;
    bool saveInfo;
  } cases[] = {{"saveinfo=1", true},     {"saveinfo=0", false},    {"saveinfo=2", true},
               {"saveinfo=-1", true},    {"saveinfo=0x10", true},  {"saveinfo=yes", false},
               {"saveinfo=", false},     {"SaveInfo=1", true},     {"other=1", false}};
  // Any integer other than zero reads as true, including -1 and 0x10; text, an empty value and a
  // missing key read as false; the key name matches regardless of case.
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(state_.UserInfoPath, std::string("[userinfo]\r\n") + c.line + "\r\n"));
    EXPECT_EQ(Loaded().SaveInfo, c.saveInfo) << c.line;
  }

  // No file at all clears every field.
  fs::remove(state_.UserInfoPath);
  // Every field is preset to a non-empty value, so the check shows that loading a missing file
  // clears them rather than leaving them as they were.
  TAppState loaded;
  loaded.UserName = "x";
  loaded.Password = "y";
  loaded.SaveInfo = true;
  loaded.Line = "l";
  loaded.ServerName = "s";
  loaded.JsMode = "j";
  loaded.UserInfoPath = state_.UserInfoPath;
  LoadUserInfo(loaded, keys_);
  EXPECT_EQ(loaded.UserName + loaded.Password + loaded.Line + loaded.ServerName + loaded.JsMode, "");
  EXPECT_FALSE(loaded.SaveInfo);
}

TEST_F(UserInfoTest, SaveKeepsEverythingElseInTheFile) {
  ASSERT_TRUE(WriteFileAtomic(state_.UserInfoPath,
                              "; kept comment\r\n[window]\r\nleft=10\r\n[UserInfo]\r\nextra=keep\r\nUserName=old\r\n"));
  state_.UserName = "new";
  ASSERT_TRUE(SaveUserInfo(state_, keys_));
  // The comment, the other section and the existing key keep their place and spelling, with
  // UserName updated in place; the keys that were missing are appended in fixed order with CRLF
  // line ends.
  EXPECT_EQ(*ReadFileBytes(state_.UserInfoPath),
            "; kept comment\r\n[window]\r\nleft=10\r\n[UserInfo]\r\nextra=keep\r\nUserName=new\r\n"
            "password=\r\nsaveinfo=0\r\nline=\r\nservername=\r\njsmode=\r\n");
}

TEST_F(UserInfoTest, FailedSaveLeavesTheOldFileWhole) {
  state_.UserName = "first";
  state_.Password = "pw";
  state_.SaveInfo = true;
  ASSERT_TRUE(SaveUserInfo(state_, keys_));
  const std::string before = *ReadFileBytes(state_.UserInfoPath);

  // The disk fills up in the middle of the next save.
  state_.UserName = "second, and much longer than the limit allows";
  // The file-size limit is set in a child process, so it cannot affect the test process; the child
  // reports 1 or 0.
  const int saved = test::RunInChild([&] {
    // Half the old size is too small for the new, longer file, so the write fails partway through.
    test::LimitFileSize(before.size() / 2);
    return SaveUserInfo(state_, keys_) ? 1 : 0;
  });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(ReadFileBytes(state_.UserInfoPath), before);
  EXPECT_EQ(Loaded().UserName, "first");
  EXPECT_EQ(Loaded().Password, "pw");
  std::size_t files = 0;
  // Any temporary file left by the failed atomic write would raise this count above two.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 2u);  // uif.dat and the key folder: no half-written file left
}

}  // namespace
}  // namespace tarvo
