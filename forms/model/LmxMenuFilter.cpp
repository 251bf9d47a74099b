/*
 * Copies, reads and writes the three lists with which a form replaces its window's menu, tool bar
 * and shortcuts. The menu is recursive: ReadNested takes a command word, has CreateItem choose the
 * entry class for it, and lets the entry read its own remainder, while writing goes the same way
 * through virtual calls. The tool bar and the shortcuts are flat lists read field by field. Each
 * reader must take the fields in exactly the order its writer puts them, because the records carry
 * no tags or lengths to recover by. NoFilter separates a standard set from an explicit list that
 * happens to be empty.
 */
#include "forms/model/LmxMenuFilter.h"

#include <algorithm>
#include <array>

#include "forms/model/LmxMaskIO.h"
#include "platform/Exception.h"

namespace nvx::forms {

using namespace io;

// ---- menu entries

std::unique_ptr<TFilterItem> TFilterItem::Clone() const {
  auto copy = std::make_unique<TFilterItem>();
  copy->Caption = Caption;
  copy->Command = Command;
  return copy;
}

void TFilterItem::ReadFromStream(platform::Stream& Stream, int16_t) { Caption = ReadStr(Stream); }

void TFilterItem::WriteToStream(platform::Stream& Stream) const { WriteStr(Stream, Caption); }

std::unique_ptr<TFilterItem> TAdditionalFilterItem::Clone() const {
  auto copy = std::make_unique<TAdditionalFilterItem>();
  copy->Caption = Caption;
  copy->Command = Command;
  copy->ActionText = ActionText;
  return copy;
}

void TAdditionalFilterItem::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TFilterItem::ReadFromStream(Stream, Version);
  ActionText = ReadStr(Stream);
}

void TAdditionalFilterItem::WriteToStream(platform::Stream& Stream) const {
  TFilterItem::WriteToStream(Stream);
  WriteStr(Stream, ActionText);
}

// The sub-menu exists from construction, so Clone and ReadNested can use it without a null test.
// NoFilter is turned off so that a new, still empty sub-menu is written as count 0 and not as -1.
TSubFilterItem::TSubFilterItem() : SubMenu(std::make_unique<TMenuFilter>()) {
  Command = kSubMenuCommand;
  SubMenu->NoFilter = false;
}

// Defined here because unique_ptr can delete only a complete type, and TMenuFilter is merely
// declared where the header defines this class.
TSubFilterItem::~TSubFilterItem() = default;

std::unique_ptr<TFilterItem> TSubFilterItem::Clone() const {
  auto copy = std::make_unique<TSubFilterItem>();
  copy->Caption = Caption;
  copy->Command = Command;
  // Assign clones each entry in turn, so sub-menus at all depths are copied and the two trees
  // share nothing.
  copy->SubMenu->Assign(*SubMenu);
  return copy;
}

void TSubFilterItem::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TFilterItem::ReadFromStream(Stream, Version);
  SubMenu->ReadFromStream(Stream, Version);
}

void TSubFilterItem::WriteToStream(platform::Stream& Stream) const {
  TFilterItem::WriteToStream(Stream);
  SubMenu->WriteToStream(Stream);
}

// ---- menu definition

void TMenuFilter::Clear() {
  Items.clear();
  NoFilter = true;
}

void TMenuFilter::Assign(const TMenuFilter& Source) {
  // Clear would destroy the entries of Source before they are cloned if both were the same menu.
  if (&Source == this) return;
  Clear();
  // Must follow Clear, which sets NoFilter to true.
  NoFilter = Source.NoFilter;
  for (const auto& item : Source.Items) Items.push_back(item->Clone());
}

std::unique_ptr<TFilterItem> TMenuFilter::CreateItem(int16_t Command) {
  std::unique_ptr<TFilterItem> item;
  if (Command == kUserActionCommand)
    item = std::make_unique<TAdditionalFilterItem>();
  else if (Command == kSubMenuCommand)
    item = std::make_unique<TSubFilterItem>();
  else
    item = std::make_unique<TFilterItem>();
  // A plain item starts with Command 0, so the real command has to be put in here. Unlisted
  // negative values such as -5 also become plain items and keep their number.
  item->Command = Command;
  return item;
}

void TMenuFilter::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  int entriesLeft = kMaxMenuEntries;
  ReadNested(Stream, Version, 0, entriesLeft);
}

// EntriesLeft is passed by reference so that all levels draw on one budget: a menu of 3 entries,
// one of them a sub-menu of 5, uses 8. Depth 256 is still read and 257 throws. If reading fails
// midway, the entries already finished stay in Items.
void TMenuFilter::ReadNested(platform::Stream& Stream, int16_t Version, int Depth, int& EntriesLeft) {
  if (Depth > kMaxMenuDepth)
    throw platform::EReadError("Das Menü ist tiefer als " + std::to_string(kMaxMenuDepth) +
                               " Ebenen verschachtelt.");
  Clear();
  const int16_t count = ReadI16(Stream);
  // Clear has already set NoFilter, so nothing more is needed. A count of 0 goes on and leaves an
  // explicit, empty list.
  if (count == -1) return;
  NoFilter = false;
  for (int16_t i = 0; i < count; ++i) {
    // Counted before the entry is read: the 10000th entry brings the budget to 0 and passes, the
    // next one brings it to -1 and throws.
    if (--EntriesLeft < 0) throw platform::EReadError();
    const int16_t command = ReadI16(Stream);
    auto item = CreateItem(command);
    // Sub-menus do not go through their own ReadFromStream, since that would start again at depth
    // 0 with a full budget and the limits would no longer hold for the whole tree.
    if (auto* sub = dynamic_cast<TSubFilterItem*>(item.get())) {
      sub->Caption = ReadStr(Stream);
      sub->SubMenu->ReadNested(Stream, Version, Depth + 1, EntriesLeft);
    } else {
      item->ReadFromStream(Stream, Version);
    }
    item->Command = command;
    Items.push_back(std::move(item));
  }
}

void TMenuFilter::WriteToStream(platform::Stream& Stream) const {
  // NoFilter wins over Items: entries still in the list are not written.
  if (NoFilter) {
    WriteI16(Stream, -1);
    return;
  }
  WriteI16(Stream, static_cast<int16_t>(Items.size()));
  for (const auto& item : Items) {
    WriteI16(Stream, item->Command);
    item->WriteToStream(Stream);
  }
}

// ---- tool bar

void TToolbarFilter::Clear() {
  Buttons.clear();
  NoFilter = true;
}

void TToolbarFilter::Assign(const TToolbarFilter& Source) {
  NoFilter = Source.NoFilter;
  Buttons = Source.Buttons;
}

void TToolbarFilter::ReadFromStream(platform::Stream& Stream, int16_t) {
  Clear();
  const int16_t count = ReadI16(Stream);
  if (count == -1) return;
  NoFilter = false;
  for (int16_t i = 0; i < count; ++i) {
    TToolDef button;
    button.Command = ReadI16(Stream);
    // Any marker other than 99 means that no glyph bytes follow and the text comes next.
    if (ReadI16(Stream) == kGlyphMarker) button.Glyph = ReadStoredBitmap(Stream);
    button.Text = ReadStr(Stream);
    Buttons.push_back(std::move(button));
  }
}

void TToolbarFilter::WriteToStream(platform::Stream& Stream) const {
  if (NoFilter) {
    WriteI16(Stream, -1);
    return;
  }
  WriteI16(Stream, static_cast<int16_t>(Buttons.size()));
  for (const auto& button : Buttons) {
    WriteI16(Stream, button.Command);
    WriteI16(Stream, button.Glyph.empty() ? int16_t{0} : kGlyphMarker);
    // The glyph is written without a length. ReadStoredBitmap finds its end from the size in the
    // BMP header, so Glyph must be exactly that long, or the text behind it is read from the wrong
    // place.
    if (!button.Glyph.empty()) Stream.WriteBuffer(button.Glyph.data(), static_cast<int32_t>(button.Glyph.size()));
    WriteStr(Stream, button.Text);
  }
}

// ---- shortcuts

void TAccelFilter::Clear() {
  Shortcuts.clear();
  NoFilter = true;
}

void TAccelFilter::Assign(const TAccelFilter& Source) {
  NoFilter = Source.NoFilter;
  Shortcuts = Source.Shortcuts;
}

void TAccelFilter::ReadFromStream(platform::Stream& Stream, int16_t) {
  Clear();
  const int16_t count = ReadI16(Stream);
  if (count == -1) return;
  NoFilter = false;
  for (int16_t i = 0; i < count; ++i) {
    TAccelDef shortcut;
    shortcut.Command = ReadI16(Stream);
    shortcut.Key = ReadI16(Stream);
    shortcut.Shift = ReadU8(Stream);
    shortcut.Text = ReadStr(Stream);
    Shortcuts.push_back(std::move(shortcut));
  }
}

void TAccelFilter::WriteToStream(platform::Stream& Stream) const {
  if (NoFilter) {
    WriteI16(Stream, -1);
    return;
  }
  WriteI16(Stream, static_cast<int16_t>(Shortcuts.size()));
  for (const auto& shortcut : Shortcuts) {
    WriteI16(Stream, shortcut.Command);
    WriteI16(Stream, shortcut.Key);
    WriteU8(Stream, shortcut.Shift);
    WriteStr(Stream, shortcut.Text);
  }
}

TShiftState AccelFlagsToShiftState(uint8_t Flags) noexcept {
  // Flags 12 (8 + 4) give Shift and Ctrl without Alt.
  return {(Flags & FSHIFT) != 0, (Flags & FCONTROL) != 0, (Flags & FALT) != 0};
}

// Inverse of AccelFlagsToShiftState for the three known bits; others are lost on a round trip, so
// 13 comes back as 12.
uint8_t ShiftStateToAccelFlags(TShiftState State) noexcept {
  return static_cast<uint8_t>((State.Shift ? FSHIFT : 0) | (State.Ctrl ? FCONTROL : 0) | (State.Alt ? FALT : 0));
}

// ---- stored bitmaps

std::vector<uint8_t> ReadStoredBitmap(platform::Stream& Stream) {
  constexpr uint32_t kHeadersSize = 14 + 12;  // file header and the smallest info header
  uint8_t header[14];
  Stream.ReadBuffer(header, sizeof header);
  // The size is little-endian: bytes 36 00 03 00 (hex) give 0x00030036, or 196662. The top byte is
  // widened to unsigned first, so that its high bit is not shifted into the sign of an int.
  const uint32_t size = header[2] | (header[3] << 8) | (header[4] << 16) | (static_cast<uint32_t>(header[5]) << 24);
  // The lower bound also keeps size minus 14 from wrapping below and guarantees room for the
  // header copy.
  if (header[0] != 'B' || header[1] != 'M' || size < kHeadersSize || size > kMaxStoredBitmap)
    throw platform::EReadError();
  // Compared before the buffer is allocated, so a short stream whose header claims a large size
  // costs no memory.
  const int64_t left = Stream.GetSize() - Stream.Position();
  if (left < static_cast<int64_t>(size - sizeof header)) throw platform::EReadError();
  std::vector<uint8_t> bytes(size);
  std::copy(std::begin(header), std::end(header), bytes.begin());
  Stream.ReadBuffer(bytes.data() + sizeof header, static_cast<int32_t>(size - sizeof header));
  return bytes;
}

} // namespace nvx::forms
