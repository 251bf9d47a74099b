// The ":LmxGlobal" class: its 101 records byte for byte, and its handler
// over a fake frame: values, output settings, the error query, nothing done
// without ExtMode, message boxes and the input box through the modal
// driver, data-window commands with and without a window, and the members
// this system does not offer.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWndCommands.h"
#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "shell/frame/LmxGlobalCalls.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using shell::frame::ILmxGlobalHost;
using shell::frame::TLmxGlobalCalls;
using shell::frame::TLmxObjectInfo;

namespace {

// ---- the fake frame: answers from its fields, records what it was asked to do

class FakeGlobalHost : public ILmxGlobalHost {
public:
  QWidget* FrameWidget() override { return &frame; }
  QWidget* KeyTarget() override { return keyTarget; }
  // False means that no data window is active, and the handler then has to report that itself.
  // With a window, the command is noted and the window's error is handed back, so a test can see
  // that it is passed on.
  bool CallActiveDataWindow(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack&, bool) override {
    if (!hasWindow) return false;
    forwarded.push_back({GroupId, CommandId});
    Error = windowError;
    return true;
  }
  bool IsForm(const std::string& Name) override { return Name == "Kunden"; }
  void OpenFormWindow(const std::string& Name, bool ReuseOpen) override {
    done.push_back("open " + Name + (ReuseOpen ? " reuse" : " new"));
  }
  int64_t FindDataWindowObject(const std::string& Form, const std::string& Control) override {
    done.push_back("find " + Form + "/" + Control);
    return 0;
  }
  // Returns 1, which differs from the 2 that a missing form gives, so the two outcomes cannot be
  // confused.
  int32_t ExecFormDialog(const std::string& Form, int32_t RecordNo) override {
    done.push_back("dialog " + Form + " " + std::to_string(RecordNo));
    return 1;
  }
  // Both names are elements, but only "Umsatz" is also a report. "Liste" thus tests that a mere
  // element is refused where a report is needed.
  bool IsElement(const std::string& Name) override { return Name == "Liste" || Name == "Umsatz"; }
  bool IsReport(const std::string& Name) override { return Name == "Umsatz"; }
  void PrintElement(const std::string& Name, int32_t Mode, int32_t Format, const std::string& File) override {
    done.push_back("print " + Name + " " + std::to_string(Mode) + " " + std::to_string(Format) + " " + File);
  }
  int64_t ProjectObject() override { return 4711; }
  // Families 1 and 2 (objects 100, 200), each with elements and indexes n
  // as objects family + 10 * n and family + 50 + n.
  int64_t FamilyObject(int32_t Number) override { return Number >= 1 && Number <= 2 ? 100 * Number : 0; }
  // The number is not checked here. The object number shows which family and which element the
  // handler asked for: family 200, element 49 gives 200 + 490 = 690.
  int64_t FamilyElementObject(int64_t Family, int32_t Number) override { return Family + 10 * Number; }
  int64_t FamilyIndexObject(int64_t Family, int32_t Number) override { return Family + 50 + Number; }
  // Handle 1 is described with a file and an element name, handle 2 with a file but no element,
  // and other handles are unknown. The object name tests need these three kinds.
  std::optional<TLmxObjectInfo> DescribeObject(int64_t Handle) override {
    if (Handle == 1) return TLmxObjectInfo{true, "/p/kunden.frm", "Kunden.Liste"};
    if (Handle == 2) return TLmxObjectInfo{false, "/p/kunden.ID", ""};
    return std::nullopt;
  }
  std::string ProjectFileName() override { return "/home/anna/Projekte/Kunden.nvp"; }
  void ChangeMasterPassword() override { done.push_back("master password"); }
  nvx::dataset::TNvxTable* TableByNumber(int32_t, std::unique_ptr<nvx::dataset::TNvxTable>&) override {
    return nullptr;
  }
  void Trace(const QString& Line) override { done.push_back("trace " + Line.toStdString()); }
  void AbortProgram() override { done.push_back("abort"); }
  QPrinter& Printer() override { return printer; }

  QWidget frame;
  // SetKey types into this widget; a test points it at an edit field of its own.
  QWidget* keyTarget = &frame;
  QPrinter printer{QPrinter::HighResolution};
  bool hasWindow = false;
  int16_t windowError = 0;
  std::vector<std::pair<uint16_t, uint16_t>> forwarded;
  std::vector<std::string> done;
};

// One call's stack: result, self, then the arguments (texts in buffers the
// handler may write back into).
using GcArg = std::variant<int64_t, std::u16string>;

// Builds the cells a handler works on and reads them back after the call. The arguments start at
// cell 2, so the third argument is cell 4 and the fourth is cell 5.
class GcStack {
public:
  explicit GcStack(const std::vector<GcArg>& Arguments) {
    builder_.Begin();
    // Result and self start at 0. A member that writes no result therefore leaves 0, which the
    // test without ExtMode relies on.
    EXPECT_EQ(builder_.PushInt64(0), 0);
    EXPECT_EQ(builder_.PushInt64(0), 0);
    for (const GcArg& argument : Arguments) {
      if (const auto* number = std::get_if<int64_t>(&argument))
        EXPECT_EQ(builder_.PushInt64(*number), 0);
      else
        EXPECT_EQ(builder_.PushTaggedText(0, std::get<std::u16string>(argument)), 0);
    }
    // Taken only after the last push, so that it covers the arguments too.
    stack_ = builder_.Stack();
  }
  TUserStack& Stack() { return stack_; }
  int64_t Result() const { return stack_[0].Int64(); }
  // Reads a text result from cell 0, or from an argument's cell what the handler wrote back.
  std::u16string Text(int32_t Cell) const { return stack_.Text(Cell); }

private:
  TUserStackBuilder builder_;
  TUserStack stack_{nullptr, 0};
};

class LmxGlobalCallsTest : public ::testing::Test {
protected:
  // Calls member Id with the arguments: the call's Error.
  int16_t Call(uint16_t Id, GcStack& Stack, bool ExtMode = true) {
    int16_t error = 99;
    calls.GlobalCall(235, static_cast<int16_t>(Id), error, Stack.Stack(), ExtMode);
    return error;
  }
  // Member 0 is the error query: it writes the text of the last call into cell 0. It must be asked
  // before another member is called, because that call replaces the text.
  std::u16string ErrorText() {
    GcStack query({});
    EXPECT_EQ(Call(0, query), 0);
    return query.Text(0);
  }

  FakeGlobalHost host;
  TLmxGlobalCalls calls{host};
};

// ---- the records

TEST(LmxGlobalCallsTableTest, RecordsEqualTheFixtureByteForByte) {
  const std::vector<uint8_t> bytes = shell::frame::GlobalCallRecordBytes();
  // The 101 records are 42 members of the class itself and 59 data window commands. The fixture
  // covers the first 42, the rest is derived from the window's own declarations.
  ASSERT_EQ(bytes.size(), 101 * kHostMemberRecordSize);
  const std::vector<uint8_t> fixture = nvxtest::ReadAllBytes(nvxtest::TestDataPath("globalcalls/global-records.bin"));
  ASSERT_EQ(fixture.size(), 42 * kHostMemberRecordSize);
  for (size_t record = 0; record < 42; ++record)
    EXPECT_TRUE(std::equal(fixture.begin() + long(record * kHostMemberRecordSize),
                           fixture.begin() + long((record + 1) * kHostMemberRecordSize),
                           bytes.begin() + long(record * kHostMemberRecordSize)))
        << "record " << record + 1;
  // The data window's commands follow, numbered by their position.
  for (int32_t i = 1; i <= 59; ++i) {
    // A window command differs from its declaration in its number alone: command 1 becomes member
    // 43, command 59 becomes member 101.
    THostMemberRecord expected = nvx::forms::DataWindowDeclaration(i);
    expected.Number = static_cast<uint16_t>(42 + i);
    std::vector<uint8_t> one(kHostMemberRecordSize);
    WriteHostMemberRecord(expected, std::span<uint8_t, kHostMemberRecordSize>(one.data(), kHostMemberRecordSize));
    // Member numbers start at 1 and byte positions at 0, so member 42 + i lies at index 41 + i.
    EXPECT_TRUE(std::equal(one.begin(), one.end(), bytes.begin() + long((41 + i) * kHostMemberRecordSize)))
        << "record " << 42 + i;
  }
  // Umlauts are single code page 1252 bytes.
  EXPECT_EQ(shell::frame::GlobalCallDeclaration(5).GermanName, "Formular\xD6" "ffnen");
  // The literals are split after the escape because a hexadecimal escape takes in the hexadecimal
  // digits that follow. Unsplit, the ff of "ffnen" in the name above would become part of the
  // number.
  EXPECT_EQ(shell::frame::GlobalCallDeclaration(27).GermanName, "Master-Pa\xDF" "wort");
}

// ---- values and settings

TEST_F(LmxGlobalCallsTest, RgbTakesEachPartAsAByte) {
  struct Case {
    int64_t Red, Green, Blue, Expected;
  };
  // Red is the lowest byte, then green, then blue: 255 * 256 = 65280 and 255 * 65536 = 16711680.
  // Parts outside 0 to 255 keep their low byte, so 257 becomes 1 and -1 becomes 255.
  for (const Case& c : std::vector<Case>{{255, 0, 0, 255},
                                         {0, 0, 255, 16711680},
                                         {0, 255, 0, 65280},
                                         {257, 0, 0, 1},
                                         {-1, 0, 0, 255}}) {
    GcStack stack({c.Red, c.Green, c.Blue});
    EXPECT_EQ(Call(8, stack), 0);
    EXPECT_EQ(stack.Result(), c.Expected) << c.Red << "," << c.Green << "," << c.Blue;
  }
}

TEST_F(LmxGlobalCallsTest, SetOutputFileMapsTheFormat) {
  // A known format is stored one lower than it is given, 2 as 1 and 4 as 3. Values outside the
  // range, such as 7, 0 and -2, become 0, the same as format 1.
  for (const auto& [given, stored] : std::vector<std::pair<int64_t, int32_t>>{{1, 0}, {2, 1}, {4, 3}, {7, 0}, {0, 0}, {-2, 0}}) {
    GcStack stack({u"/tmp/aus.txt", given});
    EXPECT_EQ(Call(28, stack), 0);
    EXPECT_EQ(calls.OutputFormat(), stored) << given;
    EXPECT_EQ(calls.OutputFileName(), "/tmp/aus.txt");
  }
  // Run hands the settings to the printing of the element.
  GcStack run({u"Liste", int64_t{2}});
  EXPECT_EQ(Call(11, run), 0);
  // The 2 is the mode from this call. Format 0 and the file name are left from the last pass of
  // the loop above.
  EXPECT_EQ(host.done.back(), "print Liste 2 0 /tmp/aus.txt");
}

TEST_F(LmxGlobalCallsTest, ProjectValues) {
  GcStack project({});
  EXPECT_EQ(Call(30, project), 0);
  EXPECT_EQ(project.Result(), 4711);
  GcStack base({});
  EXPECT_EQ(Call(37, base), 0);
  // The folder is returned with its closing slash and without the project's file name.
  EXPECT_EQ(base.Text(0), u"/home/anna/Projekte/");
}

// Member 32 gives an object's file, member 33 its element name. An unknown handle is an invalid
// object for 32, but 33 reports a type error, the same one as for an object that is no element.
TEST_F(LmxGlobalCallsTest, ObjectNamesAndTheirErrors) {
  struct Case {
    uint16_t Id;
    int64_t Handle;
    int16_t Error;
    std::u16string Text; // the result, or the error's text
  };
  for (const Case& c : std::vector<Case>{
           {32, 1, 0, u"/p/kunden.frm"},
           {32, 2, 0, u"/p/kunden.ID"},
           {32, 9, -135, u"Der Ausdruck verweist nicht auf ein gültiges Objekt"},
           {33, 1, 0, u"Kunden.Liste"},
           {33, 2, -44, u"<unknown type> -> ProjectElement"},
           {33, 9, -44, u"<unknown type> -> ProjectElement"},
       }) {
    GcStack stack({c.Handle});
    EXPECT_EQ(Call(c.Id, stack), c.Error) << c.Id << " " << c.Handle;
    // A failed call is judged by the query that follows it, a successful one by its result cell.
    EXPECT_EQ(c.Error == 0 ? stack.Text(0) : ErrorText(), c.Text) << c.Id << " " << c.Handle;
  }
}

// Members 5 and 9 differ in whether an open window is reused. An unknown form is told by the
// result -1 with error 0, and the frame is not asked to open anything.
TEST_F(LmxGlobalCallsTest, FormsReportsAndElements) {
  struct Case {
    uint16_t Id;
    std::u16string Name;
    int64_t Result;
    std::vector<std::string> Done;
  };
  for (const Case& c : std::vector<Case>{
           {5, u"Kunden", 0, {"open Kunden new"}},
           {9, u"Kunden", 0, {"open Kunden reuse"}},
           {5, u"Fehlt", -1, {}},
           {9, u"Fehlt", -1, {}},
       }) {
    host.done.clear();
    GcStack stack({c.Name});
    EXPECT_EQ(Call(c.Id, stack), 0);
    EXPECT_EQ(stack.Result(), c.Result);
    EXPECT_EQ(host.done, c.Done);
  }
  // OpenReport keeps only a report; PrintDocument prints it once.
  host.done.clear();
  GcStack notReport({u"Liste"});
  // "Liste" is an element but no report, so nothing is kept, and the print call after it has
  // nothing to do.
  Call(35, notReport);
  GcStack print({int64_t{2}});
  Call(36, print);
  EXPECT_TRUE(host.done.empty());
  GcStack report({u"Umsatz"});
  Call(35, report);
  EXPECT_EQ(calls.ReportToPrint(), "Umsatz");
  // The first call prints the kept report and forgets it; the second finds none and prints
  // nothing. Format 0 and the missing file name are the settings of an untouched object.
  Call(36, print);
  Call(36, print);
  EXPECT_EQ(host.done, (std::vector<std::string>{"print Umsatz 2 0 "}));
  EXPECT_TRUE(calls.ReportToPrint().empty());
}

// Here a missing form is an error and also sets the result to 2, unlike the members that open
// windows. For a form that exists, the result is the one the dialog gave.
TEST_F(LmxGlobalCallsTest, ExecDialogOfAMissingFormFails) {
  GcStack stack({u"Lieferanten", int64_t{3}});
  EXPECT_EQ(Call(12, stack), -135);
  EXPECT_EQ(stack.Result(), 2);
  EXPECT_EQ(ErrorText(), u"Formular \"Lieferanten\" nicht gefunden");
  GcStack found({u"Kunden", int64_t{3}});
  EXPECT_EQ(Call(12, found), 0);
  EXPECT_EQ(found.Result(), 1);
  EXPECT_EQ(host.done.back(), "dialog Kunden 3");
}

TEST_F(LmxGlobalCallsTest, SetPrinterSetsOrientationAndPaper) {
  struct Case {
    int64_t Format, Paper, Width, Length;
    QPageLayout::Orientation Orientation;
    QSizeF Millimetres; // portrait size
  };
  // With PDF output the test needs no installed printer, and the query at the end gives "PDF" as
  // the current printer.
  host.printer.setOutputFormat(QPrinter::PdfFormat);
  // Format 1 is portrait and 2 landscape. Paper 9 is A4, 11 is A5 and 1 is Letter. A width and
  // length take precedence over the paper and count in tenths of a millimetre: 1000 by 1500 gives
  // 100 by 150 mm.
  for (const Case& c : std::vector<Case>{{1, 9, 0, 0, QPageLayout::Portrait, {210, 297}},
                                         {2, 11, 0, 0, QPageLayout::Landscape, {148, 210}},
                                         {1, 1, 0, 0, QPageLayout::Portrait, {215.9, 279.4}},
                                         {1, 9, 1000, 1500, QPageLayout::Portrait, {100, 150}}}) {
    GcStack stack({u"", c.Format, c.Paper, c.Width, c.Length});
    EXPECT_EQ(Call(29, stack), 0);
    const QPageLayout layout = host.printer.pageLayout();
    EXPECT_EQ(layout.orientation(), c.Orientation) << c.Paper;
    // The page size is given upright even for landscape, so the A5 case still expects 148 by 210.
    // The tolerance of half a millimetre covers rounding to points.
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    EXPECT_NEAR(size.width(), c.Millimetres.width(), 0.5) << c.Paper;
    EXPECT_NEAR(size.height(), c.Millimetres.height(), 0.5) << c.Paper;
  }
  GcStack current({});
  EXPECT_EQ(Call(38, current), 0);
  EXPECT_EQ(current.Text(0), u"PDF");
}

// The handlers for project, family and project element share one signature, so one loop runs them
// through member pointers.
TEST_F(LmxGlobalCallsTest, TheObjectModelsHandlers) {
  using THandler = void (TLmxGlobalCalls::*)(int16_t, int16_t, int16_t&, TUserStack&, bool);
  struct Case {
    THandler Handler;
    int64_t Self;
    uint16_t Id;
    int16_t Error;
    std::variant<int64_t, std::u16string> Result;
  };
  // For a family, numbers up to 49 mean elements and 50 onwards mean indexes, counted from 1: 50
  // is index 1 and gives 200 + 50 + 1 = 251, 52 is index 3 and gives 100 + 50 + 3 = 153. The
  // failing case must stay last, since the query after the loop reads its text.
  const std::vector<Case> cases{
      {&TLmxGlobalCalls::ProjectCall, 0, 1, 0, int64_t{100}},
      {&TLmxGlobalCalls::ProjectCall, 0, 2, 0, int64_t{200}},
      {&TLmxGlobalCalls::ProjectCall, 0, 3, 0, int64_t{0}},
      {&TLmxGlobalCalls::FamilyCall, 200, 1, 0, int64_t{210}},
      {&TLmxGlobalCalls::FamilyCall, 200, 49, 0, int64_t{690}},
      {&TLmxGlobalCalls::FamilyCall, 200, 50, 0, int64_t{251}},
      {&TLmxGlobalCalls::FamilyCall, 100, 52, 0, int64_t{153}},
      {&TLmxGlobalCalls::ProjectElementCall, 1, 1, 0, u"/p/kunden.frm"},
      {&TLmxGlobalCalls::ProjectElementCall, 1, 2, 0, u"Kunden.Liste"},
      {&TLmxGlobalCalls::ProjectElementCall, 2, 1, -135, u"Der Ausdruck verweist nicht auf ein gültiges Objekt"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    GcStack stack(std::vector<GcArg>{});
    // These handlers take the object they work on from cell 1, which the stack otherwise leaves at
    // 0.
    stack.Stack()[1].SetInt64(c.Self);
    int16_t error = 99;
    // ExtMode is not looked at.
    (calls.*c.Handler)(235, static_cast<int16_t>(c.Id), error, stack.Stack(), false);
    EXPECT_EQ(error, c.Error) << "case " << i;
    if (const auto* number = std::get_if<int64_t>(&c.Result))
      EXPECT_EQ(stack.Result(), *number) << "case " << i;
    else if (c.Error == 0)
      EXPECT_EQ(stack.Text(0), std::get<std::u16string>(c.Result)) << "case " << i;
    else
      EXPECT_EQ(ErrorText(), std::get<std::u16string>(c.Result)) << "case " << i;
  }
  // The error text is the same for every handler.
  GcStack query({});
  int16_t error = 99;
  // The error was raised through the project element handler and is read here through the family
  // handler, under another group number: the text is kept once per object, not per handler.
  calls.FamilyCall(233, 0, error, query.Stack(), true);
  EXPECT_EQ(query.Text(0), u"Der Ausdruck verweist nicht auf ein gültiges Objekt");
}

// ---- errors

TEST_F(LmxGlobalCallsTest, TheErrorTextBelongsToTheLastCall) {
  GcStack printer({u"Kein Drucker dieses Namens", int64_t{0}, int64_t{0}, int64_t{0}, int64_t{0}});
  EXPECT_EQ(Call(29, printer), -135);
  // The host's code is the positive counterpart of the -135 that the call returned.
  EXPECT_EQ(calls.HostErrorCode(), 135);
  EXPECT_EQ(ErrorText(), u"Der Drucker \"Kein Drucker dieses Namens\" wurde nicht gefunden.");
  // The query itself changes nothing; the next call clears it.
  EXPECT_EQ(ErrorText(), u"Der Drucker \"Kein Drucker dieses Namens\" wurde nicht gefunden.");
  // A successful call has to clear both the text and the code, or a program would read an old
  // error as its own.
  GcStack rgb({int64_t{1}, int64_t{2}, int64_t{3}});
  EXPECT_EQ(Call(8, rgb), 0);
  EXPECT_EQ(ErrorText(), u"");
  EXPECT_EQ(calls.HostErrorCode(), 0);
}

TEST_F(LmxGlobalCallsTest, MembersNotOfferedHereEndWithAnError) {
  // DDE conversations.
  for (const uint16_t id : {21, 22, 23, 24, 25}) {
    // The same two texts serve the five members although their parameters differ; the refusal does
    // not depend on them.
    GcStack stack({u"Excel", u"Tabelle1"});
    EXPECT_EQ(Call(id, stack), -135) << id;
    EXPECT_EQ(ErrorText(), u"DDE wird auf diesem System nicht unterstützt.") << id;
  }
}

TEST_F(LmxGlobalCallsTest, AMediumThatCannotPlayAnswersMinusOne) {
  GcStack play({u"/gibt/es/nicht.wav"});
  // A file that cannot be played is no run-time error: the call succeeds and tells the failure by
  // its result -1.
  EXPECT_EQ(Call(10, play), 0);
  EXPECT_EQ(play.Result(), -1);
  // Pausing and stopping without a medium change nothing.
  for (const uint16_t id : {41, 39}) {
    GcStack stack(std::vector<GcArg>{});
    EXPECT_EQ(Call(id, stack), 0) << id;
    EXPECT_EQ(ErrorText(), u"") << id;
  }
}

// Without ExtMode no member may have an effect, so the test first sets up things that would show
// one: a script that makes a file, a known clipboard text and an active data window.
TEST_F(LmxGlobalCallsTest, WithoutExtModeNothingHappens) {
  nvxtest::TempDir dir;
  const std::string marker = dir.File("made");
  const std::string script = dir.File("make.sh");
  nvxtest::WriteText(script, "#!/bin/sh\ntouch '" + marker + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  QApplication::clipboard()->setText(QStringLiteral("vorher"));
  platform::ui::ModalDriver driver;
  // With a window present, a data window command that was carried out would show up in
  // host.forwarded.
  host.hasWindow = true;
  // Starts at 1 because 0 is the error query, and goes past the last member, 101, so that unknown
  // numbers are covered too.
  for (uint16_t id = 1; id <= 110; ++id) {
    // One mixed argument list for all numbers. The script's path comes first, where Execute
    // expects its command.
    GcStack stack({QString::fromStdString(script).toStdU16String(), int64_t{1}, int64_t{1}, u"Text", int64_t{2}});
    EXPECT_EQ(Call(id, stack, false), 0) << id;
    EXPECT_EQ(stack.Result(), 0) << id;
  }
  // A message box or dialog opened by one of the members would have left a record in the driver.
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_TRUE(host.done.empty());
  EXPECT_TRUE(host.forwarded.empty());
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(calls.WaitDialog(), nullptr);
  EXPECT_TRUE(calls.OutputFileName().empty());
  EXPECT_FALSE(calls.EndRequested());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));
}

// ---- dialogs through the modal driver

TEST_F(LmxGlobalCallsTest, MessageTypesGiveTheirButtonsCodes) {
  struct Case {
    int64_t Type;
    QMessageBox::StandardButton Click;
    QMessageBox::Icon Icon;
    int64_t Code;
  };
  const std::vector<Case> cases{
      {0, QMessageBox::Ok, QMessageBox::Information, 1},   {1, QMessageBox::Ok, QMessageBox::Information, 1},
      {2, QMessageBox::Cancel, QMessageBox::Warning, 2},   {3, QMessageBox::Yes, QMessageBox::Question, 6},
      {3, QMessageBox::No, QMessageBox::Question, 7},      {4, QMessageBox::No, QMessageBox::Question, 7},
      {4, QMessageBox::Cancel, QMessageBox::Question, 2},
  };
  for (const Case& c : cases) {
    platform::ui::ModalDriver driver;
    QMessageBox::Icon shown = QMessageBox::NoIcon;
    QString text;
    // The driver runs this while the box is open, so icon and text are copied out here; after the
    // call the box can no longer be asked.
    driver.AnswerDialog([&](QDialog& dialog) {
      auto& box = static_cast<QMessageBox&>(dialog);
      shown = box.icon();
      text = box.text();
      QAbstractButton* button = box.button(c.Click);
      // A missing button closes the box as rejected. The test then fails on the code instead of
      // waiting for a click that never comes.
      if (button == nullptr) return int(QDialog::Rejected);
      button->click();
      return box.result();
    });
    GcStack stack({u"Weiter?", u"Kunden", c.Type});
    EXPECT_EQ(Call(1, stack), 0) << c.Type;
    EXPECT_EQ(stack.Result(), c.Code) << c.Type;
    EXPECT_EQ(shown, c.Icon) << c.Type;
    EXPECT_EQ(text, QStringLiteral("Weiter?"));
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Kunden"));
    EXPECT_EQ(driver.Unanswered(), 0);
  }
}

// The type is checked before a box is built: no answer is prepared, and the driver must have
// nothing recorded for 5 or -1.
TEST_F(LmxGlobalCallsTest, AnUnknownMessageTypeEndsWithATextAndShowsNothing) {
  platform::ui::ModalDriver driver;
  for (const int64_t type : {int64_t{5}, int64_t{-1}}) {
    GcStack stack({u"Text", u"Titel", type});
    EXPECT_EQ(Call(1, stack), -135);
    EXPECT_EQ(ErrorText(), u"Unbekannter Meldungstyp " + QString::number(type).toStdU16String());
  }
  EXPECT_TRUE(driver.Records().empty());
}

// Both ways out of the dialog are tried after the same text was typed. Cancel gives 0 and must
// leave the caller's old text in place.
TEST_F(LmxGlobalCallsTest, InputReturnsTheTypedText) {
  struct Case {
    bool Confirm;
    int64_t Options;
    int64_t Result;
    std::u16string Text;
  };
  for (const Case& c : std::vector<Case>{{true, 0, 1, u"Müller"}, {true, 1, 1, u"Müller"}, {false, 0, 0, u"alt"}}) {
    platform::ui::ModalDriver driver;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    driver.AnswerDialog([&](QDialog& dialog) {
      auto& input = static_cast<shell::dialogs::TLmxInputDialog&>(dialog);
      // Option 1 hides the typing as for a password, so the echo mode is read while the dialog
      // still exists.
      echo = input.EditInput->echoMode();
      input.EditInput->setText(QStringLiteral("Müller"));
      (c.Confirm ? input.OKButton : input.CancelButton)->click();
      return input.result();
    });
    GcStack stack({u"Name:", u"Eingabe", c.Options, u"alt"});
    EXPECT_EQ(Call(4, stack), 0);
    EXPECT_EQ(stack.Result(), c.Result);
    // The default text is the fourth argument, cell 5, and the handler writes the typed text back
    // into the same cell.
    EXPECT_EQ(stack.Text(5), c.Text);
    EXPECT_EQ(echo, c.Options == 1 ? QLineEdit::Password : QLineEdit::Normal);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Eingabe"));
  }
}

// A member number becomes the window's command by taking off 42 and adding 1000: 43 is 1001, 101
// is 1059.
TEST_F(LmxGlobalCallsTest, DataWindowCommandsGoToTheActiveWindow) {
  struct Case {
    uint16_t Id;
    uint16_t WindowCommand;
  };
  host.hasWindow = true;
  // An error of its own, so that the window's answer can be told from the handler's -135.
  host.windowError = -7;
  for (const Case& c : std::vector<Case>{{43, 1001}, {80, 1038}, {81, 1039}, {101, 1059}}) {
    GcStack stack(std::vector<GcArg>{});
    EXPECT_EQ(Call(c.Id, stack), -7);
    ASSERT_FALSE(host.forwarded.empty());
    EXPECT_EQ(host.forwarded.back(), (std::pair<uint16_t, uint16_t>{235, c.WindowCommand}));
  }
}

// Without a window the user sees a box and the program gets an error, both with the same text. The
// command appears in it under its English name.
TEST_F(LmxGlobalCallsTest, ADataWindowCommandWithoutAWindowShowsTheBoxAndFails) {
  for (const auto& [id, name] : std::vector<std::pair<uint16_t, QString>>{{43, "Cancel"}, {66, "CloseWnd"}}) {
    platform::ui::ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    GcStack stack(std::vector<GcArg>{});
    EXPECT_EQ(Call(id, stack), -135);
    const QString text = QStringLiteral("Der Befehl \"%1\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.")
                             .arg(name);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Fehler"));
    EXPECT_EQ(driver.Records()[0].Text, text);
    EXPECT_EQ(ErrorText(), text.toStdU16String());
  }
}

TEST_F(LmxGlobalCallsTest, ChoosingAFileWritesItBack) {
  struct Case {
    uint16_t Id;
    std::optional<QString> Chosen;
    int64_t Result;
    std::u16string FileName;
  };
  // A chosen file gives 1 and replaces the text; a cancelled dialog gives 0 and leaves the earlier
  // name.
  for (const Case& c : std::vector<Case>{{17, QStringLiteral("/bilder/a.jpg"), 1, u"/bilder/a.jpg"},
                                         {17, std::nullopt, 0, u"/alt.bmp"},
                                         {18, QStringLiteral("/daten/b.txt"), 1, u"/daten/b.txt"},
                                         {18, std::nullopt, 0, u"/alt.bmp"}}) {
    platform::ui::ModalDriver driver;
    driver.AnswerOpenFile(c.Chosen);
    // ChoosePicture: title, kinds, file; ChooseFile: title, filter, file.
    GcStack stack = c.Id == 17 ? GcStack({u"Bild", int64_t{64 | 2}, u"/alt.bmp"})
                               : GcStack({u"Datei", u"Texte|*.txt|Alle|*.*|", u"/alt.bmp"});
    EXPECT_EQ(Call(c.Id, stack), 0);
    EXPECT_EQ(stack.Result(), c.Result);
    // In both members the file name is the third argument, cell 4, which lets one check serve the
    // two.
    EXPECT_EQ(stack.Text(4), c.FileName);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Kind, platform::ui::TModalRequestKind::OpenFile);
    EXPECT_EQ(driver.Unanswered(), 0);
  }
}

// The missing table is told by the result -1 while the error stays 0, so the run goes on. The
// message can still be queried, unlike after other calls that return 0.
TEST_F(LmxGlobalCallsTest, ImportIntoAMissingTableKeepsItsMessageOnly) {
  GcStack stack({int64_t{9}, u"Quelle", u"anna", u"geheim", u"SELECT * FROM t"});
  EXPECT_EQ(Call(42, stack), 0);
  // The fake frame knows no table, so the number 9 cannot be resolved and takes the name's place
  // in the message.
  EXPECT_EQ(stack.Result(), -1);
  EXPECT_EQ(ErrorText(), u"Tabelle \"9\" nicht gefunden");
}

TEST_F(LmxGlobalCallsTest, SetKeyTypesIntoTheFocusControl) {
  QLineEdit edit;
  host.keyTarget = &edit;
  GcStack stack({u"Ab 1;ü"});
  // The text mixes capitals, a blank, a digit, a semicolon and an umlaut, to show that such
  // characters arrive as themselves.
  EXPECT_EQ(Call(31, stack), 0);
  // Lets Qt deliver key events that are still queued before the field is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.text(), QStringLiteral("Ab 1;ü"));
}

TEST_F(LmxGlobalCallsTest, WaitWindowAndEndProgram) {
  GcStack show({u"Daten werden gelesen"});
  Call(13, show);
  ASSERT_NE(calls.WaitDialog(), nullptr);
  EXPECT_EQ(calls.WaitDialog()->windowTitle(), QStringLiteral("Bitte warten..."));
  EXPECT_TRUE(calls.WaitDialog()->isVisible());
  // Asking for the window again while it is open must not leave a second one behind: a single hide
  // afterwards has to leave none.
  Call(13, show);
  GcStack hide({});
  Call(14, hide);
  EXPECT_EQ(calls.WaitDialog(), nullptr);

  GcStack end({});
  // The member notes the end request and asks for the abort. It does not close the frame itself,
  // so "abort" is the whole list.
  Call(40, end);
  EXPECT_TRUE(calls.EndRequested());
  EXPECT_EQ(host.done, (std::vector<std::string>{"abort"}));
}

} // namespace
