// The window commands of programs: the 38 + 21 declarations against the
// fixture records, the routing of identifiers, and the commands on a window
// double over a table filled through the engine interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "api/dataset/NvxDataSetErrors.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "platform/dataset/DatabaseError.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWndCommands.h"
#include "language/values/Nvx02UserStack.h"
#include "platform/Abort.h"
#include "tests/forms/window/LmxDataControllerTestSupport.h"

namespace nvx::forms::controllertest {
namespace {

// Checks the command layer that scripts use to drive a data window, from static tables up to
// running programs. The first tests compare the serialized member declarations with a recorded
// file and check how identifiers are routed. The later ones send commands through EasyCommand to a
// window double that records calls and plays the user's part in modal selections, while a real
// table supplies the records. Results come back in cell 0 of the user stack, and a failure's
// message is fetched with a further command 0. The last fixture registers the same commands with a
// script host, so that a program reaches them by name.
std::vector<uint8_t> CommandsFixtureBytes(const std::string& Name) {
  const char* root = std::getenv("NVX_TEST_DATA");
  const std::string path = std::string(root != nullptr ? root : "tests/data") + "/controller/" + Name;
  std::ifstream file(path, std::ios::binary);
  // A missing file does not stop the test here. The function then returns an empty vector, and the
  // caller's comparison fails as well.
  EXPECT_TRUE(file.good()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LmxDataWndCommandsDeclarations, The59RecordsEqualTheFixtureRecordByRecord) {
  const std::vector<uint8_t> expected = CommandsFixtureBytes("declarations.bin");
  const std::vector<uint8_t> actual = DataWindowDeclarationBytes();
  ASSERT_EQ(DataWindowDeclarationCount(), 59);
  // Both counts must hold before the loop, because std::equal reads as many bytes from actual as
  // from expected.
  ASSERT_EQ(actual.size(), expected.size());
  // Comparing record by record lets a mismatch name its declaration. Declarations are numbered
  // from 1, so the bytes at index i belong to declaration i + 1.
  for (size_t i = 0; i * kHostMemberRecordSize < expected.size(); ++i) {
    const auto from = static_cast<std::ptrdiff_t>(i * kHostMemberRecordSize);
    const auto to = from + static_cast<std::ptrdiff_t>(kHostMemberRecordSize);
    EXPECT_TRUE(std::equal(actual.begin() + from, actual.begin() + to, expected.begin() + from))
        << "record " << i + 1 << " (" << DataWindowDeclaration(static_cast<int32_t>(i + 1)).Name << ")";
  }
  // The controller's own numbering is the window's from 39 on.
  EXPECT_EQ(DataWindowDeclaration(39).Number, 1201);
  EXPECT_EQ(TLmxDataController::GetEasyDeclaration(7).Name, "SetSortOrder");
}

TEST(LmxDataWndCommandsDeclarations, TheControlsFormGivesTheSameRecords) {
  // Names, aliases, parameters, counts, kinds and descriptions all survive.
  EXPECT_EQ(controls::LmxMemberRecords(DataWindowMemberDecls()), CommandsFixtureBytes("declarations.bin"));
}

TEST(LmxDataWndCommandsRouting, EachIdentifierReachesItsTarget) {
  using T = TLmxCommandTarget;
  // Identifiers 1001 to 1038 stay with the window. 1039 to 1059 are the controller's commands
  // shifted by 162, so 1045 becomes 1207, and the controller's own 1201 to 1221 pass unchanged.
  // From 1500 on the offset is the element index, so 1503 gives 3. The neighbours 1000 and 1222
  // must yield the default route.
  const std::vector<std::pair<uint16_t, TLmxCommandRoute>> cases = {
      {0, {T::ErrorText, 0}},
      {1001, {T::Window, 1001}},
      {1038, {T::Window, 1038}},
      {1039, {T::Controller, 1201}},
      {1045, {T::Controller, 1207}},
      {1059, {T::Controller, 1221}},
      {1201, {T::Controller, 1201}},
      {1221, {T::Controller, 1221}},
      {1500, {T::Element, 0}},
      {1503, {T::Element, 3}},
      {1222, {}},
      {1000, {}},
  };
  for (const auto& [id, route] : cases)
    EXPECT_EQ(RouteDataWindowCommand(id), route) << "identifier " << id;
}

// The window as the commands see it: records what they ask, and runs the
// scripted selection (its own rule: a selection while another runs returns
// 0 at once).
class TCommandWindowDouble final : public ILmxCommandWindow {
public:
  // Only a reference is kept, so the controller must outlive the double.
  explicit TCommandWindowDouble(TLmxDataController& Controller) : controller_(Controller) {}

  TLmxDataController& RecordController() override { return controller_; }
  nvx::dataset::TNvxTable* CommandTable() override { return Table; }

  // Runs a whole selection synchronously. WhileSelecting stands in for the user and may fill
  // Selection or issue further commands, since the state is already "running" when it is called.
  // The result is copied before the state returns to none, which makes the double ready for the
  // next selection.
  int32_t ShowModalSelection(const std::string& Hint, int32_t Mode, std::vector<int32_t>& Selection) override {
    // A nested request leaves before anything is recorded, so Modes and Hints show just the
    // selections that really started, and the outer one's state and result stay untouched.
    if (state_ == kSelectionRunning) return 0;
    Modes.push_back(Mode);
    Hints.push_back(Hint);
    state_ = kSelectionRunning;
    result_ = kSelectionCancelled;
    if (WhileSelecting) WhileSelecting(Mode, Selection);
    // Answer applies only if the callback left the selection open. If a Cancel inside it has
    // already called EndSelection, the state is "ended" and that result must win over Answer.
    if (state_ == kSelectionRunning) EndSelection(Answer);
    const int32_t result = result_;
    state_ = kSelectionNone;
    return result;
  }
  int32_t SelectionState() const override { return state_; }
  // Ending only notes the result and the state. ShowModalSelection returns once its callback has
  // come back.
  void EndSelection(int32_t Result) override {
    result_ = Result;
    state_ = kSelectionEnded;
  }
  bool IsModalForm() const override { return false; }
  void SetModalResult(int32_t Result) override { ModalResult = Result; }
  void CloseFromCommand() override { ++Closes; }

  bool EditMode() const override { return editMode_; }
  void SetEditMode(bool Value) override { editMode_ = Value; }
  bool AppendMode() const override { return appendMode_; }
  void SetAppendMode(bool Value) override { appendMode_ = Value; }
  bool GetFormView() const override { return formView_; }
  void SetFormView(bool Value) override { formView_ = Value; }
  // Every code is logged, but only 1 to 3 change the page. Code 0 and the negative navigation
  // codes leave page_ alone and answer the current one, so tests of navigation must look at
  // PageCodes rather than at the result.
  int32_t ShowPage(int32_t Code) override {
    PageCodes.push_back(Code);
    if (Code > 0 && Code <= 3) page_ = Code;
    return page_;
  }
  // The empty overrides leave no trace, so a test that needs to observe one of these commands must
  // first add recording here.
  void SetTabTarget(int32_t, int32_t, int32_t, int32_t) override {}
  void SetFirstSheetColor(int32_t) override {}
  void SetWindowState(TLmxWindowState) override {}
  void RefreshFromCommand() override {}
  void ImportRecords() override {}
  void ExportRecords() override {}
  // An exception thrown by Replace passes straight through to the command code, which is how the
  // tests provoke a failing replacement.
  int32_t SearchAndReplace(const std::string& Condition, const std::string& Replacement) override {
    return Replace(Condition, Replacement);
  }
  // Handed out by reference so that the command code can overwrite it. The initial value "vorher"
  // lets a test tell an untouched key from one that was set.
  std::string& LastSearchKey() override { return lastSearchKey_; }
  void NextByIndex(const std::string&) override {}
  void Coupling(const std::string&, const std::string&, const std::string&) override {}
  int32_t AppendLinkedRecords(const std::string&, const std::string&, const std::string&, int32_t) override {
    return 0;
  }
  void ShowLinkedRecords(const std::string&, bool, const std::string&, const std::string&) override {}
  int64_t FindControlObject(const std::string&) override { return 0; }
  // The double has exactly two elements, index 0 with handle 900 and index 1 with handle 901. Any
  // other index answers false and leaves Handle unchanged.
  bool ControlObjectAt(int32_t Index, int64_t& Handle) override {
    if (Index < 0 || Index >= 2) return false;
    Handle = 900 + Index;
    return true;
  }
  void ShowCommandError(const std::string& Text) override { Errors.push_back(Text); }

  nvx::dataset::TNvxTable* Table = nullptr;
  // The result of a selection that WhileSelecting does not end itself.
  int32_t Answer = kSelectionOk;
  std::function<void(int32_t Mode, std::vector<int32_t>& Selection)> WhileSelecting;
  std::function<int32_t(const std::string&, const std::string&)> Replace = [](const std::string&, const std::string&) {
    return 0;
  };
  std::vector<int32_t> Modes;
  std::vector<std::string> Hints;
  std::vector<int32_t> PageCodes;
  std::vector<std::string> Errors;
  int32_t ModalResult = 0;
  int32_t Closes = 0;

private:
  TLmxDataController& controller_;
  int32_t state_ = kSelectionNone;
  int32_t result_ = 0;
  bool editMode_ = false;
  bool appendMode_ = false;
  bool formView_ = false;
  // Starts at 2 rather than 1, so a test can tell "current page" from a fallback to the first
  // page.
  int32_t page_ = 2;
  std::string lastSearchKey_ = "vorher";
};

class LmxDataWndCommandsTest : public ControllerTableTest {
protected:
  void SetUp() override {
    ControllerTableTest::SetUp();
    OpenKunden(50);
    // The double borrows the raw pointer, so a test that replaces the table must set this again.
    window.Table = table.get();
  }

  // Calls one command directly, without a script. Cell 0 takes the result, cell 1 is where a
  // program call carries the object's handle, and the arguments start at cell 2. Texts are pushed
  // before integers whatever their order in the call, so this helper suits only commands whose
  // text parameters come first. ExecModal with a hint and -1, for instance, gets the hint in cell
  // 2 and -1 in cell 3.
  TCall Command(uint16_t Id, const std::vector<int64_t>& Ints = {}, const std::vector<std::u16string>& Texts = {}) {
    TUserStackBuilder builder;
    builder.Begin();
    EXPECT_EQ(builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushInt64(0), 0);
    for (const std::u16string& text : Texts) {
      EXPECT_EQ(builder.PushText(text), 0);
    }
    for (int64_t value : Ints) {
      EXPECT_EQ(builder.PushInt64(value), 0);
    }
    TUserStack stack = builder.Stack();
    TCall call;
    commands.EasyCommand(235, Id, call.Error, stack, true);
    // The kind of cell 0 decides which member of TCall is filled. Command 0 answers with a text,
    // the others used here mostly with a number.
    if (stack[0].Kind == kCellText)
      call.Text = stack.Text(0);
    else
      call.Result = stack[0].Int64();
    return call;
  }

  // The order of these two members matters: commands is built on window, so window must be
  // constructed first and destroyed last.
  TCommandWindowDouble window{controller};
  TLmxDataWndCommands commands{window};
};

TEST_F(LmxDataWndCommandsTest, SelectionsPassTheirModeAndAnswerByTheirResult) {
  struct TCase {
    uint16_t Id;
    std::vector<int64_t> Ints;
    int32_t Answer;
    int32_t Mode;
    int64_t Expected; // -1: the record number
  };
  // ExecModal picks its mode from the integer: -1 gives the OK-only form, 0 and 3 the ordinary
  // one. MarkRecs answers 1 or 0, whereas EditRecs and ViewRecs answer the record number, ViewRecs
  // even after a cancelled selection.
  const std::vector<TCase> cases = {
      {kWcChooseRec, {}, kSelectionCancelled, kSelChoose, 0},
      {kWcMarkRecs, {}, kSelectionOk, kSelMark, 1},
      {kWcMarkRecs, {}, kSelectionCancelled, kSelMark, 0},
      {kWcExecModal, {-1}, kSelectionOk, kSelModalOkOnly, -1},
      {kWcExecModal, {0}, kSelectionOk, kSelModal, -1},
      {kWcExecModal, {3}, kSelectionCancelled, kSelModal, 0},
      {kWcAppendRec, {}, kSelectionCancelled, kSelAppendRecord, 0},
      {kWcEditRecs, {}, kSelectionOk, kSelEditRecords, -1},
      {kWcViewRecs, {}, kSelectionCancelled, kSelViewRecords, -1},
  };
  // The record is set once, before the loop. EditRecs still expects 12 after the cancelled
  // AppendRec, so the rows also check that earlier commands leave the position alone.
  table->GotoRecordNumber(12);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.Id);
    // Cleared for each case so that the comparison below proves exactly one selection ran. Hints
    // is not cleared, which is why only its last entry is read.
    window.Modes.clear();
    window.Answer = c.Answer;
    const TCall call = Command(c.Id, c.Ints, {u"Hinweis"});
    EXPECT_EQ(call.Error, 0);
    EXPECT_EQ(window.Modes, std::vector<int32_t>{c.Mode});
    EXPECT_EQ(window.Hints.back(), "Hinweis");
    EXPECT_EQ(call.Result, c.Expected == -1 ? 12 : c.Expected);
  }
}

TEST_F(LmxDataWndCommandsTest, ChooseRecGivesTheChosenRecordAndZeroWhileAnotherSelectionRuns) {
  window.WhileSelecting = [](int32_t, std::vector<int32_t>& Selection) { Selection = {33}; };
  EXPECT_EQ(Command(kWcChooseRec, {}, {u""}).Result, 33);

  // A program that asks for a second selection while one runs gets 0.
  int64_t nested = -1;
  // The inner command runs while the outer selection is open. It must answer 0 without disturbing
  // the outer Selection, which still yields 7. Starting nested at -1 shows that the 0 came from
  // the inner call.
  window.WhileSelecting = [&](int32_t, std::vector<int32_t>& Selection) {
    Selection = {7};
    nested = Command(kWcChooseRec, {}, {u""}).Result;
  };
  EXPECT_EQ(Command(kWcChooseRec, {}, {u""}).Result, 7);
  EXPECT_EQ(nested, 0);
}

TEST_F(LmxDataWndCommandsTest, CancelEndsARunningSelectionWhateverEarlierOnesReturned) {
  window.Answer = kSelectionOk;
  EXPECT_EQ(Command(kWcMarkRecs, {}, {u""}).Result, 1);
  // Answer is still kSelectionOk here, so the 0 below can only come from Cancel having ended the
  // selection inside the callback.
  window.WhileSelecting = [&](int32_t, std::vector<int32_t>&) { EXPECT_EQ(Command(kWcCancel).Error, 0); };
  EXPECT_EQ(Command(kWcMarkRecs, {}, {u""}).Result, 0);
  EXPECT_EQ(window.ModalResult, kSelectionCancelled);
  EXPECT_EQ(window.Closes, 0);
  // Outside a selection Cancel closes the window.
  window.WhileSelecting = nullptr;
  Command(kWcCancel);
  EXPECT_EQ(window.Closes, 1);
}

TEST_F(LmxDataWndCommandsTest, ViewsAndPagesFollowTheirCodes) {
  struct TViewCase {
    int64_t Mode;
    bool Before;
    bool After;
  };
  // Mode 0 toggles between the views, 1 switches to the form view, 2 switches away from it and 3
  // keeps the current one. GetView then reports 1 for the form view and 2 otherwise.
  for (const TViewCase& c : std::vector<TViewCase>{{0, false, true},
                                                   {0, true, false},
                                                   {1, false, true},
                                                   {2, true, false},
                                                   {3, true, true},
                                                   {3, false, false}}) {
    window.SetFormView(c.Before);
    Command(kWcSetView, {c.Mode});
    EXPECT_EQ(window.GetFormView(), c.After) << "SetView(" << c.Mode << ") from " << c.Before;
    EXPECT_EQ(Command(kWcGetView).Result, c.After ? 1 : 2);
  }
  EXPECT_EQ(Command(kWcViewPage, {0}).Result, 2) << "page 0 shows nothing and answers the current page";
  EXPECT_EQ(Command(kWcViewPage, {3}).Result, 3);
  Command(kWcViewFirstPage);
  Command(kWcViewLastPage);
  Command(kWcViewNextPage);
  Command(kWcViewPrevPage);
  // The two ViewPage arguments arrive unchanged. First, last, next and previous page follow as -4,
  // -1, -2 and -3, in the order of the calls above.
  EXPECT_EQ(window.PageCodes, (std::vector<int32_t>{0, 3, -4, -1, -2, -3}));
}

TEST_F(LmxDataWndCommandsTest, FindMovesToTheKeyAndAnUnknownIndexKeepsTheLastSearchKey) {
  const TCall found = Command(kWcFind, {}, {u"NachPlz", u"50000"});
  EXPECT_EQ(found.Result, 0);
  // What is remembered is the name of the index, not the value searched for.
  EXPECT_EQ(window.LastSearchKey(), "NachPlz");
  // The check is "at least", because the search may stop at the next higher key when no record has
  // exactly 50000.
  EXPECT_GE(table->FieldByName("PLZ").GetAsInteger(), 50000);

  const TCall unknown = Command(kWcFind, {}, {u"Fehlt", u"1"});
  EXPECT_LT(unknown.Result, 0) << "the engine's code for a missing index";
  EXPECT_EQ(window.LastSearchKey(), "NachPlz");
}

TEST_F(LmxDataWndCommandsTest, AFailingReplaceFieldsAnswersNegativeWithItsMessage) {
  window.Replace = [](const std::string&, const std::string&) -> int32_t {
    throw nvx::dataset::ENorvexError(-44, "Ungültige Bedingung", 0);
  };
  const TCall failed = Command(kWcReplaceFields, {}, {u"$PLZ >>>", u"Ort := 1"});
  // The failure counts as an answer, not as a command error: Error stays 0, the exception's code
  // -44 becomes the result, and its message waits for command 0.
  EXPECT_EQ(failed.Error, 0);
  EXPECT_EQ(failed.Result, -44);
  EXPECT_EQ(Command(0).Text, u"Ungültige Bedingung");

  window.Replace = [](const std::string& Condition, const std::string& Replacement) {
    // The double compares bytes, so 9 comes back only if the ü arrived as the single byte FC. Any
    // other encoding would give -1.
    return Condition == "$PLZ > 80000" && Replacement == "Ort := \"M\xFCnchen\"" ? 9 : -1;
  };
  EXPECT_EQ(Command(kWcReplaceFields, {}, {u"$PLZ > 80000", u"Ort := \"München\""}).Result, 9)
      << "texts arrive in code page 1252";
  EXPECT_EQ(Command(0).Text, u"") << "no message after a success";
}

TEST_F(LmxDataWndCommandsTest, TextsOutsideTheCodePageBecomeQuestionMarksWithAWarning) {
  std::vector<std::string> warnings;
  commands.OnTextWarning = [&warnings](const std::string& Message) { warnings.push_back(Message); };
  std::string replacement;
  window.Replace = [&replacement](const std::string&, const std::string& Replacement) {
    replacement = Replacement;
    return 1;
  };
  EXPECT_EQ(Command(kWcReplaceFields, {}, {u"$PLZ > 1", u"Ort := \"Ω€\""}).Result, 1);
  // Ω has no place in the code page and becomes a question mark, while the euro sign does have
  // one, byte 80. That is why a text with two unusual characters causes just one warning.
  EXPECT_EQ(replacement, "Ort := \"?\x80\"");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("1015"), std::string::npos) << warnings[0];
  Command(kWcReplaceFields, {}, {u"$PLZ > 1", u"Ort := \"München\""});
  EXPECT_EQ(warnings.size(), 1u) << "no warning for texts inside the code page";
}

TEST_F(LmxDataWndCommandsTest, EditRecShowsAFailingPostAndSelectsAgainUntilItSucceeds) {
  table->GotoRecordNumber(5);
  int failures = 1;
  table->BeforePost = [&failures](platform::dataset::TDataSet&) {
    // The counter makes the first post throw and lets later ones through: it is 1 at the first
    // call, then 0 and below.
    if (failures-- > 0) throw platform::dataset::EDatabaseError("Pflichtfeld fehlt");
  };
  // The table has to be in edit state when the selection ends, otherwise there would be nothing to
  // post and BeforePost would not fire.
  window.WhileSelecting = [this](int32_t, std::vector<int32_t>&) { table->Edit(); };
  EXPECT_EQ(Command(kWcEditRec, {}, {u"Bearbeiten"}).Result, 5);
  EXPECT_EQ(window.Modes, (std::vector<int32_t>{kSelEditRecord, kSelEditRecord}));
  // The message is shown with a full stop that the exception's text does not have.
  EXPECT_EQ(window.Errors, std::vector<std::string>{"Pflichtfeld fehlt."});
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsBrowse);

  // A cancelled selection ends it with 0.
  window.Answer = kSelectionCancelled;
  EXPECT_EQ(Command(kWcEditRec, {}, {u""}).Result, 0);
  // The callback called Edit in the cancelled run too, so this drops any edit still open before
  // the fixture is torn down.
  table->Cancel();
}

TEST_F(LmxDataWndCommandsTest, RecordCommandsAndElementsAreReachedThroughTheWindow) {
  EXPECT_EQ(Command(1039).Result, 50) << "1039 is RowNum";
  EXPECT_EQ(Command(1201).Result, 50);
  table->GotoRecordNumber(20);
  MarkRecords({20});
  EXPECT_EQ(Command(1054).Result, 1) << "1054 is IsStar";
  // 1500 is element 0 and 1501 element 1, hence the double's handles 900 and 901. 1502 asks for
  // index 2, which the double refuses, so the command fails and leaves a message.
  EXPECT_EQ(Command(1500).Result, 900);
  EXPECT_EQ(Command(1501).Result, 901);
  const TCall missing = Command(1502);
  EXPECT_EQ(missing.Error, kLmxCommandFailed);
  EXPECT_FALSE(Command(0).Text.empty());
}

TEST_F(LmxDataWndCommandsTest, ModesToggleAndGetModeReportsInsertingFirst) {
  EXPECT_EQ(Command(kWcGetMode).Result, 0);
  Command(kWcModifyRecords);
  EXPECT_TRUE(window.EditMode());
  EXPECT_EQ(Command(kWcGetMode).Result, 1);
  table->Append();
  // Edit mode is still on at this point, so the answer 2 shows that a table that is inserting
  // takes precedence over it.
  EXPECT_EQ(Command(kWcGetMode).Result, 2);
  table->Cancel();
  Command(kWcAppendNewRecords);
  EXPECT_TRUE(window.AppendMode());
}

// Member records as a host declares them, one after another.
std::vector<uint8_t> CommandsMemberRecords(const std::vector<THostMemberRecord>& Members) {
  std::vector<uint8_t> bytes(Members.size() * kHostMemberRecordSize);
  for (size_t i = 0; i < Members.size(); ++i)
    WriteHostMemberRecord(Members[i], std::span<uint8_t, kHostMemberRecordSize>(
                                          bytes.data() + i * kHostMemberRecordSize, kHostMemberRecordSize));
  return bytes;
}

THostMemberRecord CommandsMember(uint16_t Id, std::string Name, std::string Parameters, std::string Result,
                                 uint16_t Required = 0) {
  THostMemberRecord record;
  record.Number = Id;
  record.Name = std::move(Name);
  record.Parameters = std::move(Parameters);
  record.ResultType = std::move(Result);
  record.RequiredArgCount = Required;
  return record;
}

// A Norscript program on the window: the window's object is of class
// "DataWnd" with the 59 declarations; ":Fenster" hands it out and Merke
// keeps a value.
class LmxDataWndCommandsProgramTest : public ControllerHostTest {
protected:
  void SetUp() override {
    ControllerHostTest::SetUp();
    window.Table = table.get();
    ASSERT_GT(host->RegisterEasyClass("Control", "", {}), 0);
    const std::vector<uint8_t> records = DataWindowDeclarationBytes();
    // DataWnd is registered ahead of ":Fenster", whose first member names it as its result type.
    ASSERT_GT(host->RegisterEasyClass("DataWnd", "", records), 0);
    object = host->RegisterEasyObject(
        "DataWnd", [this](int16_t Group, int16_t Command, int16_t& Error, TUserStack& Stack, bool ExtMode) {
          // The host passes signed 16-bit numbers while the commands take unsigned ones, hence the
          // casts.
          commands.EasyCommand(static_cast<uint16_t>(Group), static_cast<uint16_t>(Command), Error, Stack, ExtMode);
        });
    ASSERT_GT(object, 0);
    ASSERT_GT(host->RegisterEasyClass(":Fenster", "",
                                      CommandsMemberRecords({CommandsMember(1, "Fenster", "", "DataWnd"),
                                                             CommandsMember(2, "Merke", "N: Integer", "", 1)})),
              0);
    // Command 1 puts the window object's handle into cell 0, the result. Command 2 reads cell 2,
    // the first argument after the result and object cells. The numbers must match those given to
    // CommandsMember above.
    host->RegisterEasyObject(":Fenster", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) Stack[0].SetInt64(object);
      if (Command == 2) kept.push_back(Stack[2].Int64());
    });
  }

  // Starts a command from the test itself, so that a program can run inside the selection it
  // opens. It passes a single text and reads a number back, so it fits only commands of that
  // shape.
  int64_t RunCommand(uint16_t Id) {
    TUserStackBuilder builder;
    builder.Begin();
    EXPECT_EQ(builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushInt64(object), 0);
    EXPECT_EQ(builder.PushText(u"Hinweis"), 0);
    TUserStack stack = builder.Stack();
    int16_t error = 0;
    commands.EasyCommand(235, Id, error, stack, true);
    EXPECT_EQ(error, 0);
    return stack[0].Int64();
  }

  TCommandWindowDouble window{controller};
  TLmxDataWndCommands commands{window};
  int16_t object = 0;
  std::vector<int64_t> kept;
};

TEST_F(LmxDataWndCommandsProgramTest, AProgramRunsTheWindowCommandsOnTheOpenWindow) {
  window.Answer = kSelectionCancelled;
  window.SetFormView(true);
  window.Replace = [](const std::string&, const std::string&) -> int32_t {
    throw nvx::dataset::ENorvexError(-44, "Ungültige Bedingung", 0);
  };
  // Neither the cancelled selections nor the negative answer of Find stops the program. The eight
  // Merke calls fill kept in the order of the lines, so adding one shifts the indexes checked
  // below.
  RunProgram("vardef w: DataWnd\nw := Fenster\n"
             "Merke(w.ChooseRec('Waehlen'))\n"  // cancelled: 0
             "Merke(w.ViewPage(0))\n"           // the current page
             "w.SetView(3)\nMerke(w.GetView)\n" // unchanged: form view
             "Merke(w.ExecModal('x', -1))\n"    // cancelled: 0
             "Merke(w.Find('Fehlt', '1'))\n"    // the engine's code
             "Merke(w.RowNum)\nMerke(w.AnzahlZeilen)\n"
             "Merke(w.ReplaceFields('$PLZ >>>', 'Ort := 1'))\n");
  // Must be an assertion that ends the test, since the lines below index kept directly.
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept[0], 0);
  EXPECT_EQ(kept[1], 2);
  EXPECT_EQ(kept[2], 1);
  EXPECT_EQ(kept[3], 0);
  EXPECT_LT(kept[4], 0);
  EXPECT_EQ(kept[5], 3);
  EXPECT_EQ(kept[6], 3);
  EXPECT_EQ(kept[7], -44) << "a failing replacement answers negative";
  // Of the commands called, only ChooseRec and ExecModal open a selection, the latter in OK-only
  // mode because of its -1.
  EXPECT_EQ(window.Modes, (std::vector<int32_t>{kSelChoose, kSelModalOkOnly}));
  EXPECT_EQ(window.LastSearchKey(), "vorher");
}

TEST_F(LmxDataWndCommandsProgramTest, CancelFromTheProgramEndsTheRunningSelection) {
  window.Answer = kSelectionOk;
  window.WhileSelecting = [this](int32_t, std::vector<int32_t>&) {
    // The double logs the mode before it calls back, so the size is 1 during the first selection
    // and 2 during the second. Only the second one runs the program, and a further selection
    // started earlier would break this count.
    if (window.Modes.size() == 2) RunProgram("vardef w: DataWnd\nw := Fenster\nw.Cancel\n");
  };
  // The first selection is confirmed, the second ended by Cancel.
  EXPECT_EQ(RunCommand(kWcMarkRecs), 1);
  EXPECT_EQ(RunCommand(kWcMarkRecs), 0);
  EXPECT_EQ(window.ModalResult, kSelectionCancelled);
  EXPECT_EQ(window.Closes, 0);
}

} // namespace
} // namespace nvx::forms::controllertest
