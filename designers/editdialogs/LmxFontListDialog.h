#pragma once
// TLmxFontListDialog ("Schriftartenbezeichner"): the form's formats (named
// fonts) on working copies. Formats may be added ("Neu", named through the
// input box), deleted ("Löschen"; the last one stays) and given another font
// ("Schriftart..."); a format keeps where it came from, so that the editor
// can tell kept, deleted and new formats apart after OK ("Abbruch" cancels).

#include <vector>

#include <QDialog>

#include "forms/model/LmxMask.h"
#include "platform/ui/UiFontSpec.h"

class QListWidget;
class QPushButton;

namespace designers {

struct TLmxFontListEntry {
  int Origin = -1;  // the format's index in the form; -1: new
  nvx::forms::TLmxFormat Format;
};

class TLmxFontListDialog : public QDialog {
public:
  explicit TLmxFontListDialog(QWidget* Parent = nullptr);

  // Lists copies of Form's formats and selects format Selected (the first
  // when out of range).
  void SetFormats(const nvx::forms::TLmxMask& Form, int Selected);
  const std::vector<TLmxFontListEntry>& Entries() const noexcept { return entries_; }
  int SelectedIndex() const;
  void Select(int Index);

  // A new format named Name, with the selected format's font, appended and selected.
  void AddFormat(const std::string& Name);
  // Deletes the selected format unless it is the only one; false when nothing was deleted.
  bool DeleteSelected();
  // The selected format's font through the platform's font dialog; false when cancelled.
  bool ChangeFont();

  // Shown modally through DialogService: 1 for OK, else 0.
  int Execute();

  QListWidget* FormatList = nullptr;
  QPushButton* NewButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* FontButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  void FillList();
  void AskNewFormat();

  std::vector<TLmxFontListEntry> entries_;
};

// The platform font of a format (face, points, styles, colour).
platform::ui::TUiFontSpec FormatUiFont(const nvx::forms::TLmxFormat& Format);

} // namespace designers
