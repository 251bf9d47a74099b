#pragma once
// The form editor's property editors behind the inspector's "..." button:
// colours with the form's custom colours, the form's fonts, display texts of
// value lists, texts and pictures. Each asks the form being designed through
// ILmxPropertyEditorHost, shows its dialog through DialogService and returns
// whether OK was chosen (LoadPicture: whether a file was chosen).

#include <vector>

#include <QString>

#include "controls/core/LmxMaskControl.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiColor.h"

class QWidget;
namespace controls {
class TLmxImage;
}
namespace shell::dialogs {
class TLmxStringEditorDialog;
}

namespace designers {

class TLmxColorDialog;

// What the property editors need of the form being designed.
class ILmxPropertyEditorHost {
public:
  virtual ~ILmxPropertyEditorHost() = default;
  // The form model: its formats and its custom colours.
  virtual nvx::forms::TLmxMask& FormModel() = 0;
  // Every mask control of the designed window.
  virtual std::vector<controls::ILmxMaskControl*> WindowControls() = 0;
  virtual void SetModified(bool Modified) = 0;
  // The window dialogs and messages are shown over.
  virtual QWidget* DialogParent() = 0;
};

// Colour of the inspected controls: "Color" or "ColorFocused". The dialog
// starts with the first control's colour and the form's custom colours; on
// OK every control gets the colour and the custom colours go back into the
// form model; the form is modified.
bool EditColor(ILmxPropertyEditorHost& Host, TLmxColorDialog& Dialog,
               const std::vector<controls::ILmxMaskControl*>& Inspected, const QString& PropertyName);
// The designed window's own colour, likewise.
bool EditWindowColor(ILmxPropertyEditorHost& Host, TLmxColorDialog& Dialog, platform::ui::TColor& WindowColor);

// For each old format index, its index after the dialog: kept formats their
// new place, deleted ones 0 (the first format).
std::vector<int> FormatRenumbering(const std::vector<TLmxFontListEntry>& Entries, int OldCount);
// The form's formats: on OK the form takes the dialog's list (deleted formats
// removed, new ones appended, changed fonts kept); the inspected controls
// get the selected format; every other control keeps its format under its
// new number (one whose format was deleted gets the first); every control
// gets its format's font.
bool EditFont(ILmxPropertyEditorHost& Host, TLmxFontListDialog& Dialog,
              const std::vector<controls::ILmxMaskControl*>& Inspected);

// Display texts of a combo box's value list, or of a radio group's items
// (value and caption): lines "value=text" edited in a TLmxEnumAliasDialog.
bool EditEnumAliases(ILmxPropertyEditorHost& Host, controls::ILmxMaskControl& Control);

// A text in the text dialog; on OK Text takes the edited text and the form is modified.
bool EditText(ILmxPropertyEditorHost& Host, shell::dialogs::TLmxStringEditorDialog& Dialog, QString& Text);

// The open-picture filter of LoadPicture, in the open dialog's form.
inline constexpr const char* kLoadPictureFilter = "All (*.gif *.bmp *.wmf)";
// A picture file into Image: the file chosen, then the picture option
// ("Einbetten" or linked); on OK the picture is loaded, embedded or linked
// by its file name, and the form is modified. A file that cannot be decoded
// shows the message ("Fehler") and the image keeps its previous picture.
// True once a file was chosen.
bool LoadPicture(ILmxPropertyEditorHost& Host, controls::TLmxImage& Image);

} // namespace designers
