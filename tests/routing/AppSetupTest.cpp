/*
 * Drives the program-acceleration editor against an app state that holds a shared block. Accepting
 * a list saves it to the process-list file and republishes it into the block, while closing
 * without OK changes nothing. Before each test, SetUp opens a block under a unique name and
 * publishes two names, so every test starts with a count of 2. Publishing lower-cases the names
 * and keeps a case-folded repeat only once.
 */
#include "routing/AppSetup.h"

#include <gtest/gtest.h>

#include "core/FileIo.h"
#include "routing/ProxyAppList.h"
#include "routing/SharedBlock.h"
#include "tests/support/ScopedShmName.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

using Lines = std::vector<std::string>;

// A started client in program acceleration: settings folder, block, a list of two
// published names.
class AppSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.UserInfoPath = (dir / "uif.dat").string();
    state.JsMode = "程序加速";
    InitSharedBlock(state, name.str());
    ASSERT_TRUE(state.SharedBlock);
    state.ProcessList = {"Old.exe", "other.exe"};
    // This puts "old.exe" into slot 0, which the empty-list test expects to survive.
    PublishProcessList(state);
  }

  test::TempDir dir;
  test::ScopedShmName name;
  TAppState state;
  // The editor is built from state, so state must be declared before it.
  TFrmAppSetup editor{state};
};

TEST_F(AppSetupTest, AcceptedListIsSavedAndRepublished) {
  EXPECT_EQ(editor.Caption, "程序加速设置");
  // The click opens the editor only when JsMode is 程序加速. The memo is filled from
  // state.ProcessList, joined with CR LF.
  ASSERT_TRUE(JsmodeSetupClick(state, editor));
  EXPECT_TRUE(editor.Showing);
  EXPECT_EQ(editor.M_ProsList.Text, "Old.exe\r\nother.exe");

  editor.M_ProsList.Text = "Game.EXE\r\nvoice.exe\r\ngame.exe";
  editor.Bt_okClick();
  EXPECT_FALSE(editor.Showing);
  EXPECT_EQ(state.ProcessList, (Lines{"Game.EXE", "voice.exe", "game.exe"}));
  // Each line, the last one included, is followed by CR LF.
  EXPECT_EQ(ReadFileBytes(ProcessListPath(state)), "Game.EXE\r\nvoice.exe\r\ngame.exe\r\n");
  // "Game.EXE" and "game.exe" fold to one name, so three lines publish two lower-cased names.
  ASSERT_EQ(state.SharedBlock->NameCount(), 2);
  EXPECT_EQ(state.SharedBlock->Slot(0), "game.exe");
  EXPECT_EQ(state.SharedBlock->Slot(1), "voice.exe");
}

TEST_F(AppSetupTest, EmptyListClearsTheCountButNotTheSlots) {
  editor.FormShow();
  editor.M_ProsList.Text = "";
  editor.Bt_okClick();
  EXPECT_EQ(state.ProcessList, Lines{});
  EXPECT_EQ(ReadFileBytes(ProcessListPath(state)), "");
  EXPECT_EQ(state.SharedBlock->NameCount(), 0);
  // Only the count is reset, and slot 0 still holds SetUp's name, so a reader must go by the
  // count.
  EXPECT_EQ(state.SharedBlock->Slot(0), "old.exe");
}

TEST_F(AppSetupTest, ClosingWithoutOkKeepsEverything) {
  editor.FormShow();
  editor.M_ProsList.Text = "changed.exe";
  editor.Close();
  EXPECT_FALSE(editor.Showing);
  EXPECT_EQ(state.ProcessList, (Lines{"Old.exe", "other.exe"}));
  EXPECT_EQ(state.SharedBlock->NameCount(), 2);
  // Nothing was accepted, so the list file was never written.
  EXPECT_FALSE(ReadFileBytes(ProcessListPath(state)));
  editor.FormShow();
  // Reopening refills the memo from state, dropping the unsaved edit.
  EXPECT_EQ(editor.M_ProsList.Text, "Old.exe\r\nother.exe");
}

TEST_F(AppSetupTest, WithoutBlockTheListIsStillSaved) {
  state.SharedBlock.reset();
  editor.FormShow();
  editor.M_ProsList.Text = "a.exe";
  editor.Bt_okClick();
  EXPECT_EQ(ReadFileBytes(ProcessListPath(state)), "a.exe\r\n");
}

TEST_F(AppSetupTest, OnlyProgramAccelerationOpensTheEditor) {
  // 自定义加速 has a setup button, but it still does not open this editor.
  for (const char* mode : {"自定义加速", "全部加速", ""}) {
    state.JsMode = mode;
    EXPECT_FALSE(JsmodeSetupClick(state, editor)) << mode;
    EXPECT_FALSE(editor.Showing) << mode;
  }
}

}  // namespace
}  // namespace tarvo
