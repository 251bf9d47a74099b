// The bodies of the elements bound to a column: the column part, input
// fields and the classes below them, memo and picture fields.

#include "forms/model/LmxMaskIO.h"
#include "forms/model/LmxMaskVersions.h"

namespace nvx::forms {

using namespace io;

namespace {

// The cast throws std::bad_cast when Source is not a T. An object of a class derived from T
// passes, and the caller then copies only the T part of it.
template <typename T>
const T& SameFieldClass(const TLmxMaskElement& Source) {
  return dynamic_cast<const T&>(Source);
}

// Focus color given to input and memo fields from streams older than versions::kColorFocused,
// which hold none.
constexpr TColor kOldColorFocused = clWhite;

// Raised for a bad check kind and for a bad entry help kind, when reading and when writing. The
// kind decides which values follow it in the stream, so a reader that does not know the kind
// cannot skip to the next field.
[[noreturn]] void RaiseUnknownEntryCheck() { throw ELmxMask("Unbekannter Typ f\xFCr Eingabekontrolle."); }

} // namespace

// ---- column part

void TLmxMaskField::AssignElement(const TLmxMaskElement& Source) {
  // Each class copies its own members and leaves the rest to its base. A new member therefore has
  // to be added to AssignElement, ReadFromStream and WriteToStream of the class that declares it.
  TLmxMaskElement::AssignElement(Source);
  const auto& source = SameFieldClass<TLmxMaskField>(Source);
  ColumnName = source.ColumnName;
  ReadOnly = source.ReadOnly;
  EnableNewOnly = source.EnableNewOnly;
  EnableCondition = source.EnableCondition;
  OnDblClick = source.OnDblClick;
  OnEnter = source.OnEnter;
  OnChange = source.OnChange;
  OnExit = source.OnExit;
}

// The stream holds neither names nor offsets of the fields. The order has to be that of
// WriteToStream, or every value after the first difference is taken from the wrong bytes.
void TLmxMaskField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskElement::ReadFromStream(Stream, Version);
  ColumnName = ReadStr(Stream);
  ReadOnly = ReadU8(Stream);
  EnableNewOnly = ReadI16(Stream);
  EnableCondition = ReadStr(Stream);
  OnDblClick.ReadFromStream(Stream, Version);
  OnEnter.ReadFromStream(Stream, Version);
  OnChange.ReadFromStream(Stream, Version);
  OnExit.ReadFromStream(Stream, Version);
}

// There is no version parameter: the newest layout is written, whatever version the element was
// read from.
void TLmxMaskField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskElement::WriteToStream(Stream);
  WriteStr(Stream, ColumnName);
  WriteU8(Stream, ReadOnly);
  WriteI16(Stream, EnableNewOnly);
  WriteStr(Stream, EnableCondition);
  OnDblClick.WriteToStream(Stream);
  OnEnter.WriteToStream(Stream);
  OnChange.WriteToStream(Stream);
  OnExit.WriteToStream(Stream);
}

// ---- input fields

TLmxInputField::TLmxInputField() : TLmxInputField(etInput, 0) {}

// Derived classes pass their own type code and sub kind and get the window color with it.
// TLmxYesNoField replaces that color in its constructor body, which runs after this one.
TLmxInputField::TLmxInputField(int16_t TypeCode, int16_t SubKind) : TLmxMaskField(TypeCode, SubKind) {
  Color = clWindow;
}

// The new object holds default values; AssignElement copies the contents. Derived classes override
// this, since the inherited body would create a plain input field.
std::unique_ptr<TLmxMaskElement> TLmxInputField::NewOfSameClass() const {
  return std::make_unique<TLmxInputField>();
}

void TLmxInputField::SetAutoEntry(std::string Text) {
  // Has to come before the move, after which the content of Text is unspecified. The kind also
  // decides whether the stream holds the text: an empty Text gives 0 and AutoEntry is not written,
  // "x" gives 1 and it is.
  AutoEntryKind = Text.empty() ? 0 : 1;
  AutoEntry = std::move(Text);
}

// A field has one source of entry help, so choosing a value list drops everything that belongs to
// a lookup. An empty list selects the value list kind too.
void TLmxInputField::SetValueList(std::string Values) {
  ValueList = std::move(Values);
  LookupTable.clear();
  LookupForm.clear();
  LookupColumns.clear();
  // A kind that is already ehValueListExclusive stays. Coming from ehLookupExclusive the result is
  // plain ehValueList: being exclusive does not carry over from one source to the other.
  if (EntryHelpKind != ehValueList && EntryHelpKind != ehValueListExclusive) EntryHelpKind = ehValueList;
}

// The counterpart of SetValueList, but LookupForm and LookupColumns are left as they are.
// SetValueList empties both, so after a value list they have to be set again.
void TLmxInputField::SetLookupTable(std::string Table) {
  LookupTable = std::move(Table);
  ValueList.clear();
  if (EntryHelpKind != ehLookup && EntryHelpKind != ehLookupExclusive) EntryHelpKind = ehLookup;
}

void TLmxInputField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskField::AssignElement(Source);
  const auto& s = SameFieldClass<TLmxInputField>(Source);
  ColorFocused = s.ColorFocused;
  InputWord = s.InputWord;
  Alignment = s.Alignment;
  DecNum = s.DecNum;
  AutoEntryKind = s.AutoEntryKind;
  AutoEntry = s.AutoEntry;
  Preset = s.Preset;
  CheckKind = s.CheckKind;
  MinInt = s.MinInt;
  MaxInt = s.MaxInt;
  MinFloat = s.MinFloat;
  MaxFloat = s.MaxFloat;
  Constraint = s.Constraint;
  ErrorMessage = s.ErrorMessage;
  Pattern = s.Pattern;
  PatternText = s.PatternText;
  EntryHelpKind = s.EntryHelpKind;
  ValueList = s.ValueList;
  LookupTable = s.LookupTable;
  LookupForm = s.LookupForm;
  LookupColumns = s.LookupColumns;
  Password = s.Password;
  Comment = s.Comment;
  LookupFilter = s.LookupFilter;
  LookupIndexName = s.LookupIndexName;
}

void TLmxInputField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskField::ReadFromStream(Stream, Version);
  // The read may run only if the file has the color; otherwise it would use up four bytes of the
  // fields behind it.
  ColorFocused = Version >= versions::kColorFocused ? ReadU32(Stream) : kOldColorFocused;
  InputWord = ReadI16(Stream);
  Alignment = ReadU8(Stream);
  DecNum = ReadU8(Stream);
  AutoEntryKind = ReadI16(Stream);
  // The text is in the stream for kind 1 alone. With another kind Preset follows at once and
  // AutoEntry is not touched.
  if (AutoEntryKind == 1) AutoEntry = ReadStr(Stream);
  Preset = ReadStr(Stream);
  CheckKind = ReadI16(Stream);
  // The kind selects what comes next: two int32 (8 bytes), two doubles (16 bytes), two strings or
  // nothing. The members of the kinds not chosen keep their values.
  switch (CheckKind) {
    case ckNone: break;
    case ckIntRange:
      MinInt = ReadI32(Stream);
      MaxInt = ReadI32(Stream);
      break;
    case ckFloatRange:
      MinFloat = ReadF64(Stream);
      MaxFloat = ReadF64(Stream);
      break;
    case ckConstraint:
      Constraint = ReadStr(Stream);
      ErrorMessage = ReadStr(Stream);
      break;
    case ckPattern:
      Pattern = ReadStr(Stream);
      PatternText = ReadStr(Stream);
      // The comparison includes kInputMasksConverted itself, so files of that version are
      // converted as well. From here on the field holds the converted pattern, and that is what a
      // save writes.
      if (Version <= versions::kInputMasksConverted) Pattern = ConvertInputMask(Pattern);
      break;
    default: RaiseUnknownEntryCheck();
  }
  EntryHelpKind = ReadI16(Stream);
  // The exclusive kinds are stored just like their plain partners, so each pair shares a branch.
  switch (EntryHelpKind) {
    case ehNone: break;
    case ehValueList:
    case ehValueListExclusive: ValueList = ReadStr(Stream); break;
    case ehLookup:
    case ehLookupExclusive:
      LookupTable = ReadStr(Stream);
      LookupForm = ReadStr(Stream);
      LookupColumns = ReadStr(Stream);
      break;
    default: RaiseUnknownEntryCheck();
  }
  Password = ReadU8(Stream);
  // These three strings begin with the same version as the stored anchors, hence the constant.
  // They are missing from older files, and reading them there would run into the next element.
  if (Version >= versions::kAnchorsStored) {
    Comment = ReadStr(Stream);
    LookupFilter = ReadStr(Stream);
    LookupIndexName = ReadStr(Stream);
  }
}

void TLmxInputField::WriteToStream(platform::Stream& Stream) const {
  // Checked before the base part is written, so that an unknown kind raises before this element
  // has put out a byte. A new kind beyond these bounds needs changes here, in the branches below
  // and in ReadFromStream.
  if (CheckKind < ckNone || CheckKind > ckPattern || EntryHelpKind < ehNone || EntryHelpKind > ehLookupExclusive)
    RaiseUnknownEntryCheck();
  TLmxMaskField::WriteToStream(Stream);
  WriteU32(Stream, ColorFocused);
  WriteI16(Stream, InputWord);
  WriteU8(Stream, Alignment);
  WriteU8(Stream, DecNum);
  WriteI16(Stream, AutoEntryKind);
  // Has to use the same condition as ReadFromStream, which expects no text for other kinds.
  if (AutoEntryKind == 1) WriteStr(Stream, AutoEntry);
  WriteStr(Stream, Preset);
  WriteI16(Stream, CheckKind);
  switch (CheckKind) {
    case ckIntRange:
      WriteI32(Stream, MinInt);
      WriteI32(Stream, MaxInt);
      break;
    case ckFloatRange:
      WriteF64(Stream, MinFloat);
      WriteF64(Stream, MaxFloat);
      break;
    case ckConstraint:
      WriteStr(Stream, Constraint);
      WriteStr(Stream, ErrorMessage);
      break;
    case ckPattern:
      WriteStr(Stream, Pattern);
      WriteStr(Stream, PatternText);
      break;
    // Reached for ckNone, which has no values; kinds outside the range were refused at the top.
    default: break;
  }
  WriteI16(Stream, EntryHelpKind);
  if (EntryHelpKind == ehValueList || EntryHelpKind == ehValueListExclusive) WriteStr(Stream, ValueList);
  // The order table, form, columns is the one the reader expects.
  if (EntryHelpKind == ehLookup || EntryHelpKind == ehLookupExclusive) {
    WriteStr(Stream, LookupTable);
    WriteStr(Stream, LookupForm);
    WriteStr(Stream, LookupColumns);
  }
  WriteU8(Stream, Password);
  WriteStr(Stream, Comment);
  WriteStr(Stream, LookupFilter);
  WriteStr(Stream, LookupIndexName);
}

// ---- link and relation fields

void TLmxAdlField::AssignElement(const TLmxMaskElement& Source) {
  // The whole input field part comes first, here and in the stream, and the two members of this
  // class follow it.
  TLmxInputField::AssignElement(Source);
  const auto& source = SameFieldClass<TLmxAdlField>(Source);
  LookupFormName = source.LookupFormName;
  AdlWord = source.AdlWord;
}

void TLmxAdlField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxInputField::ReadFromStream(Stream, Version);
  // Read in every version, without a default for older files.
  LookupFormName = ReadStr(Stream);
  AdlWord = ReadI16(Stream);
}

void TLmxAdlField::WriteToStream(platform::Stream& Stream) const {
  TLmxInputField::WriteToStream(Stream);
  WriteStr(Stream, LookupFormName);
  WriteI16(Stream, AdlWord);
}

// Link and relation fields differ in their type code only and share the copying and streaming of
// TLmxAdlField. The page writes the code ahead of the element and creates the object from it when
// reading.
TLmxLinkField::TLmxLinkField() : TLmxAdlField(etLink, 0) {}
std::unique_ptr<TLmxMaskElement> TLmxLinkField::NewOfSameClass() const { return std::make_unique<TLmxLinkField>(); }

TLmxRelationField::TLmxRelationField() : TLmxAdlField(etRelation, 0) {}
std::unique_ptr<TLmxMaskElement> TLmxRelationField::NewOfSameClass() const {
  return std::make_unique<TLmxRelationField>();
}

// Adds no members, so the functions of TLmxInputField copy and stream it, and its body in the file
// is laid out like that of an input field.
TLmxAutoNoField::TLmxAutoNoField() : TLmxInputField(etAutoNo, 0) {}
std::unique_ptr<TLmxMaskElement> TLmxAutoNoField::NewOfSameClass() const {
  return std::make_unique<TLmxAutoNoField>();
}

// ---- selection fields

TLmxSelectionField::TLmxSelectionField() : TLmxInputField(etSelection, 5) {}

// Without this override a selection field would be duplicated as an input field, and AssignElement
// would have no place for Choices.
std::unique_ptr<TLmxMaskElement> TLmxSelectionField::NewOfSameClass() const {
  return std::make_unique<TLmxSelectionField>();
}

void TLmxSelectionField::AssignElement(const TLmxMaskElement& Source) {
  TLmxInputField::AssignElement(Source);
  Choices = SameFieldClass<TLmxSelectionField>(Source).Choices;
}

void TLmxSelectionField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxInputField::ReadFromStream(Stream, Version);
  // The loop appends, so choices from an earlier read would otherwise stay in front of the new
  // ones.
  Choices.clear();
  // Zero or a negative count gives an empty list. A count larger than the strings present ends in
  // the read error of ReadStr, not in an endless loop.
  const int32_t count = ReadI32(Stream);
  for (int32_t i = 0; i < count; ++i) Choices.push_back(ReadStr(Stream));
}

void TLmxSelectionField::WriteToStream(platform::Stream& Stream) const {
  TLmxInputField::WriteToStream(Stream);
  // The count goes first because nothing marks the end of the list: two choices are stored as 2
  // and then two strings.
  WriteI32(Stream, static_cast<int32_t>(Choices.size()));
  for (const auto& choice : Choices) WriteStr(Stream, choice);
}

// ---- yes/no fields

TLmxYesNoField::TLmxYesNoField() : TLmxInputField(etYesNo, 3) { Color = clBtnFace; }

std::unique_ptr<TLmxMaskElement> TLmxYesNoField::NewOfSameClass() const {
  return std::make_unique<TLmxYesNoField>();
}

// The choices are fixed and not stored: index 0 is "False" and index 1 is "True".
std::vector<std::string> TLmxYesNoField::GetChoices() const { return {"False", "True"}; }

void TLmxYesNoField::AssignElement(const TLmxMaskElement& Source) {
  TLmxInputField::AssignElement(Source);
  Caption = SameFieldClass<TLmxYesNoField>(Source).Caption;
}

void TLmxYesNoField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxInputField::ReadFromStream(Stream, Version);
  Caption = ReadStr(Stream);
  // Old files have left and right exchanged.
  if (Version <= versions::kInputMasksConverted) {
    // Runs after the base class has read Alignment. 0 becomes 2, 2 becomes 0 and 1 stays. The else
    // matters: with two separate tests a 0 would become 2 and then 0 again.
    if (Alignment == 0)
      Alignment = 2;
    else if (Alignment == 2)
      Alignment = 0;
  }
}

void TLmxYesNoField::WriteToStream(platform::Stream& Stream) const {
  TLmxInputField::WriteToStream(Stream);
  WriteStr(Stream, Caption);
}

// ---- date/time pickers

TLmxDateTimePickerField::TLmxDateTimePickerField() : TLmxInputField(etDateTime, 0) {}

std::unique_ptr<TLmxMaskElement> TLmxDateTimePickerField::NewOfSameClass() const {
  return std::make_unique<TLmxDateTimePickerField>();
}

void TLmxDateTimePickerField::AssignElement(const TLmxMaskElement& Source) {
  TLmxInputField::AssignElement(Source);
  const auto& source = SameFieldClass<TLmxDateTimePickerField>(Source);
  ShowClearButton = source.ShowClearButton;
  ShowNowButton = source.ShowNowButton;
  TimePortion = source.TimePortion;
  MaxDateTime = source.MaxDateTime;
  MinDateTime = source.MinDateTime;
}

void TLmxDateTimePickerField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxInputField::ReadFromStream(Stream, Version);
  ShowClearButton = ReadU8(Stream);
  ShowNowButton = ReadU8(Stream);
  TimePortion = ReadU8(Stream);
  // The maximum is stored before the minimum, the other way round than the ranges of
  // TLmxInputField.
  MaxDateTime = ReadF64(Stream);
  MinDateTime = ReadF64(Stream);
}

void TLmxDateTimePickerField::WriteToStream(platform::Stream& Stream) const {
  TLmxInputField::WriteToStream(Stream);
  WriteU8(Stream, ShowClearButton);
  WriteU8(Stream, ShowNowButton);
  WriteU8(Stream, TimePortion);
  // Keep the maximum first, as ReadFromStream takes it.
  WriteF64(Stream, MaxDateTime);
  WriteF64(Stream, MinDateTime);
}

// ---- memo fields

TLmxMemoField::TLmxMemoField() : TLmxMaskField(etMemo, 1) { Color = clWindow; }

std::unique_ptr<TLmxMaskElement> TLmxMemoField::NewOfSameClass() const { return std::make_unique<TLmxMemoField>(); }

void TLmxMemoField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskField::AssignElement(Source);
  const auto& source = SameFieldClass<TLmxMemoField>(Source);
  MemoText = source.MemoText;
  AllowExport = source.AllowExport;
  PlainText = source.PlainText;
  WantReturns = source.WantReturns;
  ColorFocused = source.ColorFocused;
}

void TLmxMemoField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskField::ReadFromStream(Stream, Version);
  MemoText = ReadStr(Stream);
  AllowExport = ReadU8(Stream);
  // Files without the flag count as plain text. The flag sits between AllowExport and WantReturns,
  // so it has to be read at this point or not at all.
  PlainText = Version >= versions::kMemoPlainText ? ReadU8(Stream) : uint8_t{1};
  // WantReturns and the focus color came into the stream with the same version, so one test serves
  // both.
  const bool focusStored = Version >= versions::kColorFocused;
  WantReturns = focusStored ? ReadU8(Stream) : uint8_t{0};
  ColorFocused = focusStored ? ReadU32(Stream) : kOldColorFocused;
}

void TLmxMemoField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskField::WriteToStream(Stream);
  WriteStr(Stream, MemoText);
  WriteU8(Stream, AllowExport);
  WriteU8(Stream, PlainText);
  // The newest layout holds all of these values, so nothing is conditional here.
  WriteU8(Stream, WantReturns);
  WriteU32(Stream, ColorFocused);
}

// ---- picture fields

TLmxPictureField::TLmxPictureField() : TLmxMaskField(etPicture, 1) {}

std::unique_ptr<TLmxMaskElement> TLmxPictureField::NewOfSameClass() const {
  return std::make_unique<TLmxPictureField>();
}

void TLmxPictureField::AssignElement(const TLmxMaskElement& Source) {
  TLmxMaskField::AssignElement(Source);
  const auto& source = SameFieldClass<TLmxPictureField>(Source);
  PictureText = source.PictureText;
  ShowMode = source.ShowMode;
  AllowExport = source.AllowExport;
  // Copied from object to object, although the stream does not carry it.
  Action = source.Action;
}

void TLmxPictureField::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  TLmxMaskField::ReadFromStream(Stream, Version);
  PictureText = ReadStr(Stream);
  ShowMode = ReadI16(Stream);
  AllowExport = ReadU8(Stream);
  // The stream has no action for picture fields. Resetting it keeps an object that is read again
  // from holding on to its earlier action.
  Action = {};
}

void TLmxPictureField::WriteToStream(platform::Stream& Stream) const {
  TLmxMaskField::WriteToStream(Stream);
  WriteStr(Stream, PictureText);
  WriteI16(Stream, ShowMode);
  WriteU8(Stream, AllowExport);
}

} // namespace nvx::forms
