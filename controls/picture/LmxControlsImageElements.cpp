// The image control and its form elements: picture fields (2, sub-kind 1)
// and logos (-5), embedded or linked by file name.
#include "controls/picture/LmxControlsImage.h"

#include <filesystem>
#include <strings.h>

#include "controls/core/LmxElementAccess.h"
#include "forms/model/LmxMaskPaths.h"

namespace controls {

namespace mask = nvx::forms;

namespace {

// Sub-kind that WriteProperties stores in a picture field to mark it as an image.
constexpr int16_t kPictureFieldImage = 1;

// The stored show mode: 0 normal, 1 and 2 proportional (low byte).
bool ProportionalShowMode(int16_t ShowMode) { return (ShowMode & 0xFF) != 0; }
// A form read with 1 is written back as 2, which reads the same. Only the low byte counts on
// reading, so 0x0100 is normal.
int16_t StoredShowMode(bool Proportional) { return Proportional ? 2 : 0; }

// Path, or the entry of its folder whose name differs only in case; Path
// itself when there is none.
std::string ExistingPathIgnoringCase(const std::string& Path) {
  namespace fs = std::filesystem;
  // With an error code a missing or unreadable folder does not throw on opening; the loop just
  // finds no entries and Path comes back unchanged.
  std::error_code error;
  if (fs::exists(Path, error)) return Path;
  const fs::path wanted(Path);
  const std::string name = wanted.filename().string();
  for (const fs::directory_entry& entry : fs::directory_iterator(wanted.parent_path(), error)) {
    const std::string candidate = entry.path().filename().string();
    // The sizes must agree first, because strncasecmp compares only name.size() characters and
    // would let "Logo.bmpx" pass for "logo.bmp".
    if (candidate.size() == name.size() && strncasecmp(candidate.c_str(), name.c_str(), name.size()) == 0) {
      return entry.path().string();
    }
  }
  return Path;
}

} // namespace

ILmxMaskControl* TLmxImage::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxImage>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

// The binding alone decides the element type, so clearing the column turns a picture field into a
// logo.
std::unique_ptr<TLmxMaskElement> TLmxImage::CreateElement() {
  if (!GetDataField().empty()) return std::make_unique<mask::TLmxPictureField>();
  return std::make_unique<mask::TLmxLogoField>();
}

std::string TLmxImage::ResolveLogoPath(const std::string& Name) const {
  // An empty name stays empty, which ReadLogo takes as no file to load.
  if (Name.empty()) return Name;
  const std::string resolved = formFolder_.empty() ? Name : nvx::forms::ResolveStoredPath(formFolder_, Name);
  std::string path = resolved;
  // Stored names may use backslashes, which are ordinary characters in POSIX file names:
  // "bilder\logo.bmp" becomes "bilder/logo.bmp" before the search that ignores case.
  for (char& c : path) c = c == '\\' ? '/' : c;
  return ExistingPathIgnoringCase(path);
}

void TLmxImage::ReadPictureField(const mask::TLmxPictureField& Field) {
  enableNewOnly_ = Field.EnableNewOnly != 0;
  enableCondition_ = Field.EnableCondition;
  // For a non-empty column this also drops the old picture and file name and attaches the popup
  // menu.
  SetDataField(Field.ColumnName);
  proportional_ = ProportionalShowMode(Field.ShowMode);
  allowExport_ = Field.AllowExport != 0;
  // These four events keep macros only; any other kind of action is read as empty text. Only the
  // click action below may also be a URL.
  const auto macroText = [](const mask::TLmxMaskAction& Action) {
    return Action.Kind == mask::atMacro ? Action.Text : std::string();
  };
  onChange_ = macroText(Field.OnChange);
  onDblClick_ = macroText(Field.OnDblClick);
  onEnter_ = macroText(Field.OnEnter);
  onExit_ = macroText(Field.OnExit);
  if (Field.Action.Kind == mask::atMacro || Field.Action.Kind == mask::atUrl) {
    actionType_ = Field.Action.Kind == mask::atUrl ? TLmxActionType::atUrl : TLmxActionType::atMacro;
    SetOnClickAction(Field.Action.Text);
  } else {
    // Any other kind clears the click text, and with it the pointing hand cursor, while
    // actionType_ keeps its value.
    SetOnClickAction({});
  }
}

void TLmxImage::ReadLogo(const mask::TLmxLogoField& Logo) {
  embedded_ = Logo.Embedded != 0;
  ClearPicture();
  embeddedPicture_ = {};
  if (embedded_) {
    // Kept apart from picture_, so that WriteProperties can store the original bytes again even
    // when they do not decode.
    embeddedPicture_ = Logo.Picture;
    QString message;
    if (!Logo.Picture.Empty()) {
      // Every class other than bitmap, GIF and JPEG is decoded as a metafile.
      std::unique_ptr<platform::ui::QtGraphic> graphic =
          ::forms::DecodeGraphic(Logo.Picture.Class == mask::TLmxPictureClass::Bitmap  ? ::forms::TGraphicClass::Bitmap
                               : Logo.Picture.Class == mask::TLmxPictureClass::Gif   ? ::forms::TGraphicClass::Gif
                               : Logo.Picture.Class == mask::TLmxPictureClass::Jpeg  ? ::forms::TGraphicClass::Jpeg
                                                                                       : ::forms::TGraphicClass::Metafile,
                               Logo.Picture.Bytes);
      if (graphic != nullptr) picture_ = {std::move(graphic), Logo.Picture.Bytes};
      else loadMessage_ = u"Das eingebettete Bild ist beschädigt"_qs;
    }
  } else {
    // The name is kept as stored, not as resolved, so saving the form does not write a path of
    // this machine into it.
    fileName_ = Logo.FileName;
    const std::string path = ResolveLogoPath(Logo.FileName);
    std::error_code error;
    // A missing file leaves the logo empty without an error; only a file that exists but fails to
    // load throws.
    if (!path.empty() && std::filesystem::exists(path, error)) {
      try {
        LoadPicture(path);
      } catch (const std::exception& Error) {
        char text[600];
        // snprintf cuts an overlong name to fit the buffer; the reason is appended afterwards and
        // stays complete.
        snprintf(text, sizeof text, "Bild %s kann nicht geladen werden.\r\n", Logo.FileName.c_str());
        throw ELmxImage(std::string(text) + Error.what());
      }
    }
  }
  proportional_ = ProportionalShowMode(Logo.ShowMode);
  actionType_ = Logo.Action.Kind == mask::atUrl ? TLmxActionType::atUrl : TLmxActionType::atMacro;
  SetOnClickAction(Logo.Action.Text);
}

void TLmxImage::ReadProperties(const TLmxMaskElement& Element) {
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  // The element's type selects the reader. An element of neither type gets only the common
  // properties, font and colour.
  if (const auto* field = dynamic_cast<const mask::TLmxPictureField*>(&Element)) {
    ReadPictureField(*field);
  } else if (const auto* logo = dynamic_cast<const mask::TLmxLogoField*>(&Element)) {
    ReadLogo(*logo);
  }
  update();
}

// Counterpart of ReadProperties. stretch_ is written to neither element, so the menu's stretch
// setting is not saved with the form.
void TLmxImage::WriteProperties(TLmxMaskElement& Element) {
  WriteCommonElementProperties(Element, *this);
  Element.Color = EncodeElementColor(GetColor(), false);
  Element.FontNo = static_cast<int16_t>(GetFontNo());
  const int32_t clickKind = actionType_ == TLmxActionType::atUrl ? mask::atUrl : mask::atMacro;
  if (auto* field = dynamic_cast<mask::TLmxPictureField*>(&Element)) {
    field->ColumnName = GetDataField();
    field->SubKind = kPictureFieldImage;
    field->EnableNewOnly = enableNewOnly_ ? 1 : 0;
    field->EnableCondition = enableCondition_;
    field->ShowMode = StoredShowMode(proportional_);
    field->AllowExport = allowExport_ ? 1 : 0;
    const auto action = [](const std::string& Text) {
      // An empty text is stored as no action, which macroText reads back as empty.
      return mask::TLmxMaskAction{Text.empty() ? mask::atNone : mask::atMacro, Text};
    };
    field->OnChange = action(onChange_);
    field->OnDblClick = action(onDblClick_);
    field->OnEnter = action(onEnter_);
    field->OnExit = action(onExit_);
    // The click action keeps its macro or URL kind even when its text is empty, so the chosen type
    // survives saving.
    field->Action = {clickKind, onClick_};
  } else if (auto* logo = dynamic_cast<mask::TLmxLogoField*>(&Element)) {
    logo->Embedded = embedded_ ? 1 : 0;
    // A logo is stored either with its bytes or with a file name; the one not in use is written
    // empty.
    logo->Picture = embedded_ ? embeddedPicture_ : mask::TLmxPicture{};
    logo->FileName = embedded_ ? std::string() : fileName_;
    logo->ShowMode = StoredShowMode(proportional_);
    logo->Action = {clickKind, onClick_};
  }
}

} // namespace controls
