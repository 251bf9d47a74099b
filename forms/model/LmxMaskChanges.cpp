// Taking a user's changes into an element as read: a setting changes only
// where the control that shows the element wrote something else than when
// it was built, so what no control shows, and values a control cannot
// reproduce exactly (positions in form units, frame codes), stay as read.

#include "forms/model/LmxMaskIO.h"
#include "foundation/hvUtils.h"

namespace nvx::forms {

namespace {

// The rule that the TakeChanges methods below apply field by field; it needs only operator== and
// assignment on T. With Field read as 103 and Built as 100, a Now of 100 leaves the 103 standing,
// while a Now of 120 puts 120 in. Field itself is not compared, so a difference between Field and
// Built has no effect on its own.
template <typename T>
void Take(T& Field, const T& Built, const T& Now) {
  if (!(Now == Built)) Field = Now;
}

// Folds Take over a list of member pointers, so each field is decided by itself and one change
// does not drag the others along. A field left out of the caller's list keeps its value in Into.
template <typename C, typename... F>
void TakeFields(C& Into, const C& Built, const C& Now, F C::*... Fields) {
  (Take(Into.*Fields, Built.*Fields, Now.*Fields), ...);
}

// Built and Now as the class T; nullptr when they are of another.
template <typename T>
std::pair<const T*, const T*> AsClass(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  // dynamic_cast also accepts classes derived from T, and the chained calls depend on that: when
  // Built and Now are reference elements, the call made for TLmxTextElement still finds its T.
  const auto* built = dynamic_cast<const T*>(&Built);
  const auto* now = dynamic_cast<const T*>(&Now);
  // One failed cast drops both pointers, so callers need to test just one of them.
  if (built == nullptr || now == nullptr) return {nullptr, nullptr};
  return {built, now};
}

// The fields of class T that Now changed, when Built and Now are of T.
template <typename T, typename... F>
void TakeOwnFields(T& Into, const TLmxMaskElement& Built, const TLmxMaskElement& Now, F T::*... Fields) {
  // A class mismatch raises nothing: the fields of T stay as they are, while those of the base
  // classes may already have been taken by the call before.
  if (const auto [built, now] = AsClass<T>(Built, Now); built != nullptr) TakeFields<T>(Into, *built, *now, Fields...);
}

// Makes two forms comparable through what they would write: equal bytes count as an equal form.
// The bytes are copied out because the local stream ends with this function.
std::vector<uint8_t> FormBytes(const TLmxMask& Form) {
  ThvMemoryStream stream;
  Form.WriteToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

} // namespace

// Handles the fields shared by all elements. The overrides below reach it through their base class
// call, before they take their own fields. It changes this element in place and does not look at
// the classes of Built and Now.
void TLmxMaskElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  // Place and size are taken apart: a moved control keeps the size read
  // unless its own size changed too (a control may not take every size).
  const int width = Right - Left;
  // Both sizes have to be measured before TakeFields runs, because that call may overwrite Left
  // and Top.
  const int height = Bottom - Top;
  // Right and Bottom are missing from this list because they are worked out below from the new
  // corner and the chosen size. Taking them here would bring in the control's own size with a mere
  // move.
  TakeFields<TLmxMaskElement>(*this, Built, Now, &TLmxMaskElement::Name, &TLmxMaskElement::Hint, &TLmxMaskElement::Left,
                              &TLmxMaskElement::Top, &TLmxMaskElement::FrameCode, &TLmxMaskElement::Color,
                              &TLmxMaskElement::FontNo, &TLmxMaskElement::ElementByte, &TLmxMaskElement::Visible,
                              &TLmxMaskElement::TypeCode, &TLmxMaskElement::SubKind, &TLmxMaskElement::Anchors);
  // The control's sizes are compared with each other and not with the size read, so a control that
  // turns a width of 100 into 98 both times counts as not resized.
  const int builtWidth = Built.Right - Built.Left;
  const int builtHeight = Built.Bottom - Built.Top;
  const int nowWidth = Now.Right - Now.Left;
  const int nowHeight = Now.Bottom - Now.Top;
  // Left must be final here. With 10 to 110 read, Built at 10 to 108 and Now at 20 to 118, Left
  // has become 20 and both control widths are 98, so the read width of 100 gives a Right of 120.
  // Had Now ended at 128, its width of 108 would give 128.
  Right = static_cast<int16_t>(Left + (nowWidth != builtWidth ? nowWidth : width));
  // Height is decided apart from width, so a control that was only made wider keeps the height
  // read.
  Bottom = static_cast<int16_t>(Top + (nowHeight != builtHeight ? nowHeight : height));
}

// The overrides from here on follow one pattern: the direct base class takes its fields first,
// then the class takes those it adds. A new field in a class has to be added to its list here, or
// a user's change to it is lost.
void TLmxTextElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxTextElement>(*this, Built, Now, &TLmxTextElement::Alignment, &TLmxTextElement::LineCount);
}

// Lines is compared as one value, so a change in a single line replaces the whole list with that
// of Now.
void TLmxFormattedTextElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxTextElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxFormattedTextElement>(*this, Built, Now, &TLmxFormattedTextElement::Lines);
}

void TLmxLabelElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxTextElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxLabelElement>(*this, Built, Now, &TLmxLabelElement::Caption);
}

void TLmxExpressionElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxTextElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxExpressionElement>(*this, Built, Now, &TLmxExpressionElement::DecNum,
                                       &TLmxExpressionElement::FormulaKind, &TLmxExpressionElement::Formula);
}

// The chain runs through the expression and text classes to TLmxMaskElement, so each level names
// only its own fields.
void TLmxReferenceElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxExpressionElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxReferenceElement>(*this, Built, Now, &TLmxReferenceElement::Action);
}

void TLmxLineElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxLineElement>(*this, Built, Now, &TLmxLineElement::Orientation, &TLmxLineElement::Style,
                                 &TLmxLineElement::Direction);
}

// Glyph and Action are each taken whole: a change in one part of the action brings over the
// complete action of Now.
void TLmxMacroField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxMacroField>(*this, Built, Now, &TLmxMacroField::Caption, &TLmxMacroField::Action,
                                &TLmxMacroField::MacroText, &TLmxMacroField::Glyph);
}

void TLmxLogoField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxLogoField>(*this, Built, Now, &TLmxLogoField::ShowMode, &TLmxLogoField::Embedded,
                               &TLmxLogoField::FileName, &TLmxLogoField::Picture, &TLmxLogoField::Action);
}

// The sub-form is the exception to the field lists, as it sits behind a pointer: comparing the
// pointers would only tell whether they are the same object. Its written bytes are compared
// instead, and on a difference the existing sub-form is filled from that of Now, so ownership does
// not change hands.
void TLmxConnectionField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxConnectionField>(*this, Built, Now, &TLmxConnectionField::TableName, &TLmxConnectionField::Options,
                                     &TLmxConnectionField::Sorting, &TLmxConnectionField::GridColor,
                                     &TLmxConnectionField::MasterName, &TLmxConnectionField::Action);
  // The grid writes its columns as a whole sub-form.
  if (const auto [built, now] = AsClass<TLmxConnectionField>(Built, Now);
      built != nullptr && FormBytes(*built->subForm_) != FormBytes(*now->subForm_))
    subForm_->AssignMask(*now->subForm_);
}

// The pages are not part of this merge: pages added, dropped or changed in Now do not arrive
// through this method. The record of a single page is merged by TLmxMaskPage::TakeRecordChanges.
void TLmxPageControlElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxPageControlElement>(*this, Built, Now, &TLmxPageControlElement::ShowTabs,
                                        &TLmxPageControlElement::AlignClient, &TLmxPageControlElement::TabFontNo);
}

// Captions and CardActions are two lists taken separately, each as a whole. One edited caption
// replaces all captions, while the actions stay as read unless they differ too.
void TLmxCardElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxCardElement>(*this, Built, Now, &TLmxCardElement::CardText1, &TLmxCardElement::CardText2,
                                 &TLmxCardElement::Captions, &TLmxCardElement::CardActions, &TLmxCardElement::Action);
}

void TLmxTimerElement::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxTimerElement>(*this, Built, Now, &TLmxTimerElement::Enabled, &TLmxTimerElement::Interval,
                                  &TLmxTimerElement::Action);
}

void TLmxHTMLCommand::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxHTMLCommand>(*this, Built, Now, &TLmxHTMLCommand::CommandText);
}

void TLmxMaskField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskElement::TakeChanges(Built, Now);
  TakeOwnFields<TLmxMaskField>(*this, Built, Now, &TLmxMaskField::ColumnName, &TLmxMaskField::ReadOnly,
                               &TLmxMaskField::EnableNewOnly, &TLmxMaskField::EnableCondition,
                               &TLmxMaskField::OnDblClick, &TLmxMaskField::OnEnter, &TLmxMaskField::OnChange,
                               &TLmxMaskField::OnExit);
}

// Limits are decided one by one like the other fields, so a changed MaxInt leaves MinInt as read.
void TLmxInputField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxInputField>(*this, Built, Now, &TLmxInputField::ColorFocused, &TLmxInputField::InputWord,
                                &TLmxInputField::Alignment, &TLmxInputField::DecNum, &TLmxInputField::AutoEntryKind,
                                &TLmxInputField::AutoEntry, &TLmxInputField::Preset, &TLmxInputField::CheckKind,
                                &TLmxInputField::MinInt, &TLmxInputField::MaxInt, &TLmxInputField::MinFloat,
                                &TLmxInputField::MaxFloat, &TLmxInputField::Constraint, &TLmxInputField::ErrorMessage,
                                &TLmxInputField::Pattern, &TLmxInputField::PatternText, &TLmxInputField::EntryHelpKind,
                                &TLmxInputField::ValueList, &TLmxInputField::LookupTable, &TLmxInputField::LookupForm,
                                &TLmxInputField::LookupColumns, &TLmxInputField::Password, &TLmxInputField::Comment,
                                &TLmxInputField::LookupFilter, &TLmxInputField::LookupIndexName);
}

void TLmxAdlField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxInputField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxAdlField>(*this, Built, Now, &TLmxAdlField::LookupFormName, &TLmxAdlField::AdlWord);
}

void TLmxSelectionField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxInputField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxSelectionField>(*this, Built, Now, &TLmxSelectionField::Choices);
}

void TLmxYesNoField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxInputField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxYesNoField>(*this, Built, Now, &TLmxYesNoField::Caption);
}

void TLmxDateTimePickerField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxInputField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxDateTimePickerField>(*this, Built, Now, &TLmxDateTimePickerField::ShowClearButton,
                                         &TLmxDateTimePickerField::ShowNowButton, &TLmxDateTimePickerField::TimePortion,
                                         &TLmxDateTimePickerField::MaxDateTime, &TLmxDateTimePickerField::MinDateTime);
}

// ColorFocused is listed here as well as in TLmxInputField because a memo builds on TLmxMaskField
// directly and does not pass through the input field's list.
void TLmxMemoField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxMemoField>(*this, Built, Now, &TLmxMemoField::MemoText, &TLmxMemoField::AllowExport,
                               &TLmxMemoField::PlainText, &TLmxMemoField::WantReturns, &TLmxMemoField::ColorFocused);
}

void TLmxPictureField::TakeChanges(const TLmxMaskElement& Built, const TLmxMaskElement& Now) {
  TLmxMaskField::TakeChanges(Built, Now);
  TakeOwnFields<TLmxPictureField>(*this, Built, Now, &TLmxPictureField::PictureText, &TLmxPictureField::ShowMode,
                                  &TLmxPictureField::AllowExport, &TLmxPictureField::Action);
}

// ---- page records

void TLmxMaskPage::CopyRecordTo(TLmxMaskPage& Page) const {
  Page.PageType = PageType;
  Page.Name = Name;
  Page.Width = Width;
  Page.Height = Height;
  Page.Color = Color;
  Page.PageWord1 = PageWord1;
  Page.PageWord2 = PageWord2;
  Page.EnableCondition = EnableCondition;
  Page.PageByte = PageByte;
}

// The new page carries the record only, without elements, and belongs to the caller.
std::unique_ptr<TLmxMaskPage> TLmxMaskPage::CloneRecord() const {
  auto page = std::make_unique<TLmxMaskPage>();
  CopyRecordTo(*page);
  return page;
}

// Needed so that a group page is cloned as a group page. CopyRecordTo covers just the common
// record, so the two group fields are copied here.
std::unique_ptr<TLmxMaskPage> TLmxGroupPage::CloneRecord() const {
  auto page = std::make_unique<TLmxGroupPage>();
  CopyRecordTo(*page);
  page->GroupExpression = GroupExpression;
  page->GroupText2 = GroupText2;
  return page;
}

// Merges the same record fields that CopyRecordTo copies, except PageType, which stays as read.
// The group fields of TLmxGroupPage are not touched here either.
void TLmxMaskPage::TakeRecordChanges(const TLmxMaskPage& Built, const TLmxMaskPage& Now) {
  Take(Name, Built.Name, Now.Name);
  Take(Width, Built.Width, Now.Width);
  Take(Height, Built.Height, Now.Height);
  Take(Color, Built.Color, Now.Color);
  Take(PageWord1, Built.PageWord1, Now.PageWord1);
  Take(PageWord2, Built.PageWord2, Now.PageWord2);
  Take(EnableCondition, Built.EnableCondition, Now.EnableCondition);
  Take(PageByte, Built.PageByte, Now.PageByte);
}

} // namespace nvx::forms
