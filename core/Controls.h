#pragma once
// Window controls as plain values. A window's logic class owns these and its
// handlers change them; the Qt layer mirrors them onto real widgets, and tests
// read them the way a person reads the screen.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextCodec.h"

namespace tarvo {

struct TControl {
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
};

struct TButton : TControl {};
struct TLabel : TControl {};
struct TGroupBox : TControl {};

struct TCheckBox : TControl {
  bool Checked = false;
};

struct TRadioButton : TControl {
  bool Checked = false;
};

struct TEdit : TControl {
  std::string Text;
};

// A multi-line edit; Text holds the lines joined by "\r\n".
struct TMemo : TControl {
  std::string Text;
};

struct TComboBox : TControl {
  std::vector<std::string> Items;
  int ItemIndex = -1;

  std::string Text() const {
    return ItemIndex >= 0 && ItemIndex < static_cast<int>(Items.size()) ? Items[ItemIndex] : std::string();
  }
  // The drop-down's own exact-match search: whole text, ASCII letter case ignored.
  int IndexOf(std::string_view text) const {
    for (size_t i = 0; i < Items.size(); ++i) {
      if (EqualsIgnoreAsciiCase(Items[i], text)) return static_cast<int>(i);
    }
    return -1;
  }
};

struct TTimer {
  bool Enabled = false;
  int Interval = 1000;  // milliseconds
};

struct TStatusBar : TControl {
  std::string SimpleText;
};

// RGB colour as 0xRRGGBB.
using TColor = std::uint32_t;

}  // namespace tarvo
