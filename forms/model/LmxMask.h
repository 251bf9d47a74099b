#pragma once
// The form model: what a data window shows over one table. A form
// (TLmxMask) holds pages of positioned elements, paragraph formats, custom
// colours, designer settings, event action texts, a validity condition and
// its menu, tool-bar and shortcut definitions. The model is plain data with
// stream operations: it draws nothing and needs no display. The controls
// build one control per element; the editors edit the model.
//
// Coordinates are form units of 1/240 inch. Texts are code page 1252 bytes,
// exactly as stored. Colours are Windows colour values (TColor): $00BBGGRR
// direct, $FF0000nn system colour nn, and in an element's Color $FF000000 for
// "no colour of its own".
//
// Streams: forms/model/LmxMaskStream.cpp (form, pages, common element part),
// LmxMaskElements*.cpp (element bodies), LmxMaskUpgrade.cpp (old versions);
// doc/formats/form-file.md has the bytes of every version.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/dataset/NvxDataTypes.h"
#include "forms/model/LmxMenuFilter.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace nvx::forms {

using TColor = uint32_t;
inline constexpr TColor clNoColor = 0xFF000000;  // element: the parent's colour
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;

// Form stream versions: files of 43 to 59 are read, 59 is written.
inline constexpr int16_t kOldestFormVersion = 43;
inline constexpr int16_t kFormVersion = 59;

// The errors of reading and writing forms, with the messages the user sees.
class ELmxMask : public platform::Exception {
public:
  using platform::Exception::Exception;
};

class TLmxMask;
class TLmxMaskPage;

// ---- formats

// A 16-bit LOGFONT as stored (50 bytes). Height is in tenths of a
// millimetre, negative for a character height.
struct TLmxLogFont {
  int16_t Height = -35;
  int16_t Width = 0;
  int16_t Escapement = 0;
  int16_t Orientation = 0;
  int16_t Weight = 0;
  uint8_t Italic = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  uint8_t CharSet = 0;
  uint8_t OutPrecision = 0;
  uint8_t ClipPrecision = 0;
  uint8_t Quality = 0;
  uint8_t PitchAndFamily = 0;
  std::string FaceName;  // at most 31 bytes stored
};

// What a control needs to make a font from a format (no window-system type).
struct TLmxFontSpec {
  std::string FaceName;
  int32_t PointSize = 0;
  TColor Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

inline constexpr int kFormatNameLength = 40;
inline constexpr int kFaceNameLength = 31;
inline constexpr int kFontBoldWeight = 700;

// A paragraph and character format; an element's FontNo indexes the form's list.
class TLmxFormat {
public:
  int32_t GetPointSize() const noexcept;
  // Height = round(Points x 254 / 72); negative points give a character height.
  void SetPointSize(int32_t Points) noexcept;
  // Name, face, size and the styles for lists: "Standard (Arial 10 pt, fett, ...)".
  std::string Description() const;
  TLmxFontSpec CreateFont() const;

  int16_t Number = 0;
  std::string Name = "Standard";  // at most 40 bytes stored
  TLmxLogFont Font;
  TColor Color = 0;
};

// "Standard", "Überschrift 1".."6", "Fließtext", "Liste 1".."4", "Schriftart n" (code page 1252).
std::string ParagraphFormatName(int32_t Index);

// ---- actions

inline constexpr int32_t atNone = 0;
inline constexpr int32_t atMacro = 1;  // a Norscript action text
inline constexpr int32_t atUrl = 2;    // a URL

struct TLmxMaskAction {
  int32_t Kind = atNone;
  std::string Text;

  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;
  bool operator==(const TLmxMaskAction&) const = default;
};

// ---- element base

// Element type codes (the stored int16 ahead of every element body).
enum : int16_t {
  etPageControl = -16,
  etDateTimeAlias = -15,  // factory only: a date/time picker
  etCard = -14,
  etTimer = -13,
  etHTMLCommand = -12,
  etFormattedText = -11,
  etReference = -10,
  etLine = -9,
  etFormat = -8,
  etSubreport = -7,  // creates nothing; readers skip it without a body
  etMacro = -6,
  etLogo = -5,
  etExpression = -4,
  etLabel = -3,
  etFrame = -2,
  etConnection = -1,
  etInput = 1,
  etPicture = 2,
  etYesNo = 3,
  etSelection = 4,
  etRadioAlias = 5,  // factory only: a selection field shown as a radio group
  etLink = 6,
  etDateTime = 7,
  etAutoNo = 8,
  etMemo = 9,
  etRelation = 10,
};

// Anchor bits.
inline constexpr int16_t akRight = 1;
inline constexpr int16_t akBottom = 2;
inline constexpr int16_t akLeft = 8;
inline constexpr int16_t akTop = 16;

// The base of every element: the common part of the stream.
class TLmxMaskElement {
public:
  virtual ~TLmxMaskElement() = default;
  TLmxMaskElement(const TLmxMaskElement&) = delete;
  TLmxMaskElement& operator=(const TLmxMaskElement&) = delete;

  // A new element of the same class with every setting copied.
  std::unique_ptr<TLmxMaskElement> Clone() const;
  // Copies every setting of Source, an element of the same class (owned
  // objects are duplicated). Another class raises platform::EInvalidCast.
  virtual void AssignElement(const TLmxMaskElement& Source);
  // The body after the type code: the common part, then the class's own.
  virtual void ReadFromStream(platform::Stream& Stream, int16_t Version);
  virtual void WriteToStream(platform::Stream& Stream) const;
  // Linked logos only: make the file name absolute / relative to Folder.
  virtual void ResolvePaths(std::string_view Folder);
  virtual void RelativizePaths(std::string_view Folder);
  // Takes every setting in which Now differs from Built: two elements of one
  // class that a control wrote when it was built from this element and now.
  // The settings the user left alone keep the values read, and so do those
  // of this element's class that Built's class lacks. Owned pages and the
  // pages of a sub-form are the caller's.
  virtual void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now);
  // The pages an element holds (page controls) and the form it embeds
  // (connection fields), for searches and passes over the whole form.
  virtual std::vector<TLmxMaskPage*> ChildPages() const { return {}; }
  virtual TLmxMask* SubForm() const { return nullptr; }

  std::string Name;
  std::string Hint;
  int16_t Left = 0;
  int16_t Top = 0;
  int16_t Right = 300;
  int16_t Bottom = 60;
  // 0 ftNone, 5 ftThin, 6 ftThick, 7 and 8 ftUnderline, 10 ftFlat,
  // 11 ftUltraFlat, any other ftStandard.
  int16_t FrameCode = 1;
  TColor Color = clNoColor;
  int16_t FontNo = 0;
  uint8_t ElementByte = 0;  // kept and written back
  uint8_t Visible = 1;
  int16_t TypeCode = 0;
  int16_t SubKind = 0;
  int16_t Anchors = akLeft | akTop;

protected:
  TLmxMaskElement(int16_t TypeCode, int16_t SubKind);
  virtual std::unique_ptr<TLmxMaskElement> NewOfSameClass() const = 0;
};

// Creates the element of a stored type code; nullptr for -7 (a skipped
// subreport); other codes raise ELmxMask "Unbekannter Typ für Maskenelement %d.".
std::unique_ptr<TLmxMaskElement> CreateMaskElement(int16_t TypeCode);
// The element type code for a column of that data type; 0 (refused by the
// factory) for dtUnknown.
int16_t DefaultElementType(dataset::TNvxDataType DataType) noexcept;
// The German type name of a code -16..10 ("Schalter", "Alphanummerisch"); empty outside.
std::string ElementTypeName(int16_t TypeCode);

// ---- text elements

class TLmxTextElement : public TLmxMaskElement {
public:
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  uint8_t Alignment = 0;  // 0 left, 1 centred, 2 right
  uint8_t LineCount = 0;

protected:
  using TLmxMaskElement::TLmxMaskElement;
};

// -11: old formatted text, held as chunks of at most 255 bytes (one more
// when a chunk ends in CR). Exists for old report layouts.
class TLmxFormattedTextElement : public TLmxTextElement {
public:
  TLmxFormattedTextElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  // Chunks are cut at their first NUL byte.
  std::vector<std::string> LineTexts() const;

  std::vector<std::string> Lines;  // the chunks as stored, in order

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -3: static caption.
class TLmxLabelElement : public TLmxTextElement {
public:
  TLmxLabelElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string Caption;

protected:
  explicit TLmxLabelElement(int16_t TypeCode);
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -2: labelled frame.
class TLmxFrameElement : public TLmxLabelElement {
public:
  TLmxFrameElement();

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -4: shows the value of an expression.
class TLmxExpressionElement : public TLmxTextElement {
public:
  TLmxExpressionElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  // The first int16 of the body, named DecNum in the form file: the kind of
  // the value shown. 1 (the default) shows a text, and the text part's
  // LineCount byte is its number of lines; any other value (6 when a
  // designer sets decimals) shows a number, and LineCount is its number of
  // decimal places. The formula label reads and writes it so.
  int16_t DecNum = 1;
  // 0 no formula stored, 1 Formula follows; other values are refused when
  // read or written ("Unbekannter Typ für automatischen Eintrag eines Formelelements.").
  int16_t FormulaKind = 0;
  std::string Formula;

protected:
  explicit TLmxExpressionElement(int16_t TypeCode);
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -10: link text; the formula gives the text, the action runs on click.
class TLmxReferenceElement : public TLmxExpressionElement {
public:
  TLmxReferenceElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  TLmxMaskAction Action;  // OnClickAction

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// ---- other static elements

// -9: a line in the element's colour (default black).
class TLmxLineElement : public TLmxMaskElement {
public:
  TLmxLineElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  int16_t Orientation = 1;  // 0 left/top, 1 middle, 2 right/bottom; others read as 0
  int16_t Style = 0;        // 0 simple, 1 double, 2 thick
  int16_t Direction = 0;    // 0 horizontal, 1 vertical

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -6: a button with caption, glyph and action.
class TLmxMacroField : public TLmxMaskElement {
public:
  TLmxMacroField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string Caption;
  // OnClickAction: Kind is stored as the body's first int16 (ActionKind),
  // Text after the caption (ActionText).
  TLmxMaskAction Action;
  std::string MacroText;   // kept and written back
  std::vector<uint8_t> Glyph;  // a whole BMP file, or empty

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// The picture classes of an embedded logo, by their stored extension.
enum class TLmxPictureClass : uint8_t { None, Bitmap, Gif, Jpeg, Metafile };
// "bmp", "gif", "jpg", "wmf"; empty for None.
std::string_view PictureClassExtension(TLmxPictureClass Class) noexcept;
// The class an extension names (case-blind); None for any other.
TLmxPictureClass PictureClassOfExtension(std::string_view Extension) noexcept;

// A picture's bytes as stored, with its class; decoding is the controls' job.
struct TLmxPicture {
  TLmxPictureClass Class = TLmxPictureClass::None;
  std::vector<uint8_t> Bytes;
  bool Empty() const noexcept { return Class == TLmxPictureClass::None || Bytes.empty(); }
  bool operator==(const TLmxPicture&) const = default;
};

// Longest embedded picture read from a stream.
inline constexpr std::size_t kMaxEmbeddedPicture = 32u << 20;

// -5: a static picture, embedded or linked by file name.
class TLmxLogoField : public TLmxMaskElement {
public:
  TLmxLogoField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  void ResolvePaths(std::string_view Folder) override;
  void RelativizePaths(std::string_view Folder) override;

  int16_t ShowMode = 0;  // 0 normal, 1 proportional, 2 stretch
  uint8_t Embedded = 0;
  std::string FileName;   // linked: absolute in memory, relative in the file
  TLmxPicture Picture;    // embedded
  TLmxMaskAction Action;  // OnClickAction

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -1: an embedded table shown as a grid; its sub-form has the column
// captions on page 0 and the column elements on page 1.
class TLmxConnectionField : public TLmxMaskElement {
public:
  TLmxConnectionField();
  ~TLmxConnectionField() override;
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  TLmxMask* SubForm() const override { return subForm_.get(); }

  std::string TableName = "#";
  // 1 ShowHeader, 2 both scroll bars, 4 ShowIndicator, 8 columns movable,
  // 16 AllowAppend, 32 AllowEdit, 64 AllowDelete.
  int16_t Options = 255;
  std::string Sorting;
  TColor GridColor = clBtnFace;  // kept and written back
  std::string MasterName = "Form";
  TLmxMaskAction Action;  // OnEnterAction

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;

private:
  std::unique_ptr<TLmxMask> subForm_;
};

// -16: a page control owning its own pages.
class TLmxPageControlElement : public TLmxMaskElement {
public:
  TLmxPageControlElement();
  ~TLmxPageControlElement() override;
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  void ResolvePaths(std::string_view Folder) override;
  void RelativizePaths(std::string_view Folder) override;
  std::vector<TLmxMaskPage*> ChildPages() const override;

  // Appends a page and returns its index.
  int32_t AddPage(std::unique_ptr<TLmxMaskPage> Page);
  // An invalid index raises platform::EListError.
  TLmxMaskPage& GetPage(int32_t Index) const;
  int32_t PageCount() const noexcept { return static_cast<int32_t>(pages_.size()); }
  void ClearPages() noexcept { pages_.clear(); }

  int16_t ShowTabs = -1;
  uint8_t AlignClient = 0;
  int32_t TabFontNo = 0;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;

private:
  std::vector<std::unique_ptr<TLmxMaskPage>> pages_;
};

// -14: a card deck.
class TLmxCardElement : public TLmxMaskElement {
public:
  TLmxCardElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string CardText1;  // kept and written back
  std::string CardText2;  // kept and written back
  std::vector<std::string> Captions;        // one per card
  std::vector<TLmxMaskAction> CardActions;  // one per card, index by index
  TLmxMaskAction Action;  // not stored

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -13: a timer running an action every Interval x 100 ms.
class TLmxTimerElement : public TLmxMaskElement {
public:
  TLmxTimerElement();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  uint8_t Enabled = 0;
  int32_t Interval = 100;
  TLmxMaskAction Action;  // OnTimerAction

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -12: an HTML command text.
class TLmxHTMLCommand : public TLmxMaskElement {
public:
  TLmxHTMLCommand();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string CommandText;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// -8: a format marker without fields of its own.
class TLmxFormatElement : public TLmxMaskElement {
public:
  TLmxFormatElement();

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// ---- column elements

// The base of every element bound to a column.
class TLmxMaskField : public TLmxMaskElement {
public:
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string ColumnName;  // DataField
  uint8_t ReadOnly = 0;
  // TLmxEntryRestriction: input only for new records when not 0; a
  // Norscript condition that enables input.
  int16_t EnableNewOnly = 0;
  std::string EnableCondition;
  TLmxMaskAction OnDblClick;
  TLmxMaskAction OnEnter;
  TLmxMaskAction OnChange;
  TLmxMaskAction OnExit;

protected:
  using TLmxMaskElement::TLmxMaskElement;
};

// Input checks (CheckKind) and entry helps (EntryHelpKind).
inline constexpr int16_t ckNone = 0, ckIntRange = 1, ckFloatRange = 2, ckConstraint = 3, ckPattern = 4;
inline constexpr int16_t ehNone = 0, ehValueList = 1, ehValueListExclusive = 2, ehLookup = 3,
                         ehLookupExclusive = 4;
inline constexpr int32_t kNoIntBound = 2147483647;
inline constexpr double kNoFloatBound = 1.7e308;

// 1: an edit field of a column; the base of 3, 4, 6, 7, 8 and 10. Only the
// settings of the current CheckKind and EntryHelpKind are stored.
class TLmxInputField : public TLmxMaskField {
public:
  TLmxInputField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  // A non-empty text makes AutoEntryKind 1, an empty one 0.
  void SetAutoEntry(std::string Text);
  // Clears the lookup settings; EntryHelpKind becomes 1 unless it is 1 or 2.
  void SetValueList(std::string Values);
  // Clears the value list; EntryHelpKind becomes 3 unless it is 3 or 4.
  void SetLookupTable(std::string Table);

  TColor ColorFocused = clWindow;
  int16_t InputWord = 0;  // kept and written back
  uint8_t Alignment = 0;  // 0 left, 1 centred, 2 right
  // Decimal places of float columns; the edit control's line count otherwise.
  uint8_t DecNum = 1;
  // TLmxAutoEntry: 0 none, 1 AutoEntry follows.
  int16_t AutoEntryKind = 0;
  std::string AutoEntry;
  std::string Preset;
  // TLmxEntryCheck.
  int16_t CheckKind = ckNone;
  int32_t MinInt = 0;
  int32_t MaxInt = 0;
  double MinFloat = 0;
  double MaxFloat = 0;
  std::string Constraint;
  std::string ErrorMessage;
  std::string Pattern;  // edit-mask syntax (old masks converted on reading)
  std::string PatternText;
  // TLmxEntryHelp.
  int16_t EntryHelpKind = ehNone;
  std::string ValueList;  // one value per line
  std::string LookupTable;
  std::string LookupForm;
  std::string LookupColumns;
  uint8_t Password = 0;
  std::string Comment;
  std::string LookupFilter;
  std::string LookupIndexName;

protected:
  TLmxInputField(int16_t TypeCode, int16_t SubKind);
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// The base of link and relation fields.
class TLmxAdlField : public TLmxInputField {
public:
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string LookupFormName;  // the form used when the user follows the link
  int16_t AdlWord = 0;         // kept and written back

protected:
  using TLmxInputField::TLmxInputField;
};

// 6: a value picked from a linked table.
class TLmxLinkField : public TLmxAdlField {
public:
  TLmxLinkField();

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 10: a list of related records.
class TLmxRelationField : public TLmxAdlField {
public:
  TLmxRelationField();

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 4: a choice from a list; SubKind 5 combo box, 4 radio group.
class TLmxSelectionField : public TLmxInputField {
public:
  TLmxSelectionField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  std::vector<std::string> GetChoices() const { return Choices; }

  std::vector<std::string> Choices;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 8: an auto-number column, always read-only.
class TLmxAutoNoField : public TLmxInputField {
public:
  TLmxAutoNoField();

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 3: a yes/no column; SubKind 3 check box, else a combo box.
class TLmxYesNoField : public TLmxInputField {
public:
  TLmxYesNoField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;
  // "False" and "True".
  std::vector<std::string> GetChoices() const;

  std::string Caption;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 7: a date/time picker; a bound of 0 or less means none.
class TLmxDateTimePickerField : public TLmxInputField {
public:
  TLmxDateTimePickerField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  uint8_t ShowClearButton = 0;
  uint8_t ShowNowButton = 1;
  uint8_t TimePortion = 1;
  double MaxDateTime = 0;  // days since 1899-12-30
  double MinDateTime = 0;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 9: a memo column; SubKind 2 memo button, else a rich memo.
class TLmxMemoField : public TLmxMaskField {
public:
  TLmxMemoField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string MemoText;  // kept and written back (the control side's "caption text")
  uint8_t AllowExport = 1;
  uint8_t PlainText = 1;  // 1: no rich-text formatting
  uint8_t WantReturns = 0;
  TColor ColorFocused = clWindow;

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// 2: a picture or sound column; SubKind 2 picture button, else an image.
class TLmxPictureField : public TLmxMaskField {
public:
  TLmxPictureField();
  void AssignElement(const TLmxMaskElement& Source) override;
  void ReadFromStream(platform::Stream& Stream, int16_t Version) override;
  void WriteToStream(platform::Stream& Stream) const override;
  void TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) override;

  std::string PictureText;  // kept and written back
  int16_t ShowMode = 0;     // low byte: 0 normal, 1 proportional, 2 stretch
  uint8_t AllowExport = 1;
  TLmxMaskAction Action;    // the image's click action; not stored

protected:
  std::unique_ptr<TLmxMaskElement> NewOfSameClass() const override;
};

// ---- pages

inline constexpr int16_t ptFormPage = 0;
inline constexpr int16_t ptGroupPage = 1;  // 2..7: sections of an old report layout

class TLmxMaskPage {
public:
  TLmxMaskPage() = default;
  virtual ~TLmxMaskPage();
  TLmxMaskPage(const TLmxMaskPage&) = delete;
  TLmxMaskPage& operator=(const TLmxMaskPage&) = delete;

  // The page record (without the PageType word). Below version 48 the
  // elements follow the record and are read by ReadElements.
  virtual void ReadFromStream(platform::Stream& Stream, int16_t Version);
  virtual void WriteToStream(platform::Stream& Stream) const;
  void ReadElements(platform::Stream& Stream, int16_t Version);
  // A page of the same class and record, without elements.
  virtual std::unique_ptr<TLmxMaskPage> CloneRecord() const;
  // Takes every field of the record (not the kind) in which Now differs
  // from Built, as TLmxMaskElement::TakeChanges does.
  void TakeRecordChanges(const TLmxMaskPage& Built, const TLmxMaskPage& Now);
  void ResolvePaths(std::string_view Folder);
  void RelativizePaths(std::string_view Folder);

  void AddElement(std::unique_ptr<TLmxMaskElement> Element);
  int32_t ElementCount() const noexcept { return static_cast<int32_t>(Elements.size()); }
  // An invalid index raises platform::EListError.
  TLmxMaskElement& GetElement(int32_t Index) const;
  void Clear() { Elements.clear(); }
  // First element of that name (case-blind), searching page controls and
  // connection sub-forms too; nullptr when none.
  TLmxMaskElement* FindElement(std::string_view Name) const;

  int16_t PageType = ptFormPage;
  std::string Name;
  int16_t Width = 0;
  int16_t Height = 0;
  TColor Color = clBtnFace;
  int16_t PageWord1 = 0;  // kept and written back
  int16_t PageWord2 = 0;  // kept and written back
  std::string EnableCondition;
  uint8_t PageByte = 0;   // kept and written back
  std::vector<std::unique_ptr<TLmxMaskElement>> Elements;

protected:
  void CopyRecordTo(TLmxMaskPage& Page) const;
  virtual void ReadTail(platform::Stream& Stream, int16_t Version);
  virtual void WriteTail(platform::Stream& Stream) const;
};

// A group section of an old report layout.
class TLmxGroupPage : public TLmxMaskPage {
public:
  TLmxGroupPage() { PageType = ptGroupPage; }
  std::unique_ptr<TLmxMaskPage> CloneRecord() const override;

  std::string GroupExpression;
  std::string GroupText2;  // always empty; not stored

protected:
  void ReadTail(platform::Stream& Stream, int16_t Version) override;
  void WriteTail(platform::Stream& Stream) const override;
};

// ---- the form

// A column of a table, as the form builders need it.
struct TLmxColumnInfo {
  std::string Name;
  dataset::TNvxDataType DataType = dataset::TNvxDataType::dtString;
  int32_t Precision = 0;       // decimal places of float columns
  std::string Specification;  // enumeration columns: the values as comma text
};

class TLmxMask {
public:
  TLmxMask();
  ~TLmxMask();
  TLmxMask(const TLmxMask&) = delete;
  TLmxMask& operator=(const TLmxMask&) = delete;

  void AddPage(std::unique_ptr<TLmxMaskPage> Page);
  int32_t PageCount() const noexcept { return static_cast<int32_t>(Pages.size()); }
  TLmxMaskPage& GetPage(int32_t Index) const;
  int32_t FormatCount() const noexcept { return static_cast<int32_t>(Formats.size()); }
  TLmxFormat& GetFormat(int32_t Index);
  static constexpr int32_t CustomColorCount() noexcept { return 16; }
  TColor GetCustomColor(int32_t Index) const;
  void SetCustomColor(int32_t Index, TColor Color);
  // Frees every page and its elements; everything else stays.
  void ClearPages() { Pages.clear(); }

  TLmxMaskElement* FindElement(std::string_view Name) const;
  // Type name and the first number from 1 not yet used in the form.
  std::string MakeElementName(const TLmxMaskElement& Element) const;
  // Writes Source to memory and reads it back (version 59) after clearing the pages.
  void AssignMask(const TLmxMask& Source);

  // The form stream at the stream's position (no file header). Below
  // version 59 element names are upgraded afterwards.
  void ReadFromStream(platform::Stream& Stream, int16_t Version);
  void WriteToStream(platform::Stream& Stream) const;
  void ResolvePaths(std::string_view Folder);
  void RelativizePaths(std::string_view Folder);
  // A form setting by its name (case-blind): ONOPEN, SHOWTABS, TABLEPAGE, ...
  void SetPropertyByName(std::string_view Name, std::string_view Value);
  // Appends the 8 default formats.
  void CreateDefaultFormats();
  // Fill a form without pages (callers clear it first); both append the 8
  // default formats. BuildStandardForm: one page; up to 27 columns 3 to a row
  // on the page itself, beyond that 4 to a row on the pages of a page control,
  // 48 columns to a page, as many pages as the columns fill. BuildGridLayout:
  // a caption and a field per column (at most 100); TwoPages puts captions on
  // page 0 and fields on page 1 and leaves relation columns out.
  void BuildStandardForm(const std::vector<TLmxColumnInfo>* Columns);
  void BuildGridLayout(const std::vector<TLmxColumnInfo>* Columns, bool TwoPages);
  // Below version 59: every element gets a unique Norscript identifier.
  void UpgradeNames();

  std::vector<std::unique_ptr<TLmxMaskPage>> Pages;
  std::vector<std::unique_ptr<TLmxFormat>> Formats;
  std::array<TColor, 16> CustomColors{};
  uint8_t ShowSortOrderBox = 1;
  int16_t DesignWord1 = 1;  // kept and written back
  int16_t DesignWord2 = 1;  // kept and written back
  int16_t GridStep = 8;
  int16_t DesignWord3 = 8;  // kept and written back
  int16_t ShowGrid = 0;     // int16 booleans: -1 true
  int16_t SnapToGrid = -1;
  int16_t ShowTabs = 0;
  int32_t TabFormat = 0;
  int16_t TablePage = 0;
  std::string ValidityCondition;
  std::string ValidityErrorMessage;
  std::string OnOpen;
  std::string OnClose;
  std::string OnEnter;
  std::string OnLeave;
  std::string OnAfterLeave;
  std::unique_ptr<TMenuFilter> MenuFilter;
  std::unique_ptr<TToolbarFilter> ToolbarFilter;
  std::unique_ptr<TAccelFilter> AccelFilter;
};

// ---- form files ("WNVXMS", int16 version, form stream)

inline constexpr std::string_view kFormFileMagic = "WNVXMS";
// Longest form file read.
inline constexpr int64_t kMaxFormFileSize = 32 << 20;

// Reads a form file's bytes into an empty form and returns the file's
// version. FileName names the file in messages (without its folder) and its
// folder resolves linked logos. Refusals raise ELmxMask with the user's
// message; damaged bytes raise platform::EReadError or ELmxMask. After a
// failure Form is partly filled: callers discard it.
int16_t ReadFormFileBytes(TLmxMask& Form, std::span<const uint8_t> Bytes, std::string_view FileName);
// Loads a form file (platform::EInOutError when it cannot be read). File
// names here are the file system's (UTF-8); linked logo names are resolved
// against the file's folder as they are.
int16_t LoadFormFile(TLmxMask& Form, std::string_view FileName);
// The file's bytes of a form in version 59, linked logos relative to Folder.
std::vector<uint8_t> FormFileBytes(TLmxMask& Form, std::string_view Folder);
// Saves Form as version 59 through a temporary file in the same folder that
// then replaces FileName; on failure the old file stays as it was.
void SaveFormFile(TLmxMask& Form, std::string_view FileName);

// ---- upgrades of old versions

// An old-syntax input mask in the edit-mask syntax ("##.##.####" -> "00.00.0000").
std::string ConvertInputMask(std::string_view OldMask);
// The element-name pass over one page (and its page controls and sub-forms).
void UpgradeElementNames(TLmxMaskPage& Page, TLmxMask& Form);

} // namespace nvx::forms
