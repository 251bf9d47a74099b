/*
 * Lets the user add, delete and restyle formats on copies held in entries_. Row i of the list
 * widget stands for entries_[i], and the methods find their entry through the current row.
 * Whatever adds or removes an entry therefore calls FillList and then Select, since refilling the
 * list loses the current row. The form given to SetFormats is only read; the caller takes over
 * Entries once Execute has returned 1.
 */
#include "designers/editdialogs/LmxFontListDialog.h"

#include <cstdlib>

#include <QFontDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::forms::TLmxFormat;

platform::ui::TUiFontSpec FormatUiFont(const TLmxFormat& Format) {
  const nvx::forms::TLmxFontSpec spec = Format.CreateFont();
  platform::ui::TUiFontSpec font;
  font.Name = spec.FaceName;
  // The sign of the point size is dropped: -12 and 12 both give 12.
  font.Size = std::abs(spec.PointSize);
  font.Style = static_cast<uint8_t>((spec.Bold ? platform::ui::kFontBold : 0) | (spec.Italic ? platform::ui::kFontItalic : 0) |
                                    (spec.Underline ? platform::ui::kFontUnderline : 0) |
                                    (spec.StrikeOut ? platform::ui::kFontStrikeOut : 0));
  font.Color = spec.Color;
  return font;
}

TLmxFontListDialog::TLmxFontListDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Schriftartenbezeichner"));
  FormatList = new QListWidget(this);
  NewButton = new QPushButton(QStringLiteral("&Neu..."), this);
  DeleteButton = new QPushButton(QStringLiteral("&Löschen"), this);
  FontButton = new QPushButton(QStringLiteral("&Schriftart..."), this);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbruch"), this);

  auto* side = new QVBoxLayout;
  side->addWidget(NewButton);
  side->addWidget(DeleteButton);
  side->addWidget(FontButton);
  side->addStretch();
  side->addWidget(OKButton);
  side->addWidget(CancelButton);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FormatList, 1);
  layout->addLayout(side);

  connect(NewButton, &QPushButton::clicked, this, [this] { AskNewFormat(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(FontButton, &QPushButton::clicked, this, [this] { ChangeFont(); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TLmxFontListDialog::SetFormats(const nvx::forms::TLmxMask& Form, int Selected) {
  entries_.clear();
  // Each copy remembers its index in the form as Origin, which is what later tells kept formats
  // from new ones. The pointers in Form.Formats must not be null here.
  for (int i = 0; i < Form.FormatCount(); ++i) entries_.push_back({i, *Form.Formats[static_cast<size_t>(i)]});
  FillList();
  Select(Selected >= 0 && Selected < static_cast<int>(entries_.size()) ? Selected : 0);
}

void TLmxFontListDialog::FillList() {
  FormatList->clear();
  for (const TLmxFontListEntry& entry : entries_) FormatList->addItem(platform::ui::AnsiToQString(entry.Format.Name));
}

int TLmxFontListDialog::SelectedIndex() const { return FormatList->currentRow(); }

void TLmxFontListDialog::Select(int Index) { FormatList->setCurrentRow(Index); }

// The selected row is read before FillList clears the list. Only the Format of the selected entry
// is copied, not its Origin, so the new entry keeps -1 and counts as new. With nothing selected it
// starts from a default format. Names longer than kFormatNameLength are cut.
void TLmxFontListDialog::AddFormat(const std::string& Name) {
  TLmxFontListEntry entry;
  const int selected = SelectedIndex();
  if (selected >= 0 && selected < static_cast<int>(entries_.size())) entry.Format = entries_[static_cast<size_t>(selected)].Format;
  entry.Format.Name = Name.substr(0, nvx::forms::kFormatNameLength);
  entries_.push_back(std::move(entry));
  FillList();
  Select(static_cast<int>(entries_.size()) - 1);
}

void TLmxFontListDialog::AskNewFormat() {
  const std::optional<QString> name =
      platform::ui::DialogService::Input(this, QStringLiteral("Schriftart"), QStringLiteral("Name:"), QString());
  // A cancelled input box and a name of nothing but blanks both leave the list as it is.
  if (name && !name->trimmed().isEmpty()) AddFormat(platform::ui::QStringToAnsi(name->trimmed()));
}

bool TLmxFontListDialog::DeleteSelected() {
  const int selected = SelectedIndex();
  if (entries_.size() <= 1 || selected < 0 || selected >= static_cast<int>(entries_.size())) return false;
  entries_.erase(entries_.begin() + selected);
  FillList();
  // The selection stays on the same row, which now holds the following format. If the last row was
  // deleted it moves up: deleting row 2 of three selects min(2, 1) = 1.
  Select(std::min(selected, static_cast<int>(entries_.size()) - 1));
  return true;
}

// Starts the font dialog from the selected working copy and writes the face, size and styles back
// into that copy. The colour is passed to the dialog's font conversion but not written back here.
bool TLmxFontListDialog::ChangeFont() {
  const int selected = SelectedIndex();
  if (selected < 0 || selected >= static_cast<int>(entries_.size())) return false;
  TLmxFormat& format = entries_[static_cast<size_t>(selected)].Format;
  QFontDialog dialog(platform::ui::ToQFont(FormatUiFont(format)), this);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return false;
  const QFont font = dialog.currentFont();
  format.Font.FaceName = platform::ui::QStringToAnsi(font.family()).substr(0, nvx::forms::kFaceNameLength);
  // QFont reports a point size of -1 when the font was set in pixels; 10 points are used then.
  format.SetPointSize(font.pointSize() > 0 ? font.pointSize() : 10);
  // Only two weights are stored: kFontBoldWeight for a font that QFont calls bold, and 400 for all
  // others.
  format.Font.Weight = static_cast<int16_t>(font.bold() ? nvx::forms::kFontBoldWeight : 400);
  format.Font.Italic = font.italic() ? 1 : 0;
  format.Font.Underline = font.underline() ? 1 : 0;
  format.Font.StrikeOut = font.strikeOut() ? 1 : 0;
  return true;
}

int TLmxFontListDialog::Execute() {
  return platform::ui::DialogService::Exec(*this) == QDialog::Accepted ? 1 : 0;
}

} // namespace designers
