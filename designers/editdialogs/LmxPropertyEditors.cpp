/*
 * Carries values between the designed form and the dialogs that edit them. Each editor fills its
 * dialog from the model or the controls, runs it, and writes back only after it was accepted;
 * SetModified(true) is called on those paths alone. The two colour editors share RunColorDialog,
 * and EditFont relies on FormatRenumbering to keep the controls' font numbers in step with the
 * rebuilt format list. LoadPicture goes further and restores the image's earlier settings when
 * loading fails.
 */
#include "designers/editdialogs/LmxPropertyEditors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QFileInfo>

#include "controls/entry/LmxControlsComboBox.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/picture/LmxControlsImage.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxEnumAliasDialog.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"

namespace designers {

using controls::ILmxMaskControl;
using platform::ui::TColor;

namespace {

// Runs the colour dialog from Start with the form's custom colours; on OK
// the custom colours go back into the form. The chosen colour, or nothing.
std::optional<TColor> RunColorDialog(ILmxPropertyEditorHost& Host, TLmxColorDialog& Dialog, TColor Start) {
  nvx::forms::TLmxMask& form = Host.FormModel();
  TCustomColors custom{};
  // The form must not hold more than the sixteen colours that custom has room for; with fewer, the
  // rest stay 0.
  std::copy(form.CustomColors.begin(), form.CustomColors.end(), custom.begin());
  Dialog.SetColor(Start);
  Dialog.SetCustomColors(CustomColorLines(custom));
  // Leaving here on cancel also drops custom colours picked inside the dialog, because the form
  // has not been written yet.
  if (Dialog.Execute() != 1) return std::nullopt;
  const TCustomColors chosen = CustomColorsFromLines(Dialog.CustomColors());
  for (int i = 0; i < kCustomColorCount; ++i) form.SetCustomColor(i, chosen[static_cast<size_t>(i)]);
  return Dialog.Color();
}

// The comparison is exact and case-sensitive; any other property name is handled as the plain
// colour.
bool IsColorFocused(const QString& PropertyName) { return PropertyName == QLatin1String("ColorFocused"); }

QStringList AnsiLines(const std::vector<std::string>& Lines) {
  QStringList list;
  for (const std::string& line : Lines) list << platform::ui::AnsiToQString(line);
  return list;
}

std::vector<std::string> AnsiVector(const QStringList& Lines) {
  std::vector<std::string> lines;
  for (const QString& line : Lines) lines.push_back(platform::ui::QStringToAnsi(line));
  return lines;
}

// The picture class of a file's first bytes, else of its extension.
nvx::forms::TLmxPictureClass PictureClassOfFile(const std::vector<uint8_t>& Bytes, const QString& FileName) {
  using nvx::forms::TLmxPictureClass;
  // The content outranks the name: a file called "x.bmp" that starts with FF D8 is classed as a
  // Jpeg. The size tests come first so that short or empty files are not read past their end.
  if (Bytes.size() >= 2 && Bytes[0] == 'B' && Bytes[1] == 'M') return TLmxPictureClass::Bitmap;
  if (Bytes.size() >= 4 && Bytes[0] == 'G' && Bytes[1] == 'I' && Bytes[2] == 'F' && Bytes[3] == '8')
    return TLmxPictureClass::Gif;
  if (Bytes.size() >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xD8) return TLmxPictureClass::Jpeg;
  const TLmxPictureClass byName = nvx::forms::PictureClassOfExtension(QFileInfo(FileName).suffix().toStdString());
  // A file known neither by its first bytes nor by its extension is classed as a Metafile.
  return byName != TLmxPictureClass::None ? byName : TLmxPictureClass::Metafile;
}

bool ReadPictureFile(const std::string& FileName, std::vector<uint8_t>& Bytes) {
  // The error_code overload reports a missing file without throwing. The size is tested before
  // reading, so a file above the limit is not brought into memory.
  std::error_code error;
  const auto size = std::filesystem::file_size(FileName, error);
  if (error || size > nvx::forms::kMaxEmbeddedPicture) return false;
  std::ifstream file(FileName, std::ios::binary);
  Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A file that failed to open has its fail bit set but not its end bit, which makes this false.
  // An empty file that opens gives true and no bytes.
  return file.good() || file.eof();
}

// The image's element with the picture Path embedded (Bytes) or linked.
std::unique_ptr<nvx::forms::TLmxMaskElement> PictureElement(controls::TLmxImage& Image, const std::string& Path,
                                                           std::vector<uint8_t> Bytes, bool Embed) {
  // The new element starts from the image's present settings, so that only the picture fields are
  // replaced below.
  std::unique_ptr<nvx::forms::TLmxMaskElement> element = Image.CreateElement();
  Image.WriteProperties(*element);
  if (auto* logo = dynamic_cast<nvx::forms::TLmxLogoField*>(element.get())) {
    // Embedding and linking exclude each other: an embedded picture has no file name, and a linked
    // one has an empty Picture.
    logo->Embedded = Embed ? 1 : 0;
    logo->FileName = Embed ? std::string() : Path;
    logo->Picture = {};
    // Elements in braces are evaluated from left to right, so the class is determined from Bytes
    // before they are moved away. Keep this order.
    if (Embed) logo->Picture = {PictureClassOfFile(Bytes, QString::fromStdString(Path)), std::move(Bytes)};
  }
  return element;
}

} // namespace

bool EditColor(ILmxPropertyEditorHost& Host, TLmxColorDialog& Dialog, const std::vector<ILmxMaskControl*>& Inspected,
               const QString& PropertyName) {
  if (Inspected.empty()) return false;
  const bool focused = IsColorFocused(PropertyName);
  ILmxMaskControl& first = *Inspected.front();
  // With several controls inspected, the first one supplies the starting colour, and on OK its
  // siblings all take the chosen one whatever they had before.
  const std::optional<TColor> color = RunColorDialog(Host, Dialog, focused ? first.GetColorFocused() : first.GetColor());
  if (!color) return false;
  Host.SetModified(true);
  for (ILmxMaskControl* control : Inspected) {
    if (focused) control->SetColorFocused(*color);
    else control->SetColor(*color);
  }
  return true;
}

bool EditWindowColor(ILmxPropertyEditorHost& Host, TLmxColorDialog& Dialog, TColor& WindowColor) {
  const std::optional<TColor> color = RunColorDialog(Host, Dialog, WindowColor);
  if (!color) return false;
  WindowColor = *color;
  Host.SetModified(true);
  return true;
}

// Starts with 0 for every old index, then enters the new position of each entry that came from the
// form. With three old formats and entries of origin 0, 2 and -1 the result is {0, 0, 1}: format 1
// was deleted and falls to 0, format 2 moves to 1, and the new entry has no old index to map.
std::vector<int> FormatRenumbering(const std::vector<TLmxFontListEntry>& Entries, int OldCount) {
  std::vector<int> renumbering(static_cast<size_t>(std::max(OldCount, 0)), 0);
  for (size_t i = 0; i < Entries.size(); ++i) {
    const int origin = Entries[i].Origin;
    if (origin >= 0 && origin < OldCount) renumbering[static_cast<size_t>(origin)] = static_cast<int>(i);
  }
  return renumbering;
}

bool EditFont(ILmxPropertyEditorHost& Host, TLmxFontListDialog& Dialog, const std::vector<ILmxMaskControl*>& Inspected) {
  nvx::forms::TLmxMask& form = Host.FormModel();
  Dialog.SetFormats(form, Inspected.empty() ? 0 : Inspected.front()->GetFontNo());
  if (Dialog.Execute() != 1) return false;
  Host.SetModified(true);

  const std::vector<TLmxFontListEntry>& entries = Dialog.Entries();
  // Has to be computed before Formats is cleared, while FormatCount still gives the old number.
  const std::vector<int> renumbering = FormatRenumbering(entries, form.FormatCount());
  form.Formats.clear();
  for (const TLmxFontListEntry& entry : entries) {
    auto format = std::make_unique<nvx::forms::TLmxFormat>(entry.Format);
    // Number is set to the format's position in the rebuilt list, taken before the format is
    // appended.
    format->Number = static_cast<int16_t>(form.Formats.size());
    form.Formats.push_back(std::move(format));
  }
  const int count = form.FormatCount();
  // SelectedIndex is -1 without a selection and becomes 0 here. The inner max keeps the upper
  // bound from going below the lower one when there are no formats, which std::clamp does not
  // allow.
  const int selected = std::clamp(Dialog.SelectedIndex(), 0, std::max(count - 1, 0));
  for (ILmxMaskControl* control : Host.WindowControls()) {
    const bool inspected = std::find(Inspected.begin(), Inspected.end(), control) != Inspected.end();
    const int old = control->GetFontNo();
    // A font number outside the old list is treated like a deleted format and becomes 0.
    int now = old >= 0 && old < static_cast<int>(renumbering.size()) ? renumbering[static_cast<size_t>(old)] : 0;
    if (inspected) now = selected;
    control->SetFontNo(std::clamp(now, 0, std::max(count - 1, 0)));
    if (count > 0) control->SetFont(FormatUiFont(form.GetFormat(control->GetFontNo())));
  }
  // Inspected controls that WindowControls does not return get their number here; for the others
  // this sets the same number again.
  for (ILmxMaskControl* control : Inspected) control->SetFontNo(selected);
  return true;
}

bool EditEnumAliases(ILmxPropertyEditorHost& Host, ILmxMaskControl& Control) {
  // Only combo boxes and radio groups have texts to edit; for any other widget the result is false
  // and no dialog appears.
  auto* combo = dynamic_cast<controls::TLmxComboBox*>(&Control.Widget());
  auto* radio = dynamic_cast<controls::TLmxRadioGroup*>(&Control.Widget());
  if (combo == nullptr && radio == nullptr) return false;
  QStringList lines;
  if (combo != nullptr) lines = AnsiLines(combo->ValueList());
  else
    for (const controls::TLmxRadioItem& item : radio->Items())
      lines << platform::ui::AnsiToQString(item.Value) + '=' + platform::ui::AnsiToQString(item.Caption);

  TLmxEnumAliasDialog dialog(Host.DialogParent());
  dialog.SetLines(lines);
  if (dialog.Execute() != 1) return false;
  Host.SetModified(true);
  const QStringList edited = dialog.Lines();
  if (combo != nullptr) {
    combo->SetValueList(AnsiVector(edited));
    return true;
  }
  std::vector<controls::TLmxRadioItem> items = radio->Items();
  // The dialog neither adds nor reorders rows, so line i belongs to item i. Only the caption is
  // replaced; section takes everything after the first "=", so "1=a=b" gives "a=b".
  for (size_t i = 0; i < items.size() && i < static_cast<size_t>(edited.size()); ++i)
    items[i].Caption = platform::ui::QStringToAnsi(edited[static_cast<qsizetype>(i)].section('=', 1));
  radio->SetItems(std::move(items));
  return true;
}

bool EditText(ILmxPropertyEditorHost& Host, shell::dialogs::TLmxStringEditorDialog& Dialog, QString& Text) {
  Dialog.SetText(Text);
  if (platform::ui::DialogService::Exec(Dialog) != QDialog::Accepted) return false;
  Text = Dialog.Text();
  Host.SetModified(true);
  return true;
}

bool LoadPicture(ILmxPropertyEditorHost& Host, controls::TLmxImage& Image) {
  QWidget* parent = Host.DialogParent();
  const std::optional<QString> file = platform::ui::DialogService::OpenFileName(
      parent, QStringLiteral("Bild laden"), QString::fromLatin1(kLoadPictureFilter), 1, QString());
  if (!file || file->isEmpty()) return false;
  shell::dialogs::TLmxPictureOptionDialog options(parent);
  // The result is true although nothing was loaded, because a file had been chosen. A caller
  // cannot read it as a sign that the image changed.
  if (platform::ui::DialogService::Exec(options) != QDialog::Accepted) return true;

  const std::string path = file->toStdString();
  // This snapshot is taken before LoadPicture touches the image, and the catch block puts it back.
  const std::unique_ptr<nvx::forms::TLmxMaskElement> previous = Image.CreateElement();
  Image.WriteProperties(*previous);
  std::vector<uint8_t> bytes;
  try {
    Image.LoadPicture(path);  // decodes the file, or raises with the reason
    // Throwing sends an unreadable file down the same path as one that cannot be decoded: restore,
    // then message. The size limit in ReadPictureFile applies to linked files too, since the bytes
    // are read in both cases.
    if (!ReadPictureFile(path, bytes)) throw controls::ELmxMaskControl("Die Datei kann nicht gelesen werden.");
    Image.ReadProperties(*PictureElement(Image, path, std::move(bytes), options.GetEmbed()));
  } catch (const std::exception& error) {
    Image.ReadProperties(*previous);
    platform::ui::DialogService::Message(parent, platform::ui::TMessageKind::Error,
                                         platform::ui::AnsiToQString(error.what()));
    return true;
  }
  Host.SetModified(true);
  return true;
}

} // namespace designers
