// The controls over the environment's scripting host: member records the
// language reads, and member calls through the stack cells.
#include <gtest/gtest.h>

#include "../support/ProbeControl.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"

using namespace controls;

// Member records are written one after another at a fixed size, so the second starts exactly
// kHostMemberRecordSize bytes in. It is decoded there to prove the stride, and the whole block is
// then given to BuildMemberAttributes, which must find both members.
TEST(LmxEasyScriptingHost, MemberRecordsAreHostPropertyRecords) {
  const std::vector<TLmxMemberDecl> members = {{5, "Width", "Integer"}, {8, "Text", "String"}};
  const std::vector<uint8_t> bytes = LmxMemberRecords(members);
  ASSERT_EQ(bytes.size(), 2 * kHostMemberRecordSize);
  const THostMemberRecord second =
      ReadHostMemberRecord(std::span<const uint8_t, kHostMemberRecordSize>(bytes.data() + kHostMemberRecordSize,
                                                                           kHostMemberRecordSize));
  EXPECT_EQ(second.Number, 8);
  EXPECT_EQ(second.Name, "Text");
  EXPECT_EQ(second.ResultType, "String");
  // The lowest flag bit marks a property. A method's record, tested further down, has flags 0.
  EXPECT_EQ(second.Flags & 1, 1);
  TMemberAttributesList list;
  EXPECT_EQ(BuildMemberAttributes(2, bytes, list), 0);
  EXPECT_EQ(list.size(), 2u);
}

// Calls a control the way the language does, through a stack of cells, a group and a member index.
// Group 233 reads a member and group 235 writes or calls it. The dispatcher is a member of the
// fixture, so a test can replace the one that leads to the control.
class LmxHostCalls : public testing::Test {
protected:
  // A call of member Index: cell 0 the result (a text cell for texts), cell 1
  // the object, cell 2 a write's value.
  int16_t Call(int16_t Group, int16_t Index, bool TextResult, const TLmxValue& Value = {}, bool ExtMode = true) {
    // Begin starts a new stack, and the order of the pushes decides the cell numbers. Cell 0 also
    // fixes the kind of result that can be returned, since it is prepared as either a text or a
    // number.
    builder.Begin();
    EXPECT_EQ(TextResult ? builder.PushText(u"") : builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushInt64(1), 0);
    // A value holding neither a number nor a text pushes no third cell, which is how a read or a
    // call without arguments is made.
    if (const auto* number = std::get_if<int64_t>(&Value)) {
      EXPECT_EQ(builder.PushInt64(*number), 0);
    }
    if (const auto* text = std::get_if<std::u16string>(&Value)) {
      EXPECT_EQ(builder.PushText(*text), 0);
    }
    // The stack is taken only after all pushes. Tests read the result through builder.Stack()
    // after Call has returned, so the cells belong to the builder and not to this local.
    TUserStack stack = builder.Stack();
    int16_t error = 0;
    CallLmxDispatcher(dispatcher, Group, Index, error, stack, ExtMode);
    return error;
  }

  // Declared before the control because members are destroyed in reverse order. The control then
  // leaves its parent first; the other way round the page would delete a child that was not
  // allocated with new.
  QWidget page;
  test::ProbeControl control{&page};
  TLmxDispatcher dispatcher = [this](uint16_t Operation, uint16_t Index, int16_t& Code, TLmxMemberCall& Record) {
    control.EasyDispatch(Operation, Index, Code, Record);
  };
  TUserStackBuilder builder;
};

// Member 5 is the width and member 7 the hint. Each is checked against the widget itself as well
// as through the cells, and "Größe" shows that characters outside ASCII survive both directions.
TEST_F(LmxHostCalls, NumbersAndTextsTravelThroughTheCells) {
  control.resize(70, 20);
  EXPECT_EQ(Call(233, 5, false), 0);
  EXPECT_EQ(builder.Stack()[0].Int64(), 70);
  EXPECT_EQ(Call(235, 5, false, int64_t{90}), 0);
  EXPECT_EQ(control.width(), 90);
  EXPECT_EQ(Call(235, 7, false, std::u16string(u"Größe")), 0);
  EXPECT_EQ(control.toolTip(), u"Größe"_qs);
  EXPECT_EQ(Call(233, 7, true), 0);
  EXPECT_EQ(builder.Stack().Text(0), u"Größe");
}

TEST_F(LmxHostCalls, AValueOfTheWrongKindFailsTheCall) {
  control.resize(70, 20);
  // The refused write must leave the control as it was, so the width is still the 70 set above.
  EXPECT_EQ(Call(235, 5, false, std::u16string(u"breit")), kLmxWrongValueKind);
  EXPECT_EQ(control.width(), 70);
  // A text result is never written through a number cell.
  control.setToolTip(u"Hinweis"_qs);
  EXPECT_EQ(Call(233, 7, false), kLmxWrongValueKind);
  // The cell keeps the 0 that Call pushed into it.
  EXPECT_EQ(builder.Stack()[0].Int64(), 0);
  // Without ExtMode nothing is called.
  EXPECT_EQ(Call(235, 5, false, int64_t{10}, false), 0);
  EXPECT_EQ(control.width(), 70);
}

TEST(LmxEasyScriptingHost, MethodRecordsCarryParametersAliasAndDescription) {
  TLmxMemberDecl method{1204, "ShowRec", "Integer"};
  method.Parameters = "RecNo: Integer";
  method.RequiredArgCount = 1;
  method.Property = false;
  method.Alias = "DatensatzAnzeigen";
  method.Description = "Zeigt den Datensatz an (Größe)";
  const std::vector<uint8_t> bytes = LmxMemberRecords({method});
  ASSERT_EQ(bytes.size(), kHostMemberRecordSize);
  const THostMemberRecord record =
      ReadHostMemberRecord(std::span<const uint8_t, kHostMemberRecordSize>(bytes.data(), kHostMemberRecordSize));
  EXPECT_EQ(record.Number, 1204);
  EXPECT_EQ(record.Name, "ShowRec");
  EXPECT_EQ(record.GermanName, "DatensatzAnzeigen");
  EXPECT_EQ(record.Parameters, "RecNo: Integer");
  EXPECT_EQ(record.RequiredArgCount, 1);
  // Property is false, so the property bit stays clear, although the record is otherwise laid out
  // like a property's.
  EXPECT_EQ(record.Flags, 0);
  EXPECT_EQ(record.ResultType, "Integer");
  // The literal is split after \xDF because a hexadecimal escape takes in every hex digit that
  // follows, and the "e" would be read as part of it.
  EXPECT_EQ(record.Description, "Zeigt den Datensatz an (Gr\xF6\xDF" "e)"); // code page 1252
}

TEST_F(LmxHostCalls, AMethodCallHandsItsArgumentsAndReturnsItsResult) {
  std::vector<TLmxValue> seen;
  uint16_t operation = 0;
  // Replaces the fixture's dispatcher to record what arrives. Input must repeat the first
  // argument, or be empty when there are none. The output encodes the number of arguments: two
  // give 2 * 10 + 1 = 21, none gives 1.
  dispatcher = [&](uint16_t Operation, uint16_t, int16_t& Code, TLmxMemberCall& Record) {
    operation = Operation;
    seen = Record.Arguments;
    EXPECT_EQ(Record.Input, Record.Arguments.empty() ? TLmxValue{} : Record.Arguments.front());
    Record.Output = int64_t{static_cast<int64_t>(Record.Arguments.size()) * 10 + 1};
    Code = 0;
  };
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(1), 0);
  ASSERT_EQ(builder.PushText(u"Name"), 0);
  ASSERT_EQ(builder.PushInt64(-3), 0);
  TUserStack stack = builder.Stack();
  // Starts at 5 so that the 0 expected below can only have been written by the call.
  int16_t error = 5;
  CallLmxDispatcher(dispatcher, 235, 1207, error, stack, true);
  EXPECT_EQ(error, 0);
  // A method call arrives as a write, because group 235 serves both.
  EXPECT_EQ(operation, kLmxWrite);
  // The arguments begin at cell 2 and keep their order; the result and object cells are not among
  // them.
  EXPECT_EQ(seen, (std::vector<TLmxValue>{std::u16string(u"Name"), int64_t{-3}}));
  EXPECT_EQ(stack[0].Int64(), 21);
  // A call without arguments: none handed, its result still returned.
  EXPECT_EQ(Call(235, 1201, false), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(builder.Stack()[0].Int64(), 1);
  // An array argument is handed as no value, never as its address.
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(1), 0);
  ASSERT_EQ(builder.PushInt64Array(std::vector<int64_t>{4, 5}), 0);
  TUserStack arrayStack = builder.Stack();
  CallLmxDispatcher(dispatcher, 235, 1203, error, arrayStack, true);
  // The array still takes up its place in the list as one empty value, so arguments after it would
  // not move forward.
  EXPECT_EQ(seen, std::vector<TLmxValue>{TLmxValue{}});
}
