#pragma once
// The three definitions a form carries to replace its data window's standard
// menu, tool bar and keyboard shortcuts: TMenuFilter, TToolbarFilter and
// TAccelFilter. Each is either "no filter" (the window keeps its standard
// set) or an explicit list. They are stored at the end of the form stream;
// doc/formats/form-file.md gives their bytes. Texts are code page 1252.
//
// Streams: an int16 count, -1 meaning no filter and nothing after it. Menu
// entries: Command int16, Caption; -2 adds ActionText, -1 a nested menu
// definition. Tool-bar buttons: Command, marker int16 (99: a BMP glyph
// follows, consumed by its bfSize), Text. Shortcuts: Command, Key int16,
// Shift byte, Text. A stream that ends early raises platform::EReadError.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace nvx::forms {

// Commands with a meaning of their own; 1 and above name a standard command.
inline constexpr int16_t kUserActionCommand = -2;  // runs a Norscript action text
inline constexpr int16_t kSubMenuCommand = -1;     // menus only: a nested menu
inline constexpr int16_t kSeparatorCommand = 0;    // menus: a separator; tool bars: no button

class TMenuFilter;

// A menu entry: a separator (Command 0) or a standard command (1 and above;
// an empty Caption means the command's own caption).
class TFilterItem {
public:
  TFilterItem() = default;
  virtual ~TFilterItem() = default;
  TFilterItem(const TFilterItem&) = delete;
  TFilterItem& operator=(const TFilterItem&) = delete;

  virtual std::unique_ptr<TFilterItem> Clone() const;
  // The entry's part after the Command word.
  virtual void ReadFromStream(platform::Stream& Stream, int16_t Version);
  virtual void WriteToStream(platform::Stream& Stream) const;

  std::string Caption;
  int16_t Command = 0;
};

// Command -2: a user item that runs ActionText in the window.
class TAdditionalFilterItem : public TFilterItem {
public:
  std::unique_ptr<TFilterItem> Clone() const override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;

  std::string ActionText;
};

// Command -1: a sub-menu; its SubMenu is an explicit list from creation.
class TSubFilterItem : public TFilterItem {
public:
  TSubFilterItem();
  ~TSubFilterItem() override;
  std::unique_ptr<TFilterItem> Clone() const override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;

  std::unique_ptr<TMenuFilter> SubMenu;
};

// Menus nest; a definition deeper than this, or with more entries in all,
// is refused (EReadError, the depth with a message of its own) instead of
// exhausting stack or memory. No menu a user builds comes near either.
inline constexpr int kMaxMenuDepth = 256;
inline constexpr int kMaxMenuEntries = 10000;

class TMenuFilter {
public:
  TMenuFilter() = default;
  TMenuFilter(const TMenuFilter&) = delete;
  TMenuFilter& operator=(const TMenuFilter&) = delete;

  // Frees all entries and sets NoFilter.
  void Clear();
  void Assign(const TMenuFilter& Source);
  // Clears, then reads; Version is passed on and used by none.
  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;
  // The entry for a Command word: -2 user item, -1 sub-menu, else a plain item.
  static std::unique_ptr<TFilterItem> CreateItem(int16_t Command);

  bool NoFilter = true;
  std::vector<std::unique_ptr<TFilterItem>> Items;

private:
  void ReadNested(platform::Stream& Stream, int16_t Version, int Depth, int& EntriesLeft);
};

// A tool-bar button: -2 a user button running Text, 0 no button, 1 and above
// a standard command. Glyph holds a whole BMP file's bytes (empty: the
// standard command's image).
struct TToolDef {
  int16_t Command = 0;
  std::vector<uint8_t> Glyph;
  std::string Text;
};

inline constexpr int16_t kGlyphMarker = 99;

class TToolbarFilter {
public:
  void Clear();
  void Assign(const TToolbarFilter& Source);
  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;

  bool NoFilter = true;
  std::vector<TToolDef> Buttons;
};

// Windows ACCEL flags of a shortcut's Shift byte; other bits are ignored.
inline constexpr uint8_t FSHIFT = 4;
inline constexpr uint8_t FCONTROL = 8;
inline constexpr uint8_t FALT = 16;

// A shortcut: -2 the user action identified by Text, 1 and above a standard
// command; Key is a Windows virtual-key code (see VirtualKeyTable).
struct TAccelDef {
  int16_t Command = 0;
  int16_t Key = 0;
  uint8_t Shift = 0;
  std::string Text;
};

class TAccelFilter {
public:
  void Clear();
  void Assign(const TAccelFilter& Source);
  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;

  bool NoFilter = true;
  std::vector<TAccelDef> Shortcuts;
};

// The modifier keys of a shortcut, as the window system's key events have them.
struct TShiftState {
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
  bool operator==(const TShiftState&) const = default;
};

TShiftState AccelFlagsToShiftState(uint8_t Flags) noexcept;
uint8_t ShiftStateToAccelFlags(TShiftState State) noexcept;

// The Windows virtual-key codes that shortcut definitions store, by their
// Windows names ("VK_F1", "VK_RETURN"; letters and digits are their ASCII
// codes and have no entry). The controls map them to the window system's keys.
struct TVirtualKey {
  const char* Name;
  uint8_t Code;
};
std::span<const TVirtualKey> VirtualKeyTable() noexcept;
// The code of a name of the table, or -1.
int VirtualKeyCode(std::string_view Name) noexcept;

// Reads a BMP file stored without a length of its own: exactly bfSize bytes
// (the 32-bit size at offset 2 of its 14-byte file header). A header that is
// no bitmap's, a size below the headers or above kMaxStoredBitmap, or a
// stream that ends first raises platform::EReadError.
inline constexpr uint32_t kMaxStoredBitmap = 64u << 20;
std::vector<uint8_t> ReadStoredBitmap(platform::Stream& Stream);

} // namespace nvx::forms
