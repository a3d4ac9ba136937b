#pragma once
// The program-acceleration editor "程序加速设置": the user keeps the list of game
// processes to accelerate in a multi-line edit; "确  定" saves the list and
// republishes it in the shared block.
#include <filesystem>

#include "core/AppState.h"
#include "core/Controls.h"

namespace tarvo {

class TFrmAppSetup {
 public:
  explicit TFrmAppSetup(TAppState& state) : state_(state) {}

  std::string Caption = "程序加速设置";
  TLabel Label1{{"进程名清单："}};
  TMemo M_ProsList;
  TLabel LbHint{{"将需要加速的游戏进程名填上，每个一行，支持多行。"}};
  TButton Bt_ok{{"确  定"}};
  // True while the editor is shown (modally).
  bool Showing = false;

  // Shows the editor with the current list.
  void FormShow();
  // Accepts the edit: the list is saved, the block's names rebuilt from it, the
  // editor closed.
  void Bt_okClick();
  // Closing any other way keeps the old list and the block as they were.
  void Close() { Showing = false; }

 private:
  TAppState& state_;
};

// The main window's "设置" button: only program acceleration has an editor.
// Shows `editor` and returns true when state.JsMode asks for it.
bool JsmodeSetupClick(const TAppState& state, TFrmAppSetup& editor);

}  // namespace tarvo
