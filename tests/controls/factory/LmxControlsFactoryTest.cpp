// The control factory: the class of every element kind at every place, the
// making, binding and reading of the classes built, read errors, and the
// registry of control classes.
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsGridButtons.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"
#include "controls/core/LmxControlBase.h"

using namespace controls;
using namespace nvx::forms;
using nvx::dataset::TNvxDataType;

namespace {

// Where the element sits: on a window, in the form editor, inside a grid.
enum class FactorySpot { Window, Designing, Grid };

// One row of the choice table. All fields from TypeCode to Visible shape the element, Spot shapes
// the place, and Expected is the answer wanted. Rows are filled by position, so a field added in
// the middle has to be added at the same position in every row.
struct FactoryCase {
  const char* Label;
  int16_t TypeCode;
  int16_t SubKind;
  int16_t EntryHelp;   // input fields only
  // An empty string leaves a data field without a column, which is how the rows ask for the
  // unbound class of a pair such as TLmxEdit and TLmxDBEdit.
  const char* Column;  // data fields only
  uint8_t Lines;       // input fields: DecNum; other elements ignore it
  uint8_t Visible;
  FactorySpot Spot;
  // Rows name only as many members as they need and leave the rest at their defaults; a bare {}
  // means that no control is made. The third value is true for an edit of several lines, the
  // fourth for a macro shown as a link.
  TLmxControlChoice Expected;
};

// Spelled out only in rows that must reach a member behind the binding, as in {"TLmxEdit", kNone,
// true}.
constexpr auto kNone = TLmxControlBinding::None;
constexpr auto kField = TLmxControlBinding::Field;
constexpr auto kButton = TLmxControlBinding::Button;

// Builds the element through the model's own CreateMaskElement, so each row gets the real element
// class, and then overwrites the members that the choice depends on. The result is null when the
// model makes nothing for the code, and the caller has to check that.
std::unique_ptr<TLmxMaskElement> ElementOf(const FactoryCase& Case) {
  std::unique_ptr<TLmxMaskElement> element = CreateMaskElement(Case.TypeCode == etRadioAlias ? int16_t(etSelection) : Case.TypeCode);
  if (element == nullptr) return nullptr;
  element->Name = "Element";
  // Needed for the alias row: its object was created as etSelection, and only this assignment puts
  // etRadioAlias back, so that the choice is tried with the alias code itself.
  element->TypeCode = Case.TypeCode;
  element->SubKind = Case.SubKind;
  element->Visible = Case.Visible;
  // The casts sort out which members exist. A label passes through neither branch, while an input
  // field goes through both, because it is a data field as well and takes its column here.
  if (auto* field = dynamic_cast<TLmxMaskField*>(element.get())) field->ColumnName = Case.Column;
  if (auto* input = dynamic_cast<TLmxInputField*>(element.get())) {
    input->EntryHelpKind = Case.EntryHelp;
    input->DecNum = Case.Lines;
  }
  return element;
}

// A data source whose columns are "Text" (a string) and "Wide" (a wide string).
TLmxControlPlace PlaceAt(FactorySpot Spot, void* DataSource) {
  TLmxControlPlace place;
  place.DataSource = DataSource;
  // One Spot sets at most one of the two flags; Window leaves both false.
  place.ParentDesigning = Spot == FactorySpot::Designing;
  place.ParentIsGrid = Spot == FactorySpot::Grid;
  // Stands in for the column types of a table. "Memo" answers dtMemo, and a name outside the
  // three, such as "Nope" or "Pic", gives an empty optional, so the choice also meets a column
  // whose type is not known.
  place.ColumnType = [](const std::string& Column) -> std::optional<TNvxDataType> {
    if (Column == "Text") return TNvxDataType::dtString;
    if (Column == "Wide") return TNvxDataType::dtWideString;
    if (Column == "Memo") return TNvxDataType::dtMemo;
    return std::nullopt;
  };
  return place;
}

// Each row is run through ElementOf and PlaceAt, and the whole choice is compared at once, so a
// wrong binding or flag fails just as a wrong class does.
TEST(LmxControlsFactory, ChoosesTheClassOfEveryElementKindAtEveryPlace) {
  using S = FactorySpot;
  // Several rows differ in one value to show what decides. With 3 lines an unbound edit is
  // multi-line, and so is one on "Text"; the same edit on "Wide", "Memo" or the unknown "Nope" is
  // not. Entry help 0 gives an edit, 1 and 2 a combo box, 3 and 4 a lookup. A macro with Visible 0
  // becomes a link on a window but stays a button while designing.
  const FactoryCase cases[] = {
      // input fields by entry help; bound by a column or by designing
      {"edit", etInput, 0, 0, "", 1, 1, S::Window, {"TLmxEdit"}},
      {"edit bound", etInput, 0, 0, "Text", 1, 1, S::Window, {"TLmxDBEdit", kField}},
      {"edit designing", etInput, 0, 0, "", 1, 1, S::Designing, {"TLmxDBEdit", kField}},
      {"edit 3 lines", etInput, 0, 0, "", 3, 1, S::Window, {"TLmxEdit", kNone, true}},
      {"edit 3 lines text", etInput, 0, 0, "Text", 3, 1, S::Window, {"TLmxDBEdit", kField, true}},
      {"edit 3 lines wide", etInput, 0, 0, "Wide", 3, 1, S::Window, {"TLmxDBEdit", kField, false}},
      {"edit 3 lines memo", etInput, 0, 0, "Memo", 3, 1, S::Window, {"TLmxDBEdit", kField, false}},
      {"edit 3 lines unknown", etInput, 0, 0, "Nope", 3, 1, S::Window, {"TLmxDBEdit", kField, false}},
      {"value list", etInput, 0, 1, "", 1, 1, S::Window, {"TLmxComboBox"}},
      {"value list excl.", etInput, 0, 2, "Text", 1, 1, S::Window, {"TLmxDBComboBox", kField}},
      {"lookup", etInput, 0, 3, "", 1, 1, S::Window, {"TLmxLookupTableEdit"}},
      {"lookup bound", etInput, 0, 4, "Text", 1, 1, S::Window, {"TLmxDBLookupTableEdit", kField}},
      // pictures and memos: the grid's buttons whatever the sub-kind
      {"picture", etPicture, 0, 0, "", 1, 1, S::Window, {"TLmxImage"}},
      {"picture bound", etPicture, 0, 0, "Pic", 1, 1, S::Window, {"TLmxImage", kField}},
      {"picture button", etPicture, 2, 0, "Pic", 1, 1, S::Window, {"TLmxDBImageButton", kButton}},
      {"picture in grid", etPicture, 0, 0, "Pic", 1, 1, S::Grid, {"TLmxImageGridButton"}},
      {"picture button in grid", etPicture, 2, 0, "Pic", 1, 1, S::Grid, {"TLmxImageGridButton"}},
      {"memo", etMemo, 0, 0, "", 1, 1, S::Window, {"TLmxMemo"}},
      {"memo bound", etMemo, 0, 0, "Memo", 1, 1, S::Window, {"TLmxDBMemo", kField}},
      {"memo button", etMemo, 2, 0, "Memo", 1, 1, S::Window, {"TLmxDBMemoButton", kButton}},
      {"memo in grid", etMemo, 2, 0, "Memo", 1, 1, S::Grid, {"TLmxMemoGridButton"}},
      // yes/no and selections by sub-kind
      {"yes/no check box", etYesNo, 3, 0, "", 1, 1, S::Window, {"TLmxCheckBox"}},
      {"yes/no check box bound", etYesNo, 3, 0, "B", 1, 1, S::Window, {"TLmxDBCheckBox", kField}},
      {"yes/no combo", etYesNo, 0, 0, "B", 1, 1, S::Window, {"TLmxDBComboBox", kField}},
      {"selection radio", etSelection, 4, 0, "", 1, 1, S::Window, {"TLmxRadioGroup"}},
      {"selection combo", etSelection, 5, 0, "S", 1, 1, S::Window, {"TLmxDBComboBox", kField}},
      {"selection alias", etRadioAlias, 4, 0, "S", 1, 1, S::Window, {"TLmxDBRadioGroup", kField}},
      // always bound, even without a column
      {"link", etLink, 0, 0, "", 1, 1, S::Window, {"TLmxDBLookupTableEdit", kField}},
      {"auto-number", etAutoNo, 0, 0, "", 3, 1, S::Window, {"TLmxDBEdit", kField, false}},
      {"relation", etRelation, 0, 0, "", 1, 1, S::Window, {"TLmxDBRelationEdit", kField}},
      {"date", etDateTime, 0, 0, "", 1, 1, S::Window, {"TLmxDateTimePicker"}},
      {"date bound", etDateTime, 0, 0, "D", 1, 1, S::Window, {"TLmxDBDateTimePicker", kField}},
      // static elements
      {"grid", etConnection, 0, 0, "", 1, 1, S::Window, {"TLmxDataGrid"}},
      {"frame", etFrame, 0, 0, "", 1, 1, S::Window, {"TLmxLabeledBevel"}},
      {"label", etLabel, 0, 0, "", 1, 1, S::Window, {"TLmxLabel"}},
      {"formula", etExpression, 0, 0, "", 1, 1, S::Window, {"TLmxFormulaLabel"}},
      {"logo", etLogo, 0, 0, "", 1, 1, S::Designing, {"TLmxImage"}},
      {"macro", etMacro, 0, 0, "", 1, 1, S::Window, {"TLmxButton"}},
      {"macro as link", etMacro, 0, 0, "", 1, 0, S::Window, {"TLmxReferenceLabel", kNone, false, true}},
      {"macro hidden designing", etMacro, 0, 0, "", 1, 0, S::Designing, {"TLmxButton"}},
      {"line", etLine, 0, 0, "", 1, 1, S::Window, {"TLmxLine"}},
      {"reference", etReference, 0, 0, "", 1, 1, S::Window, {"TLmxReferenceLabel"}},
      {"timer", etTimer, 0, 0, "", 1, 1, S::Window, {"TLmxTimer"}},
      {"page control", etPageControl, 0, 0, "", 1, 1, S::Window, {"TLmxPageControl"}},
      // no control
      {"formatted text", etFormattedText, 0, 0, "", 1, 1, S::Window, {}},
      {"card", etCard, 0, 0, "", 1, 1, S::Window, {}},
      {"html command", etHTMLCommand, 0, 0, "", 1, 1, S::Window, {}},
      {"format", etFormat, 0, 0, "", 1, 1, S::Window, {}},
  };
  // Only the address is wanted: it makes the data source of each place something other than null.
  int dataSource = 0;
  for (const FactoryCase& c : cases) {
    // Puts the row's label into the failure message, since all rows fail on the same source line.
    SCOPED_TRACE(c.Label);
    const std::unique_ptr<TLmxMaskElement> element = ElementOf(c);
    // The next line dereferences the element, so this must be an ASSERT. It ends the whole test,
    // and the rows after a failing one are then not tried.
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(ChooseMaskControl(*element, PlaceAt(c.Spot, &dataSource)), c.Expected);
  }
}

// The counterpart of the row "edit 3 lines text": same column, same 3 lines, but a null data
// source. There the edit is multi-line, here it must not be, although the column type could still
// be asked.
TEST(LmxControlsFactory, ABoundEditWithoutADataSourceIsSingleLine) {
  auto input = std::make_unique<TLmxInputField>();
  input->ColumnName = "Text";
  input->DecNum = 3;
  EXPECT_FALSE(ChooseMaskControl(*input, PlaceAt(FactorySpot::Window, nullptr)).MultiLine);
}

TEST(LmxControlsFactory, AnUnknownEntryHelpIsRefusedWithTheElementName) {
  // Entry help runs from 0 to 4, as the table shows. The values -1 and 5 lie directly outside both
  // ends, and 100 lies far beyond.
  for (int16_t kind : {int16_t(-1), int16_t(5), int16_t(100)}) {
    SCOPED_TRACE(kind);
    TLmxInputField input;
    input.Name = "Kunde";
    input.EntryHelpKind = kind;
    try {
      // The default place has no parent, data source or column types, and the input names no
      // column, so the refusal rests on the entry help alone.
      ChooseMaskControl(input, {});
      // Reached only when nothing was thrown. An exception of another type passes the handler
      // below and is reported by the test framework as a failure.
      ADD_FAILURE() << "no error";
    } catch (const ELmxControlsFactory& error) {
      EXPECT_STREQ(error.what(), "Undefined entry help for mask element Kunde");
    }
  }
}

// Follows one label from its element to the finished widget: class, caption, parent, name and
// owner are checked in turn, and then an element kind that yields no control.
TEST(LmxControlsFactory, MakesOwnsAndReadsTheBuiltClasses) {
  QWidget parent;
  platform::ui::TUiOwner owner;
  TLmxControlPlace place;
  place.Owner = &owner;
  place.Parent = &parent;

  TLmxLabelElement label;
  label.Name = "Titel";
  label.Caption = "Kunden";
  ILmxMaskControl* control = CreateMaskControl(label, place);
  ASSERT_NE(control, nullptr);
  // CreateMaskControl returns the interface, so the class actually made can be seen only by
  // casting the widget behind it.
  auto* made = dynamic_cast<TLmxLabel*>(&control->Widget());
  ASSERT_NE(made, nullptr);
  // The caption comes from the element, so this shows that the control was not only made but also
  // read before it was returned.
  EXPECT_EQ(made->Caption(), "Kunden");
  EXPECT_EQ(made->parentWidget(), &parent);
  EXPECT_EQ(control->GetLmxName(), "Titel");
  EXPECT_EQ(owner.ComponentCount(), 1);

  // Formatted text has no control class. The answer is null without an error, and the count
  // staying at 1 shows that nothing was put into the owner on the way.
  TLmxFormattedTextElement formatted;
  EXPECT_EQ(CreateMaskControl(formatted, place), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// Checks the conversion on its own first and then its use by the factory, with the same hidden
// macro at two places that differ in the designing flag.
TEST(LmxControlsFactory, AHiddenMacroButtonShowsAsALinkOnAWindowAndAsAButtonInTheEditor) {
  QWidget parent;
  TLmxMacroField macro;
  macro.Name = "Drucken";
  macro.Hint = "Druckt";
  macro.Left = 24;
  macro.Right = 480;
  macro.Visible = 0;
  // The action kind is deliberately another than the link's. The conversion keeps the text
  // "Drucke()" but sets the kind to atMacro, whatever stood here.
  macro.Action = {atUrl, "Drucke()"};

  const std::unique_ptr<TLmxReferenceElement> link = MacroToReferenceElement(macro);
  EXPECT_EQ(link->Name, "Drucken");
  EXPECT_EQ(link->Hint, "Druckt");
  EXPECT_EQ(link->Right, 480);
  EXPECT_EQ(link->Color, clNoColor);
  EXPECT_EQ(link->Action, (TLmxMaskAction{atMacro, "Drucke()"}));
  // The macro has Visible 0, while the link made from it gets 1. Copying the value would hide the
  // link, and the check of the widget on the window further down would fail.
  EXPECT_EQ(link->Visible, 1);
  EXPECT_EQ(link->FrameCode, 0);
  EXPECT_EQ(link->LineCount, 0);

  TLmxControlPlace window;
  // No owner is set in this test. The widgets are children of parent, which deletes them when it
  // goes out of scope.
  window.Parent = &parent;
  ILmxMaskControl* onWindow = CreateMaskControl(macro, window);
  ASSERT_NE(dynamic_cast<TLmxReferenceLabel*>(&onWindow->Widget()), nullptr);
  // The parent is never shown, so isVisible would answer false for any child. isVisibleTo asks
  // whether the child would appear if the parent were shown.
  EXPECT_TRUE(onWindow->Widget().isVisibleTo(&parent));

  TLmxControlPlace editor = window;
  editor.ParentDesigning = true;
  ILmxMaskControl* inEditor = CreateMaskControl(macro, editor);
  EXPECT_NE(dynamic_cast<TLmxButton*>(&inEditor->Widget()), nullptr);
}

// A control whose element cannot be read, with an error text that would
// break a format.
class UnreadableControl final : public TLmxControl<QWidget> {
public:
  // The base receives the address of styles_ before that member is constructed, as bases come
  // first. It may keep the pointer, but the object can be used only once the member exists.
  explicit UnreadableControl(QWidget* Parent) : TLmxControl<QWidget>(Parent, &styles_) {}
  // Reading is the step that fails here. The text holds %s, %n and a lone percent sign at its end,
  // so using it as a format string would change it or fetch arguments that were never passed.
  void ReadProperties(const TLmxMaskElement&) override { throw ELmxMaskControl("Fehler %s%n 100%"); }
  ILmxMaskControl* Clone(platform::ui::TUiOwner*) override { return nullptr; }
  std::unique_ptr<TLmxMaskElement> CreateElement() override { return nullptr; }
  void WriteProperties(TLmxMaskElement&) override {}
  std::string GetElementType() const override { return "Label"; }
  TLmxFrameType GetFrameType() const override { return TLmxFrameType::ftNone; }
  void SetFrameType(TLmxFrameType) override {}
  void EasyDispatch(uint16_t, uint16_t, int16_t&, TLmxMemberCall&) override {}

private:
  platform::ui::TUiEditStyles styles_;
};

TEST(LmxControlsFactory, AReadErrorIsShownWithItsTextTakenLiterallyAndTheControlStays) {
  QWidget parent;
  TLmxControlRegistry classes;
  // The maker is entered under "TLmxLabel" because that is the class chosen for a label element.
  // Passing this registry to CreateMaskControl swaps the class for this one call and leaves the
  // common registry alone.
  classes.Register("TLmxLabel", [](QWidget* Parent, bool) -> ILmxMaskControl* { return new UnreadableControl(Parent); });
  TLmxControlPlace place;
  place.Parent = &parent;
  TLmxLabelElement label;
  label.Name = "Titel";

  platform::ui::ModalDriver driver;
  // The answer has to be waiting before the control is made, because the message opens inside
  // CreateMaskControl and that call returns only after it is closed.
  driver.AnswerMessage(1);
  ILmxMaskControl* control = CreateMaskControl(label, place, classes);
  // The failed reading does not discard the control: the caller still gets it, with the properties
  // left unread.
  EXPECT_NE(control, nullptr);
  // Guards the index below: with no record at all, Records()[0] would reach past the end.
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Caption, "Information");
  // The message is a fixed sentence, a line break and the text of the exception, character for
  // character. It goes through fromUtf8 because of the umlaut.
  EXPECT_EQ(driver.Records()[0].Text,
            QString::fromUtf8("Element-Eigenschaften können nicht gelesen werden.\r\nFehler %s%n 100%"));
}

// Compares two sources: the list of class names and the registry of makers. The first loop shows
// that every maker has a name in the list, the second makes one control for each of the 29 names.
TEST(LmxControlsFactory, TheRegistryNamesTheRegisteredClassesAndFindsThoseBuilt) {
  const std::vector<std::string_view>& names = LmxRegisteredClassNames();
  // A newly registered class changes this number and also needs its name in the loop below.
  EXPECT_EQ(names.size(), 29u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TLmxMemoGridButton"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TLmxTabSheet"), 1);
  for (const std::string& built : LmxControlClasses().Names())
    EXPECT_EQ(std::count(names.begin(), names.end(), built), 1) << built;

  QWidget parent;
  // One name is written in lower case on purpose: finding "tlmxformulalabel" shows that the lookup
  // ignores case.
  for (const char* name : {"TLmxLabel", "tlmxformulalabel", "TLmxReferenceLabel", "TLmxButton", "TLmxDataGrid", "TLmxLabeledBevel",
                           "TLmxLine", "TLmxEdit", "TLmxDBEdit", "TLmxCheckBox", "TLmxDBCheckBox", "TLmxComboBox",
                           "TLmxDBComboBox", "TLmxDateTimePicker", "TLmxDBDateTimePicker", "TLmxPageControl",
                           "TLmxTabSheet", "TLmxRadioGroup", "TLmxDBRadioGroup", "TLmxTimer", "TLmxImage",
                           "TLmxDBImageButton", "TLmxDBMemoButton", "TLmxLookupTableEdit", "TLmxDBLookupTableEdit",
                           "TLmxDBRelationEdit", "TLmxMemo", "TLmxDBMemo", "TLmxImageGridButton"}) {
    SCOPED_TRACE(name);
    const TLmxControlMaker* maker = LmxControlClasses().Find(name);
    ASSERT_NE(maker, nullptr);
    ILmxMaskControl* control = (*maker)(&parent, false);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Widget().parentWidget(), &parent);
    // Its name, published, is set through the inspector's text.
    auto* inspectable = dynamic_cast<controls::ILmxInspectable*>(&control->Widget());
    ASSERT_NE(inspectable, nullptr);
    const std::vector<QString> published = inspectable->PublishedProperties();
    // Not every class has to publish its name; those that don't are skipped. The continue ends the
    // pass for such a class, so checks meant for all classes belong above this line.
    if (std::find(published.begin(), published.end(), u"LmxName"_qs) == published.end()) continue;
    // The name is set as text and read back in two ways, through the control and through the
    // property, so a setter that reached only one of them would fail.
    EXPECT_TRUE(inspectable->SetPropertyText(u"LmxName"_qs, u"Umbenannt"_qs));
    EXPECT_EQ(control->GetLmxName(), "Umbenannt");
    EXPECT_EQ(inspectable->GetPropertyText(u"LmxName"_qs), u"Umbenannt"_qs);
  }
  // An unknown name is answered with null and not with an error, both for a control class outside
  // the registry and for a plain Qt class.
  EXPECT_EQ(LmxControlClasses().Find("TLmxMemoGridButton"), nullptr);
  EXPECT_EQ(LmxControlClasses().Find("QWidget"), nullptr);
}

// Every control class publishes its place once: the anchors, and the bounds
// that a text sets; a text that is no bound is refused.
TEST(LmxControlsFactory, EveryClassPublishesItsPlaceOnce) {
  QWidget parent;
  // Goes over the registry itself, so a class registered later is checked here without a change to
  // the test.
  for (const std::string& name : LmxControlClasses().Names()) {
    SCOPED_TRACE(name);
    ILmxMaskControl* control = (*LmxControlClasses().Find(name))(&parent, false);
    ASSERT_NE(control, nullptr);
    auto* inspectable = dynamic_cast<controls::ILmxInspectable*>(&control->Widget());
    ASSERT_NE(inspectable, nullptr);
    const std::vector<QString> published = inspectable->PublishedProperties();
    // Counting finds both faults at once: 0 when a class forgets the property, 2 when it publishes
    // again what its base already does.
    for (const char16_t* place : {u"Anchors", u"Left", u"Top", u"Width", u"Height"})
      EXPECT_EQ(std::count(published.begin(), published.end(), QString::fromUtf16(place)), 1)
          << QString::fromUtf16(place).toStdString();
    for (const QString& property : published)
      EXPECT_EQ(std::count(published.begin(), published.end(), property), 1) << property.toStdString();
    EXPECT_EQ(inspectable->GetPropertyText(u"Anchors"_qs), u"3"_qs) << "left and top";
    QWidget& widget = control->Widget();
    // The geometry is set on the widget directly, past the properties. Top must then read 20, the
    // y value, which shows that the property asks the widget and does not answer from a copy.
    widget.setGeometry(10, 20, 30, 40);
    EXPECT_EQ(inspectable->GetPropertyText(u"Top"_qs), u"20"_qs);
    EXPECT_TRUE(inspectable->SetPropertyText(u"Left"_qs, u"17"_qs));
    // Blanks around a number are accepted: " 5 " sets 5, as the position (17, 5) shows.
    EXPECT_TRUE(inspectable->SetPropertyText(u"Top"_qs, u" 5 "_qs));
    EXPECT_EQ(widget.pos(), QPoint(17, 5));
    if (dynamic_cast<TLmxLabel*>(&widget) == nullptr) { // a label's width follows its text
      EXPECT_TRUE(inspectable->SetPropertyText(u"Width"_qs, u"61"_qs));
      EXPECT_EQ(widget.width(), 61);
    }
    // Only the acceptance of the text is checked, not the resulting height, since a control may
    // hold on to a height of its own.
    EXPECT_TRUE(inspectable->SetPropertyText(u"Height"_qs, u"23"_qs)) << "a height the control may keep";
    // Empty text, a word, a negative height and a number too large are refused by returning false.
    // 40000, like -40000 for Left below, lies outside the range of a signed 16-bit integer.
    for (const char16_t* wrong : {u"", u"zehn", u"-1", u"40000"})
      EXPECT_FALSE(inspectable->SetPropertyText(u"Height"_qs, QString::fromUtf16(wrong)));
    EXPECT_FALSE(inspectable->SetPropertyText(u"Left"_qs, u"-40000"_qs));
    // The position is still the one set above, so the refused Left has not been applied in part.
    EXPECT_EQ(widget.pos(), QPoint(17, 5));
  }
}

TEST(LmxControlsFactory, ALaterRegistrationReplacesTheEarlier) {
  TLmxControlRegistry classes;
  // The first maker returns null, so a control at the end can come only from the second one. The
  // second name differs in case, yet one entry remains, and it is found under the first spelling.
  classes.Register("TLmxLabel", [](QWidget*, bool) -> ILmxMaskControl* { return nullptr; });
  classes.Register("tlmxlabel", [](QWidget* Parent, bool) -> ILmxMaskControl* { return new TLmxLabel(Parent); });
  ASSERT_EQ(classes.Names().size(), 1u);
  QWidget parent;
  EXPECT_NE((*classes.Find("TLmxLabel"))(&parent, false), nullptr);
}

} // namespace

// A memo column inside a grid becomes the memo cell button, which only a grid
// makes; its window, like a form memo button's, is a memo over its column.
TEST(LmxControlsFactory, AGridsMemoColumnIsACellButtonWhoseWindowIsAMemo) {
  QWidget parent;
  platform::ui::TUiOwner owner;
  TLmxControlPlace place;
  place.Owner = &owner;
  place.Parent = &parent;

  TLmxConnectionField gridElement;
  gridElement.Name = "Liste";
  // The sub-form describes columns by two parallel pages: the first holds the header labels, the
  // second the cell elements, and the entries at the same index make one column. One entry on each
  // page gives the single column counted below.
  auto headers = std::make_unique<TLmxMaskPage>();
  auto header = std::make_unique<TLmxLabelElement>();
  header->Name = "KopfNotiz";
  header->Caption = "Notiz";
  headers->AddElement(std::move(header));
  auto columns = std::make_unique<TLmxMaskPage>();
  auto memo = std::make_unique<TLmxMemoField>();
  memo->Name = "Notiz";
  memo->ColumnName = "Notiz";
  // On a window this sub-kind gives TLmxDBMemoButton; inside a grid the memo becomes
  // TLmxMemoGridButton.
  memo->SubKind = 2;
  columns->AddElement(std::move(memo));
  // Cleared first, so that the headers become page 0 and the columns page 1.
  gridElement.SubForm()->ClearPages();
  gridElement.SubForm()->AddPage(std::move(headers));
  gridElement.SubForm()->AddPage(std::move(columns));

  ILmxMaskControl* control = CreateMaskControl(gridElement, place);
  ASSERT_NE(control, nullptr);
  auto* grid = dynamic_cast<TLmxDataGrid*>(control);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->DataGridColumns().Count(), 1);
  auto* button = dynamic_cast<TLmxMemoGridButton*>(grid->DataGridColumns().GetColumn(0).EditControl());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(LmxControlClasses().Find("TLmxMemoGridButton"), nullptr) << "not one of the environment's classes";
  // The window is opened before it is asked for, since Window() is to return the memo that
  // OpenWindow has put into it.
  button->OpenWindow();
  EXPECT_NE(dynamic_cast<TLmxDBMemo*>(button->Window()), nullptr);

  // The form's button comes from the common registry, and its maker must have filled in
  // MemoWindowMaker. The check is only that something is set there; it is not called.
  auto* formButton = dynamic_cast<TLmxDBMemoButton*>((*LmxControlClasses().Find("TLmxDBMemoButton"))(&parent, false));
  ASSERT_NE(formButton, nullptr);
  EXPECT_TRUE(static_cast<bool>(formButton->MemoWindowMaker));
}
