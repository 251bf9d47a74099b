// A data grid as an object of a compiled program: the common members set
// the grid, the record commands reach the grid's record controller.
#include <gtest/gtest.h>

#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/grid/LmxRecordCommands.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// A record controller that answers each command with a number of its own
// and records what was asked.
struct TGridProgramController {
  std::vector<std::pair<uint16_t, uint16_t>> Calls; // operation, command
  std::vector<std::vector<controls::TLmxValue>> Arguments; // per call
  void operator()(uint16_t Operation, uint16_t Command, int16_t& Error, controls::TLmxMemberCall& Record) {
    Calls.emplace_back(Operation, Command);
    Arguments.push_back(Record.Arguments);
    Error = 0;
    Record.Output = static_cast<int64_t>(Command - 1200);
  }
};

class LmxGridProgram : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    controlsHost = std::make_unique<controls::TLmxEasyScriptingHost>(*host);
    controls::DeclareControlClasses(*controlsHost);
    controls::DeclareDataGridClass(*controlsHost);
    grid = std::make_unique<controls::TLmxDataGrid>(&page);
    grid->resize(200, 100);
    grid->OnRecordCommand = [this](uint16_t Operation, uint16_t Command, int16_t& Error,
                                   controls::TLmxMemberCall& Record) { controller(Operation, Command, Error, Record); };
    grid->RegisterEasyObject(*controlsHost);
    host->RegisterEasyClass(":GridHost", "",
                            hosttest::Records({Member(1, "Tabelle", "Nr: Integer", "DataGrid", false, 1)}));
    host->RegisterEasyObject(":GridHost", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) Stack[0].SetInt64(grid->GetEasyObject());
    });
  }
  void TearDown() override {
    grid->UnregisterEasyObject(*controlsHost);
    controls::UndeclareControlClasses(*controlsHost);
    HostTest::TearDown();
  }
  void Run(const std::string& Text) {
    Source("m.mod", Text);
    BuildAndLoad({"m.mod"}, "m.mod");
    module.RunProcedure(1, dir.File("out.txt"), false);
  }

  QWidget page;
  std::unique_ptr<controls::TLmxEasyScriptingHost> controlsHost;
  std::unique_ptr<controls::TLmxDataGrid> grid;
  TGridProgramController controller;
};

TEST_F(LmxGridProgram, AModuleSetsTheGridAndReadsItsRecordCommands) {
  // Each command's answer lands in a member of its own, so a command routed
  // to the wrong number shows in the grid's geometry.
  Run("vardef g: DataGrid\ng := Tabelle(1)\n"
      "g.Width := 100 + g.RowNum\ng.Height := 50 + g.StarNum\ng.Left := g.IsStar\ng.Top := g.CurrentRecNo\n"
      "g.Hint := 'Positionen'\ng.Visible := 0\n");
  EXPECT_EQ(grid->width(), 101);
  EXPECT_EQ(grid->height(), 67);
  EXPECT_EQ(grid->x(), 16);
  EXPECT_EQ(grid->y(), 18);
  EXPECT_EQ(grid->toolTip(), u"Positionen"_qs);
  EXPECT_TRUE(grid->isHidden());
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {controls::kLmxRead, 1201}, {controls::kLmxRead, 1217}, {controls::kLmxRead, 1216}, {controls::kLmxRead, 1218}};
  EXPECT_EQ(controller.Calls, expected);
}

TEST_F(LmxGridProgram, RecordCommandsTakeTheirArgumentsUnderEitherName) {
  // Each answer (command - 1200) lands in a member of its own; the alias
  // reaches the same command as the name.
  Run("vardef g: DataGrid\ng := Tabelle(1)\n"
      "g.Width := 100 + g.ShowRec(42)\ng.Height := 50 + g.DatensatzAnzeigen(7)\n"
      "g.Left := g.SetSortOrder('Name', 2)\ng.Top := g.MitBedingung('Ort = 1')\n");
  EXPECT_EQ(grid->width(), 104);
  EXPECT_EQ(grid->height(), 54);
  EXPECT_EQ(grid->x(), 7);
  EXPECT_EQ(grid->y(), 21);
  using V = controls::TLmxValue;
  const std::vector<std::pair<uint16_t, uint16_t>> calls = {
      {controls::kLmxRead, 1204}, {controls::kLmxRead, 1204}, {controls::kLmxRead, 1207}, {controls::kLmxRead, 1221}};
  EXPECT_EQ(controller.Calls, calls);
  ASSERT_EQ(controller.Arguments.size(), 4u);
  EXPECT_EQ(controller.Arguments[0], std::vector<V>{V{int64_t{42}}});
  EXPECT_EQ(controller.Arguments[1], std::vector<V>{V{int64_t{7}}});
  EXPECT_EQ(controller.Arguments[2], (std::vector<V>{V{std::u16string(u"Name")}, V{int64_t{2}}}));
  // Optional arguments left out arrive as their defaults.
  ASSERT_FALSE(controller.Arguments[3].empty());
  EXPECT_EQ(controller.Arguments[3][0], V{std::u16string(u"Ort = 1")});
}

} // namespace

TEST(LmxGridDispatch, IndexesGoToTheCommonMembersTheControllerOrNowhere) {
  QWidget page;
  controls::TLmxDataGrid grid(&page);
  grid.resize(150, 80);
  std::vector<uint16_t> asked;
  grid.OnRecordCommand = [&](uint16_t, uint16_t Command, int16_t&, controls::TLmxMemberCall& Record) {
    asked.push_back(Command);
    Record.Output = int64_t{7};
  };
  struct TCase {
    uint16_t Index;
    bool ToController;
    controls::TLmxValue Output; // what a read leaves (monostate: untouched)
  };
  const TCase cases[] = {
      {5, false, int64_t{150}}, {1200, false, {}}, {1201, true, int64_t{7}}, {1207, true, int64_t{7}},
      {1221, true, int64_t{7}}, {1222, false, {}}, {8, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    asked.clear();
    controls::TLmxMemberCall record;
    int16_t result = 0;
    grid.EasyDispatch(controls::kLmxRead, c.Index, result, record);
    EXPECT_EQ(asked.size(), c.ToController ? 1u : 0u);
    EXPECT_EQ(record.Output, c.Output);
    EXPECT_EQ(result, 0);
  }
  // Without a controller the commands are ignored.
  grid.OnRecordCommand = nullptr;
  controls::TLmxMemberCall record;
  int16_t result = 0;
  grid.EasyDispatch(controls::kLmxRead, 1201, result, record);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(record.Output));
}
