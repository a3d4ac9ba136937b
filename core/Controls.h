#pragma once
// Window controls as plain values. A window's logic class owns these and its
// handlers change them; the Qt layer mirrors them onto real widgets, and tests
// read them the way a person reads the screen.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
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

// Click() is what a user's click does: it runs OnClick, whatever the button's
// state (code that "presses" a button relies on that).
struct TButton : TControl {
  std::function<void()> OnClick{};
  void Click() const {
    if (OnClick) OnClick();
  }
};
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

// Attached to the event loop with EventLoop::AddTimer, which runs OnTimer every
// Interval milliseconds while Enabled is set.
struct TTimer {
  bool Enabled = false;
  int Interval = 1000;  // milliseconds
  std::function<void()> OnTimer{};
};

struct TStatusBar : TControl {
  std::string SimpleText;
};

// RGB colour as 0xRRGGBB.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clGreen = 0x008000;

// One row of a report-style list: a caption and ten text sub-items, with the
// colours the window's draw handler last chose for it.
struct TListItem {
  static constexpr int kSubItemCount = 10;
  std::string Caption;
  std::array<std::string, kSubItemCount> SubItems;
  TColor TextColor = clBlack;
  TColor BackColor = clWhite;
  std::uint64_t Id = 0;  // unique within its list and never reused (see TListItemRef)
};

// Names a row without holding a pointer to it. The list gives every row it adds a
// new Id, so a reference taken before the list was cleared or rebuilt no longer
// finds a row, even when a new row now sits at the same index.
struct TListItemRef {
  int Index = -1;
  std::uint64_t Id = 0;
};

struct TListColumn {
  std::string Caption;
  int Width = -1;  // pixels; -1 sizes the column to the space left
};

struct TListView : TControl {
  std::vector<TListColumn> Columns;
  std::string Hint;
  int ItemIndex = -1;  // the selected row, -1 for none (single selection)

  int Count() const { return static_cast<int>(items_.size()); }
  TListItem& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }
  const TListItem& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
  std::span<TListItem> Items() { return items_; }
  std::span<const TListItem> Items() const { return items_; }

  // Appends an empty row with a fresh Id.
  TListItem& Add() {
    TListItem& item = items_.emplace_back();
    item.Id = nextId_++;
    return item;
  }
  void Clear() {
    items_.clear();
    ItemIndex = -1;
  }
  void Reserve(std::size_t rows) { items_.reserve(rows); }

  TListItemRef RefOf(int index) const {
    return index >= 0 && index < Count() ? TListItemRef{index, items_[static_cast<std::size_t>(index)].Id}
                                         : TListItemRef{};
  }
  // The row `ref` was taken from, or nullptr when that row is gone. Rows are only
  // appended or all cleared, never moved, so the index is where it has to be.
  TListItem* Find(const TListItemRef& ref) {
    if (ref.Index < 0 || ref.Index >= Count()) return nullptr;
    TListItem& item = items_[static_cast<std::size_t>(ref.Index)];
    return item.Id == ref.Id ? &item : nullptr;
  }

  // The list's own caption search: whole caption, ASCII letter case ignored,
  // from row `start` to the end and then from row 0 (wrap-around); -1 if none.
  int FindCaption(std::string_view caption, int start = 0) const {
    const int n = Count();
    if (n == 0) return -1;
    if (start < 0 || start >= n) start = 0;
    for (int k = 0; k < n; ++k) {
      const int i = (start + k) % n;
      if (EqualsIgnoreAsciiCase(items_[static_cast<std::size_t>(i)].Caption, caption)) return i;
    }
    return -1;
  }

 private:
  std::vector<TListItem> items_;
  std::uint64_t nextId_ = 1;
};

}  // namespace tarvo
