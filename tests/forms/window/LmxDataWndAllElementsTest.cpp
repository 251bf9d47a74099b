// A form with an element of every kind over a table with a column of every
// type the bound elements need: the data window's own factory builds it,
// every kind that has a control gets one, the bound controls show the first
// record, and a grab of the window is kept for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "platform/ui/ModalDriver.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

// The kinds whose elements the factory gives no control: the window tells
// the user once per element and builds the rest.
const std::vector<int16_t> kAllElementsWithoutControl = {etFormat, etFormattedText, etHTMLCommand, etCard};

// Used as the check of a case: true for a control of type T or one derived from it, false for
// another type and for no control at all.
template <class T>
bool AllElementsIsA(ILmxMaskControl* Control) {
  return Control != nullptr && dynamic_cast<T*>(Control) != nullptr;
}

// One element of the form: its kind, its column (empty: none) and the
// control the window must have made of it.
struct TAllElementsCase {
  const char* Name;
  int16_t TypeCode;
  int16_t SubKind;  // -1: the kind's own
  // Never null: an empty text means no column, and the test looks at its first character to decide
  // whether to compare the bound field.
  const char* Column;
  // Left empty where no control may be built; the test takes that as the demand that none is
  // found.
  std::function<bool(ILmxMaskControl*)> IsExpected;
};

// The order carries meaning. The index of a case sets its place on the form, and the four kinds
// without control must stand in the order of kAllElementsWithoutControl, since the messages are
// compared in sequence.
std::vector<TAllElementsCase> AllElementsCases() {
  using namespace controls;
  // Some columns appear twice with another sub-kind, because the sub-kind picks the control:
  // JaNein gives a check box with 3 and a combo box with 0, Notiz gives a memo by default and a
  // button with 2.
  return {
      {"Kopf", etLabel, -1, "", AllElementsIsA<TLmxLabel>},
      {"Rahmen", etFrame, -1, "", AllElementsIsA<TLmxLabeledBevel>},
      {"Formel", etExpression, -1, "", AllElementsIsA<TLmxFormulaLabel>},
      {"Verweis", etReference, -1, "", AllElementsIsA<TLmxReferenceLabel>},
      {"Logo", etLogo, -1, "", AllElementsIsA<TLmxImage>},
      {"Makro", etMacro, -1, "", AllElementsIsA<TLmxButton>},
      {"Linie", etLine, -1, "", AllElementsIsA<TLmxLine>},
      {"Uhr", etTimer, -1, "", AllElementsIsA<TLmxTimer>},
      {"Seiten", etPageControl, -1, "", AllElementsIsA<TLmxPageControl>},
      {"Tabelle", etConnection, -1, "", AllElementsIsA<TLmxDataGrid>},
      {"Format", etFormat, -1, "", nullptr},
      {"Textblock", etFormattedText, -1, "", nullptr},
      {"Html", etHTMLCommand, -1, "", nullptr},
      {"Karten", etCard, -1, "", nullptr},
      {"Text", etInput, -1, "Text", AllElementsIsA<TLmxDBEdit>},
      {"Zahl", etInput, -1, "Zahl", AllElementsIsA<TLmxDBEdit>},
      {"Betrag", etInput, -1, "Betrag", AllElementsIsA<TLmxDBEdit>},
      {"Nr", etAutoNo, -1, "Nr", AllElementsIsA<TLmxDBEdit>},
      {"Datum", etDateTime, -1, "Datum", AllElementsIsA<TLmxDBDateTimePicker>},
      {"Zeit", etInput, -1, "Zeit", AllElementsIsA<TLmxDBEdit>},
      {"Stempel", etDateTimeAlias, -1, "Stempel", AllElementsIsA<TLmxDBDateTimePicker>},
      {"JaNein", etYesNo, 3, "JaNein", AllElementsIsA<TLmxDBCheckBox>},
      {"JaNeinListe", etYesNo, 0, "JaNein", AllElementsIsA<TLmxDBComboBox>},
      {"Farbe", etSelection, 5, "Farbe", AllElementsIsA<TLmxDBComboBox>},
      {"FarbeRadio", etRadioAlias, -1, "Farbe", AllElementsIsA<TLmxDBRadioGroup>},
      {"Partner", etLink, -1, "Partner", AllElementsIsA<TLmxDBLookupTableEdit>},
      {"Partners", etRelation, -1, "Partners", AllElementsIsA<TLmxDBRelationEdit>},
      {"Notiz", etMemo, -1, "Notiz", AllElementsIsA<TLmxDBMemo>},
      {"NotizKnopf", etMemo, 2, "Notiz", AllElementsIsA<TLmxDBMemoButton>},
      {"Bild", etPicture, -1, "Bild", AllElementsIsA<TLmxImage>},
      {"BildKnopf", etPicture, 2, "Bild", AllElementsIsA<TLmxDBImageButton>},
  };
}

// A grid over the window's table with one column, Text.
void FillAllElementsGrid(TLmxConnectionField& Grid) {
  // The sub-form of a grid has two pages, the headers on the first and the columns on the second,
  // and they belong together by position. One of each is the smallest valid grid.
  auto header = std::make_unique<TLmxLabelElement>();
  header->Name = "KopfText";
  header->Caption = "Text";
  header->Right = 1600;
  auto column = std::make_unique<TLmxInputField>();
  column->Name = "SpalteText";
  column->ColumnName = "Text";
  auto headers = std::make_unique<TLmxMaskPage>();
  headers->AddElement(std::move(header));
  auto columns = std::make_unique<TLmxMaskPage>();
  columns->AddElement(std::move(column));
  // Cleared first, so that the two pages added next are the first and the last, as the test of the
  // malformed grid expects.
  Grid.SubForm()->ClearPages();
  Grid.SubForm()->AddPage(std::move(headers));
  Grid.SubForm()->AddPage(std::move(columns));
  Grid.TableName = "#";
}

// The element of a case, placed in columns of eleven rows (a grid in the
// ninth row also takes the tenth, whose format element has no control).
std::unique_ptr<TLmxMaskElement> AllElementsElement(const TAllElementsCase& Case, int Index) {
  std::unique_ptr<TLmxMaskElement> element = CreateMaskElement(Case.TypeCode);
  element->Name = Case.Name;
  // A negative sub-kind leaves the value the element was created with.
  if (Case.SubKind >= 0) element->SubKind = Case.SubKind;
  // Elements fill a column from top to bottom before the next begins. Index 14, the Text field,
  // gives column 1 and row 3, so its left edge is 1040 and its top 370.
  const int column = Index / 11;
  const int row = Index % 11;
  element->Left = static_cast<int16_t>(40 + column * 1000);
  element->Top = static_cast<int16_t>(40 + row * 110);
  element->Right = static_cast<int16_t>(element->Left + 900);
  element->Bottom = static_cast<int16_t>(element->Top + 90);
  // Each cast that succeeds sets the property its type has, and the others do nothing. One element
  // may pass several of them: a yes/no field bound to a column gets its column name and its
  // caption.
  if (auto* field = dynamic_cast<TLmxMaskField*>(element.get())) field->ColumnName = Case.Column;
  if (auto* label = dynamic_cast<TLmxLabelElement*>(element.get())) label->Caption = Case.Name;
  if (auto* formula = dynamic_cast<TLmxExpressionElement*>(element.get())) formula->Formula = "Zahl * 2";
  if (auto* macro = dynamic_cast<TLmxMacroField*>(element.get())) macro->Caption = Case.Name;
  if (auto* yesNo = dynamic_cast<TLmxYesNoField*>(element.get())) yesNo->Caption = Case.Name;
  // The same order as in the enum column of the table, so Gruen is item 1 in both.
  if (auto* choice = dynamic_cast<TLmxSelectionField*>(element.get())) choice->Choices = {"Rot", "Gruen", "Blau"};
  if (auto* grid = dynamic_cast<TLmxConnectionField*>(element.get())) {
    FillAllElementsGrid(*grid);
    // Taller than a row: in row 9 the grid reaches from 1030 to 1230, over the top of row 10 at
    // 1140.
    element->Bottom = static_cast<int16_t>(element->Top + 200);
  }
  // One page with one label inside, so that the control has something to build; the test looks for
  // the page's caption.
  if (auto* pages = dynamic_cast<TLmxPageControlElement*>(element.get())) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Seite";
    auto inner = std::make_unique<TLmxLabelElement>();
    inner->Name = "Innen";
    inner->Caption = "Innen";
    page->AddElement(std::move(inner));
    pages->AddPage(std::move(page));
  }
  return element;
}

// Prepares the engine, a new folder database with the tables Partner and Alle, and two records.
// The window is left to each test, because building the form is what is tested. driver_ exists
// before that, so messages shown during the building are recorded.
class DataWindowAllElements : public ::testing::Test {
protected:
  DataWindowAllElements() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWindowAllElements() override {
    // The window lets go of its table before the database goes, and both are gone before the
    // engine stops.
    window_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir_.File("private");
    const std::string location = dir_.File("db");
    // A fatal assertion inside the callback leaves only the callback. The outer macro turns such a
    // failure into an end of SetUp, so no test runs over half a database.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      // Created before the main table, whose link and relation columns refer to it by name.
      apitest::TTableDefinition partners;
      partners.Spec.Name = "Partner";
      partners.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Id", ctRecordId, 1, "Name")};
      ASSERT_EQ(partners.Create(session), 0);
      apitest::TTableDefinition all;
      all.Spec.Name = "Alle";
      all.Spec.Level = 5;
      using datasettest::Nullable;
      // All columns but the record number may be empty, which the second record needs: it sets
      // nothing but Text.
      all.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1),
                     Nullable(apitest::ColumnSpec("Text", ctString, 40)),
                     Nullable(apitest::ColumnSpec("Zahl", ctLongInt)),
                     Nullable(apitest::ColumnSpec("Betrag", ctFloat)),
                     Nullable(apitest::ColumnSpec("Datum", ctDate)),
                     Nullable(apitest::ColumnSpec("Zeit", ctTime)),
                     Nullable(apitest::ColumnSpec("Stempel", ctTimeStamp)),
                     Nullable(apitest::ColumnSpec("JaNein", ctBoolean)),
                     Nullable(apitest::ColumnSpec("Notiz", ctMemo)),
                     Nullable(apitest::ColumnSpec("Bild", ctBlob)),
                     Nullable(apitest::ColumnSpec("Farbe", ctEnum, 0, "Rot,Gruen,Blau")),
                     Nullable(apitest::ColumnSpec("Partner", ctLink, 0, "Partner")),
                     Nullable(apitest::ColumnSpec("Partners", ctRelation, 0, "Partner"))};
      ASSERT_EQ(all.Create(session), 0);
      // The names that the link "K2" and the relation "K1/K3" of the first record refer to.
      datasettest::FillTextColumn(session, u"Partner", "Name", {"K1", "K2", "K3"});
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("AlleDb");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    // Needs the database object above, because the table finds it by the name AlleDb.
    FillFirstRecords();
  }

  // Returned closed; the caller or the window it is given to opens it.
  std::unique_ptr<nvx::dataset::TNvxTable> NewTable(const char* Name) const {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("AlleDb");
    table->SetTableName(Name);
    return table;
  }

  // Two records, the first with every column set.
  void FillFirstRecords() {
    auto table = NewTable("Alle");
    table->Open();
    table->Append();
    // Nr is not set here. The record number comes from the engine, and the test expects 1 for this
    // first record.
    table->FieldByName("Text").SetAsString("erster Satz");
    table->FieldByName("Zahl").SetAsInteger(4711);
    // Numbers and dates are given as text in German form, with a decimal comma and the day first.
    // The controls are later expected to show them the same way.
    table->FieldByName("Betrag").SetAsString("3,5");
    table->FieldByName("Datum").SetAsString("24.12.2024");
    table->FieldByName("Zeit").SetAsString("12:30");
    table->FieldByName("Stempel").SetAsString("24.12.2024 18:45");
    table->FieldByName("JaNein").SetAsBoolean(true);
    table->FieldByName("Notiz").SetAsString("eine Notiz");
    table->FieldByName("Farbe").SetAsString("Gruen");
    table->FieldByName("Partner").SetAsString("K2");
    // Two partners in one value, separated by a slash; the relation control shows them one per
    // line.
    table->FieldByName("Partners").SetAsString("K1/K3");
    table->Post();
    table->Append();
    table->FieldByName("Text").SetAsString("zweiter Satz");
    table->Post();
    // Closed before the window opens a table object of its own on the same data.
    table->Close();
  }

  // The form of every case, saved as a file.
  std::string AllElementsForm() const {
    // The form goes through a file, so that the window reads and builds it as it would any saved
    // form.
    TLmxMask form;
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Alle";
    const std::vector<TAllElementsCase> cases = AllElementsCases();
    for (size_t i = 0; i < cases.size(); ++i)
      page->AddElement(AllElementsElement(cases[i], static_cast<int>(i)));
    form.ClearPages();
    form.AddPage(std::move(page));
    const std::string file = dir_.File("alle.frm");
    SaveFormFile(form, file);
    return file;
  }

  // Reads from the current record of the window's table, so it shows whether the window really
  // stands on the first record before the controls are compared.
  std::string Column(const char* Name) const { return window_->Table()->FieldByName(Name).AsString(); }

  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TLmxDataWindow> window_;
  platform::ui::ModalDriver driver_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(DataWindowAllElements, EveryKindBuildsOverARealTableAndShowsTheFirstRecord) {
  window_ = std::make_unique<TLmxDataWindow>();
  // The table comes first, then the form, and the data is opened last. The controls are therefore
  // already bound when the first record arrives.
  window_->SetTable(NewTable("Alle"));
  window_->LoadAndBuildForm(AllElementsForm());
  window_->OpenDataSets();
  window_->Table()->First();

  // Exactly the kinds without a control are reported, in form order.
  std::vector<QString> reported;
  // At this point the messages can only come from building the form and opening the data.
  for (const auto& record : driver_.Records()) reported.push_back(record.Text);
  std::vector<QString> expectedReports;
  for (int16_t code : kAllElementsWithoutControl)
    expectedReports.push_back(QString::asprintf("Unbekannter Element-Typ im Fomular %d.", code));
  // Compared as whole lists, so a surplus message, a lost one and a wrong order all fail.
  EXPECT_EQ(reported, expectedReports);

  for (const TAllElementsCase& c : AllElementsCases()) {
    SCOPED_TRACE(c.Name);
    ILmxMaskControl* control = window_->FindControlByName(c.Name);
    // Kinds without a control are done once none is found. The continue also keeps the empty
    // function from being called, which would throw.
    if (!c.IsExpected) {
      EXPECT_EQ(control, nullptr);
      continue;
    }
    EXPECT_TRUE(c.IsExpected(control));
    // The null test keeps a control that was not built from ending the run; the line above has
    // already reported it.
    if (control != nullptr && *c.Column != '\0') {
      EXPECT_EQ(control->GetDataField(), c.Column);
    }
  }
  // Skipped when the control is absent, since the loop has then failed for it already.
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(window_->FindControlByName("Seiten"))) {
    ASSERT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->Page(0)->Caption(), u"Seite"_qs);
  }
  ASSERT_EQ(Column("Text"), "erster Satz");

  // What the bound controls show of the first record.
  using namespace controls;
  auto* text = dynamic_cast<TLmxDBEdit*>(window_->FindControlByName("Text"));
  auto* number = dynamic_cast<TLmxDBEdit*>(window_->FindControlByName("Zahl"));
  auto* amount = dynamic_cast<TLmxDBEdit*>(window_->FindControlByName("Betrag"));
  auto* key = dynamic_cast<TLmxDBEdit*>(window_->FindControlByName("Nr"));
  auto* date = dynamic_cast<TLmxDBDateTimePicker*>(window_->FindControlByName("Datum"));
  auto* time = dynamic_cast<TLmxDBEdit*>(window_->FindControlByName("Zeit"));
  auto* stamp = dynamic_cast<TLmxDBDateTimePicker*>(window_->FindControlByName("Stempel"));
  auto* check = dynamic_cast<TLmxDBCheckBox*>(window_->FindControlByName("JaNein"));
  auto* colour = dynamic_cast<TLmxDBComboBox*>(window_->FindControlByName("Farbe"));
  auto* radio = dynamic_cast<TLmxDBRadioGroup*>(window_->FindControlByName("FarbeRadio"));
  auto* link = dynamic_cast<TLmxDBLookupTableEdit*>(window_->FindControlByName("Partner"));
  auto* relation = dynamic_cast<TLmxDBRelationEdit*>(window_->FindControlByName("Partners"));
  auto* memo = dynamic_cast<TLmxDBMemo*>(window_->FindControlByName("Notiz"));
  auto* grid = dynamic_cast<TLmxDataGrid*>(window_->FindControlByName("Tabelle"));
  // All casts are checked together before the first one is used, as a null pointer below would
  // crash the test.
  ASSERT_TRUE(text && number && amount && key && date && time && stamp && check && colour && radio && link && relation &&
              memo && grid);
  EXPECT_EQ(text->Text(), u"erster Satz"_qs);
  EXPECT_EQ(number->Text(), u"4711"_qs);
  EXPECT_EQ(amount->Text(), u"3,5"_qs);
  EXPECT_EQ(key->Text(), u"1"_qs);
  // Just the beginning is compared, so a time or seconds following it do not matter.
  EXPECT_TRUE(date->Text().startsWith(u"24.12.2024"_qs)) << date->Text().toStdString();
  EXPECT_TRUE(time->Text().startsWith(u"12:30"_qs)) << time->Text().toStdString();
  EXPECT_TRUE(stamp->Text().startsWith(u"24.12.2024 18:45"_qs)) << stamp->Text().toStdString();
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(colour->ShownText(), u"Gruen"_qs);
  // Items count from zero: of Rot, Gruen and Blau the second is set.
  EXPECT_EQ(radio->ItemIndex(), 1);
  EXPECT_EQ(link->Text(), u"K2"_qs);
  // The stored value "K1/K3" comes out as two lines.
  EXPECT_EQ(relation->Lines(), u"K1\nK3"_qs);
  EXPECT_EQ(memo->Text(), u"eine Notiz"_qs);
  // The grid runs over the window's own table and so has one row for each of the two records.
  EXPECT_EQ(grid->Model().rowCount(), 2);
  EXPECT_EQ(grid->Model().data(grid->Model().index(0, 0)).toString(), u"erster Satz"_qs);

  window_->show();
  // The grab is worth looking at only after the window has been exposed and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QImage grab = window_->grab().toImage();
  // Goes to the working directory under a fixed name, so a later run there replaces the picture.
  grab.save(QString::fromStdString((std::filesystem::current_path() / "datawindow-all-elements.png").string()));
  // The picture counts as drawn when one sampled point differs from its middle. Every third pixel
  // in both directions is enough for that, and both loops end at the first difference.
  const QRgb middle = grab.pixel(grab.width() / 2, grab.height() / 2);
  bool varied = false;
  for (int y = 0; y < grab.height() && !varied; y += 3)
    for (int x = 0; x < grab.width() && !varied; x += 3)
      varied = grab.pixel(x, y) != middle;
  EXPECT_TRUE(varied) << "the grab is not blank";
  window_->CloseDataSets();
}

// A grid whose sub-form pairs no header with each column is reported with
// its reading error, and the elements after it still build and show the
// record.
TEST_F(DataWindowAllElements, AMalformedGridIsReportedAndTheRestBuilds) {
  TLmxMask form;
  auto page = std::make_unique<TLmxMaskPage>();
  page->Name = "Alle";
  // No check is given because the cases here serve just to make elements; the function is not
  // called.
  const TAllElementsCase gridCase{"Kaputt", etConnection, -1, "", nullptr};
  auto grid = AllElementsElement(gridCase, 0);
  // Three headers over two columns.
  auto& headers = *grid->SubForm()->Pages.front();
  for (const char* name : {"KopfZwei", "KopfDrei"}) {
    auto header = std::make_unique<TLmxLabelElement>();
    header->Name = name;
    headers.AddElement(std::move(header));
  }
  auto second = std::make_unique<TLmxInputField>();
  second->Name = "SpalteZahl";
  second->ColumnName = "Zahl";
  // The last page holds the columns, which now number two: SpalteText and SpalteZahl.
  grid->SubForm()->Pages.back()->AddElement(std::move(second));
  page->AddElement(std::move(grid));
  // Placed after the grid in the form, so it shows that building goes on past the error. Index 3
  // puts its top at 370, clear of the grid, which ends at 240.
  page->AddElement(AllElementsElement({"Text", etInput, -1, "Text", nullptr}, 3));
  form.AddPage(std::move(page));
  const std::string file = dir_.File("kaputt.frm");
  SaveFormFile(form, file);

  window_ = std::make_unique<TLmxDataWindow>();
  window_->SetTable(NewTable("Alle"));
  window_->LoadAndBuildForm(file);
  window_->OpenDataSets();
  window_->Table()->First();
  // Exactly one message: the faulty grid is reported once, and the text field causes none.
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records().front().Text,
            QString::fromUtf8("Element-Eigenschaften können nicht gelesen werden.\r\nIllegeal mask structure for data grid."));
  auto* text = dynamic_cast<controls::TLmxDBEdit*>(window_->FindControlByName("Text"));
  ASSERT_NE(text, nullptr);
  // The field is not just built but bound, since it shows the text of the first record.
  EXPECT_EQ(text->Text(), u"erster Satz"_qs);
  window_->CloseDataSets();
}

} // namespace
} // namespace nvx::forms
