/*
 * Checks how the per-user process list is read, written and published to the shared block. Loading
 * accepts GBK, UTF-8 and UTF-16LE with a byte-order mark, and lines ended by CR, LF or CR LF.
 * Saving writes UTF-8 with CR LF after every line, and the file sits in the folder of the user
 * settings file. At start, at most 200 distinct case-folded names are published, while the
 * in-memory list keeps every line.
 */
#include "routing/ProxyAppList.h"

#include <gtest/gtest.h>

#include "core/FileIo.h"
#include "core/TextCodec.h"
#include "routing/SharedBlock.h"
#include "tests/support/ScopedShmName.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

using Lines = std::vector<std::string>;

TEST(ProxyAppList, ReadsTheEncodingsAndLineEndsUsersHave) {
  test::TempDir dir;
  const auto file = dir / "ProxyAppList.cfg";
  const std::string gbk = *ConvertFromUtf8("游戏.exe\r\nGame.exe\r\n", "GBK");
  const std::string utf16 = std::string("\xFF\xFE", 2) + *ConvertFromUtf8("游戏.exe\r\nGame.exe\r\n", "UTF-16LE");
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"UTF-8", "游戏.exe\r\nGame.exe\r\n", {"游戏.exe", "Game.exe"}},
      {"GBK", gbk, {"游戏.exe", "Game.exe"}},
      {"UTF-16LE with BOM", utf16, {"游戏.exe", "Game.exe"}},
      {"LF, no final break", "a.exe\nb.exe", {"a.exe", "b.exe"}},
      {"CR only", "a.exe\rb.exe\r", {"a.exe", "b.exe"}},
      {"blank line kept", "a.exe\r\n\r\n b.exe \r\n", {"a.exe", "", " b.exe "}},
      {"empty file", "", {}},
  };
  // Every case overwrites the same file, so each load sees only that case's bytes.
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(file, c.bytes));
    // Blank lines and surrounding spaces are kept as typed. A final line break adds no empty line,
    // and an empty file gives no lines.
    EXPECT_EQ(LoadProcessList(file), c.lines) << c.what;
  }
  // A missing file reads as an empty list, not as an error.
  EXPECT_EQ(LoadProcessList(dir / "missing.cfg"), Lines{});
}

TEST(ProxyAppList, SavedAsUtf8WithCrLf) {
  test::TempDir dir;
  const auto file = dir / "ProxyAppList.cfg";
  const Lines names{"Game.EXE", "游戏.exe", ""};
  ASSERT_TRUE(SaveProcessList(file, names));
  EXPECT_EQ(ReadFileBytes(file), "Game.EXE\r\n游戏.exe\r\n\r\n");
  EXPECT_EQ(LoadProcessList(file), names);
  // Saving into a folder that does not exist fails and returns false.
  EXPECT_FALSE(SaveProcessList(dir / "no-such-folder" / "ProxyAppList.cfg", names));
}

TEST(ProxyAppList, LivesBesideTheUserSettings) {
  TAppState state;
  // With no settings path set, the list has no path either.
  EXPECT_EQ(ProcessListPath(state), std::filesystem::path());
  state.UserInfoPath = "/run/user/0/tarvo/uif.dat";
  EXPECT_EQ(ProcessListPath(state), std::filesystem::path("/run/user/0/tarvo/ProxyAppList.cfg"));
}

TEST(ProxyAppList, StartPublishesTheFirst200DistinctNames) {
  test::TempDir dir;
  test::ScopedShmName name;
  TAppState state;
  state.UserInfoPath = (dir / "uif.dat").string();
  Lines lines{"p0.exe", "P0.EXE"};  // a case-folded repeat does not use up a place
  // The list holds 250 lines: p0.exe, P0.EXE and p1 to p248. Slot 0 takes p0.exe, P0.EXE is
  // skipped, and slots 1 to 199 take p1 to p199, so slot 199 is p199.exe.
  for (int i = 1; i < 249; ++i) lines.push_back("p" + std::to_string(i) + ".exe");
  ASSERT_TRUE(SaveProcessList(ProcessListPath(state), lines));

  InitSharedBlock(state, name.str());
  ASSERT_TRUE(state.SharedBlock);
  LoadAndPublishProcessList(state);
  EXPECT_EQ(state.ProcessList, lines);  // the list keeps every line as typed
  EXPECT_EQ(state.SharedBlock->NameCount(), 200);
  EXPECT_EQ(state.SharedBlock->Slot(199), "p199.exe");
}

}  // namespace
}  // namespace tarvo
