#include "routing/AppSetup.h"

#include "routing/AccelerationModes.h"
#include "routing/ProxyAppList.h"
#include "routing/SharedBlock.h"

namespace tarvo {

void TFrmAppSetup::FormShow() {
  std::string text;
  for (std::size_t i = 0; i < state_.ProcessList.size(); ++i) {
    if (i != 0) text += "\r\n";
    text += state_.ProcessList[i];
  }
  M_ProsList.Text = std::move(text);
  Showing = true;
}

void TFrmAppSetup::Bt_okClick() {
  state_.ProcessList = SplitLines(M_ProsList.Text);
  // A failed save leaves the previous file whole; the accepted list still takes
  // effect for this run.
  SaveProcessList(ProcessListPath(state_), state_.ProcessList);
  if (state_.SharedBlock) state_.SharedBlock->SetNameCount(0);
  PublishProcessList(state_);
  Close();
}

bool JsmodeSetupClick(const TAppState& state, TFrmAppSetup& editor) {
  if (state.JsMode != kProgramMode) return false;
  editor.FormShow();
  return true;
}

}  // namespace tarvo
