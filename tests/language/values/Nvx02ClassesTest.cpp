#include "language/values/Nvx02Classes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <iterator>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "language/values/Nvx02Values.h"
#include "language/lexicon/NvxResWords.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using nvxtest::ValueSolver;

// The alias is the name plus "_de", which lets a test search by either. The signature gets one
// default element, the result at index 0; parameters would follow from index 1.
TMemberAttributesList Members(std::initializer_list<const char*> Names) {
  TMemberAttributesList members;
  for (const char* name : Names) {
    TMemberAttributes member;
    member.Name = name;
    member.Alias = std::string(name) + "_de";
    member.Signature.assign(1, TEasyMemberSignature{});
    members.push_back(member);
  }
  return members;
}

// An object whose member 0 writes "Text of <handle>" and whose other members
// answer their number.
class TestObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  // Member 0 supplies the object's text; other numbers are echoed as the integer result, so a
  // caller can tell which member was reached.
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool, TEasyMemberAccess Access) override {
    LastAccess = Access;
    // A stack without a self cell is recorded as -1, which cannot be mistaken for a handle.
    LastSelf = Stack.Count() > kUserStackSelf ? Stack[kUserStackSelf].Int64() : -1;
    TUserStackCell& result = Stack[kUserStackResult];
    if (MemberNumber == 0) {
      // Reports success without writing a text, the case in which ObjectText has to come back
      // empty.
      if (Silent) return 0;
      char16_t* buffer = result.TextBuffer();
      // 300 characters are more than the 255 that ObjectText is expected to return, so the cut
      // becomes visible.
      SetWideResult(buffer, std::u16string(300, u'x'), 0);
      // SetWideResult works on the local pointer and may replace the buffer, so the cell has to be
      // given the current one again.
      result.SetPointer(buffer);
      return 0;
    }
    result.SetInt64(MemberNumber);
    return 0;
  }
  // Static state outlives a test. Whoever sets Silent must set it back, or later calls of member 0
  // produce no text.
  inline static bool Silent = false;
  inline static std::optional<TEasyMemberAccess> LastAccess;
  inline static int64_t LastSelf = 0;
};

// Passes the registry's name, member list and parent through unchanged and adds just the factory
// for TestObject.
class TestClass : public TEasyObjectClass {
public:
  using TEasyObjectClass::TEasyObjectClass;
  std::unique_ptr<TEasyObject> CreateObject(int16_t Session, uint16_t ClassId) const override {
    return std::make_unique<TestObject>(Session, ClassId);
  }
};

// Hands ownership of a new class to the registry. The result is the class id, or 0 when the name
// is already taken. Parent is a name and may refer to a class that is registered later.
uint16_t Register(const char* Name, TMemberAttributesList MemberList = {}, const char* Parent = "") {
  return RegisterEasyObjectClass(std::make_unique<TestClass>(Name, std::move(MemberList), Parent));
}

// The expected ids start at 1000, so these tests need a registry without other classes when they
// begin.
class ClassesTest : public nvxtest::LanguageTest {};

// Removing A leaves a hole at 1000 instead of moving B, so ids already handed out stay valid. The
// next registration, C, fills that hole rather than taking 1002.
TEST_F(ClassesTest, RegistryIdsReuseEmptiedEntries) {
  EXPECT_EQ(Register("A"), 1000);
  EXPECT_EQ(Register("B"), 1001);
  EXPECT_EQ(Register("b"), 0); // a name compares case-blind
  UnregisterEasyObjectClass("A");
  EXPECT_EQ(EasyObjectClasses().GetClass(1000), nullptr);
  // Count covers emptied entries too: one class is left here, but the count is still 2. Loops up
  // to Count must therefore expect a null class.
  EXPECT_EQ(EasyObjectClasses().Count(), 2);
  EXPECT_EQ(Register("C"), 1000);
  EXPECT_EQ(ClassIdOfName("c"), 1000);
  EXPECT_EQ(ClassIdOfName("A"), 0);
  EXPECT_EQ(EasyObjectClasses().GetClass(999), nullptr);
  EXPECT_EQ(EasyObjectClasses().GetClass(1002), nullptr);
  // Id 32 is known without registration; it lies outside the range that starts at 1000.
  EXPECT_TRUE(IsKnownClassId(32));
  EXPECT_TRUE(IsKnownClassId(1001));
  EXPECT_FALSE(IsKnownClassId(1002));
  EXPECT_EQ(EasyTypeName(1001), u"B");
  EXPECT_EQ(EasyTypeFromName("C"), 1000);
}

// A child's own members come first and the parent's follow. Child has Same=1, C2=2, C3=3, then
// P1=4 and the parent's Same=5, so 6 is the first number out of range and 0 is no member.
TEST_F(ClassesTest, InheritedMemberNumbering) {
  const uint16_t parent = Register("Parent", Members({"P1", "Same"}));
  const uint16_t child = Register("Child", Members({"Same", "C2", "C3"}), "Parent");
  EXPECT_EQ(ParentClassId(child), parent);
  EXPECT_EQ(ParentClassId(parent), 0);
  ASSERT_NE(GetMemberAttributes(child, 4), nullptr);
  EXPECT_EQ(GetMemberAttributes(child, 4)->Name, "P1");
  EXPECT_EQ(GetMemberAttributes(child, 3)->Name, "C3");
  EXPECT_EQ(GetMemberAttributes(child, 6), nullptr);
  EXPECT_EQ(GetMemberAttributes(child, 0), nullptr);
  EXPECT_TRUE(IsMemberNumberOfClass(child, 5));
  EXPECT_FALSE(IsMemberNumberOfClass(child, 6));
  EXPECT_FALSE(IsMemberNumberOfClass(child, 0));
  EXPECT_EQ(FindMemberNumber(child, "Same"), 5); // the ancestor's number wins
  // The search accepts the alias as well as the name and ignores case: "c2_DE" finds C2 through
  // "C2_de".
  EXPECT_EQ(FindMemberNumber(child, "c2_DE"), 2);
  EXPECT_EQ(FindMemberNumber(child, "Nope"), 0);
  EXPECT_TRUE(IsClassOrDescendant(child, parent));
  EXPECT_FALSE(IsClassOrDescendant(parent, child));
  EXPECT_TRUE(IsClassOrDescendant(32, 32));
  EXPECT_FALSE(IsClassOrDescendant(32, 1000));
  // Class 32 acts as an ancestor of registered classes although Parent was registered without
  // naming one. The reverse question, one line up, is false.
  EXPECT_TRUE(IsClassOrDescendant(1000, 32));
}

// X names Y as its parent before Y exists, and Y names X, so the chain is circular. A search for
// something absent, such as member 100 or class z, has to stop by itself; a plain walk up the
// parents would hang here.
TEST_F(ClassesTest, ParentChainsThatLoopEnd) {
  const uint16_t x = Register("X", Members({"A"}), "Y");
  Register("Y", Members({"B"}), "X");
  const uint16_t z = Register("Z");
  EXPECT_EQ(GetMemberAttributes(x, 100), nullptr);
  EXPECT_FALSE(IsClassOrDescendant(x, z));
  EXPECT_FALSE(IsMemberNumberOfClass(x, 100));
  // Y's B still counts as inherited: X has A=1, then B=2.
  EXPECT_EQ(FindMemberNumber(x, "B"), 2);
}

// Neighbouring codes can belong to different classes: 109 is member 0 of class 1000, and 110 is
// member 1 of class 1001. Adding a member number to a class's first code therefore gives wrong
// results; use EncodeMemberCode and DecodeMemberCode.
TEST_F(ClassesTest, MemberCodesOfGlobalClasses) {
  uint16_t classId = 0;
  uint16_t member = 0;
  DecodeMemberCode(109, classId, member);
  EXPECT_EQ(classId, 1000);
  EXPECT_EQ(member, 0);
  DecodeMemberCode(110, classId, member);
  EXPECT_EQ(classId, 1001);
  EXPECT_EQ(member, 1);
  EXPECT_EQ(EncodeMemberCode(1000, 0), 109);
  EXPECT_EQ(EncodeMemberCode(1001, 1), 110);

  // Plain is registered first and also has a Beep, so a search that did not skip classes without
  // the leading colon would find the wrong one.
  Register("Plain", Members({"Beep"}));
  const uint16_t global = Register(":Sys", Members({"Ping", "Beep"}));
  EXPECT_EQ(FindGlobalMember("beep"), EncodeMemberCode(global, 2)); // plain classes do not count
  EXPECT_EQ(FindGlobalMember("Ping_de"), EncodeMemberCode(global, 1));
  EXPECT_EQ(FindGlobalMember("Nope"), -1);
  EXPECT_TRUE(IsGlobalMemberCode(EncodeMemberCode(global, 2)));
  // A code can be computed for a member that does not exist; the check has to look at the class's
  // real member count, 2 here.
  EXPECT_FALSE(IsGlobalMemberCode(EncodeMemberCode(global, 3)));
  EXPECT_FALSE(IsGlobalMemberCode(EncodeMemberCode(1000, 1)));
  EXPECT_FALSE(IsGlobalMemberCode(5000));
  ASSERT_NE(GetMemberOfCode(EncodeMemberCode(global, 2)), nullptr);
  EXPECT_EQ(GetMemberOfCode(EncodeMemberCode(global, 2))->Name, "Beep");
  // Member 0 has a code but no attributes, so callers must be ready for null.
  EXPECT_EQ(GetMemberOfCode(EncodeMemberCode(global, 0)), nullptr);
  EXPECT_EQ(GetMemberOfCode(60000), nullptr);
}

// Registration reports a bad member name by exception, with the offending name as description, and
// not by returning 0 as it does for a duplicate class name.
TEST_F(ClassesTest, MemberNamesMustBeIdentifiers) {
  try {
    Register("Bad", Members({"ok", "not ok"}));
    FAIL() << "a member name with a blank was taken";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 45);
    EXPECT_EQ(e.Description(), u"not ok");
  }
  // The valid member "ok" does not save the class: nothing of it may stay registered after the
  // exception.
  EXPECT_EQ(ClassIdOfName("Bad"), 0);
}

// To count as an aggregate, a class needs both Reset and Calculate, and Calculate must be a method
// whose result is not an object. The copies of the good list each break one of these rules.
TEST_F(ClassesTest, AggregateClasses) {
  TMemberAttributesList good = Members({"Reset", "Calculate"});
  // Index 0 of a signature is the result, so this gives Calculate a Real result.
  good[1].Signature[0].ValueType = kEasyTypeReal;
  TMemberAttributesList property = good;
  property[1].IsProperty = 1;
  TMemberAttributesList objectResult = good;
  objectResult[1].Signature[0].ValueType = kEasyTypeObject;
  Register("Good", good);
  Register("Prop", property);
  Register("Obj", objectResult);
  Register("Half", Members({"Calculate"}));
  EXPECT_NE(AggregateClassId("Good"), 0);
  EXPECT_EQ(AggregateClassId("Prop"), 0);
  EXPECT_EQ(AggregateClassId("Obj"), 0);
  EXPECT_EQ(AggregateClassId("Half"), 0);
  EXPECT_EQ(AggregateClassId("None"), 0);
}

// Binary mode keeps line-end translation from altering the records. A file that cannot be opened
// yields an empty vector, not an exception.
std::vector<uint8_t> FixtureRecords() {
  std::ifstream file(nvxtest::TestDataPath("language/member_records.bin"), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

TEST_F(ClassesTest, HostMemberRecordsReadByteExact) {
  const std::vector<uint8_t> bytes = FixtureRecords();
  // The records are cut out by fixed offsets below, so the exact size has to be settled first.
  ASSERT_EQ(bytes.size(), 3 * kHostMemberRecordSize);
  const THostMemberRecord first = ReadHostMemberRecord(std::span(bytes).first<kHostMemberRecordSize>());
  EXPECT_EQ(first.Number, 7);
  EXPECT_EQ(first.Name, "Rate");
  EXPECT_EQ(first.GermanName, "Bewerten");
  EXPECT_EQ(first.Parameters, "var Stars: Integer[]; Note: String");
  EXPECT_EQ(first.RequiredArgCount, 1);
  EXPECT_EQ(first.Flags, 2);
  EXPECT_EQ(first.ResultType, "Integer");
  // Record texts are held in the single-byte code page, so the expected umlauts are converted
  // before comparing.
  EXPECT_EQ(first.Description, NvxWideToAnsi(u"Bewertet mit Sternen; Größe ändern"));
  const THostMemberRecord third =
      ReadHostMemberRecord(std::span(bytes).subspan(2 * kHostMemberRecordSize).first<kHostMemberRecordSize>());
  EXPECT_EQ(third.Description, std::string(256, 'D'));

  // The writer gives the same bytes back.
  for (size_t i = 0; i < 3; ++i) {
    const auto record = std::span(bytes).subspan(i * kHostMemberRecordSize).first<kHostMemberRecordSize>();
    // Starting from zeros makes a field that the writer skips show up as a difference wherever the
    // fixture has data.
    std::array<uint8_t, kHostMemberRecordSize> written{};
    WriteHostMemberRecord(ReadHostMemberRecord(record), written);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), record.begin())) << "record " << i;
  }
}

// The build depends on the registry, because type names in a record may be class names. It
// therefore fails before Kunde is registered and succeeds afterwards with the same bytes.
TEST_F(ClassesTest, MemberAttributesFromHostRecords) {
  const std::vector<uint8_t> bytes = FixtureRecords();
  TMemberAttributesList list;
  // "Kunde" is no type yet: the second record's result fails, the first stays.
  EXPECT_EQ(BuildMemberAttributes(3, bytes, list), -50);
  ASSERT_EQ(list.size(), 1u);

  const uint16_t kunde = Register("Kunde");
  // The list still holds one entry from the failed run. Ending with 3 rather than 4 shows that a
  // build starts the list anew.
  ASSERT_EQ(BuildMemberAttributes(3, bytes, list), 0);
  ASSERT_EQ(list.size(), 3u);
  const TMemberAttributes& rate = list[0];
  EXPECT_EQ(rate.MemberNumber, 7);
  EXPECT_EQ(rate.Name, "Rate");
  EXPECT_EQ(rate.Alias, "Bewerten");
  EXPECT_EQ(rate.IsProperty, 0);
  // The record's flag value 2 sets SecondFlag and leaves IsProperty at 0.
  EXPECT_EQ(rate.SecondFlag, 1);
  EXPECT_EQ(rate.RequiredArgCount, 1);
  // Three elements are the result plus Stars and Note. "var" becomes by-reference mode, and the
  // empty brackets of "Integer[]" become -1 dimensions.
  ASSERT_EQ(rate.Signature.size(), 3u);
  EXPECT_EQ(rate.Signature[0].ValueType, kEasyTypeInteger);
  EXPECT_EQ(rate.Signature[1].Name, "Stars");
  EXPECT_EQ(rate.Signature[1].Mode, kEasyParamByReference);
  EXPECT_EQ(rate.Signature[1].Dimensions, -1);
  EXPECT_EQ(rate.Signature[2].Name, "Note");
  EXPECT_EQ(rate.Signature[2].ValueType, kEasyTypeString);
  EXPECT_EQ(rate.Signature[2].Mode, 0);
  EXPECT_EQ(list[1].IsProperty, 1);
  EXPECT_EQ(list[1].Signature[0].ValueType, kunde);
  const TMemberAttributes& link = list[2];
  EXPECT_EQ(link.Signature[0].ValueType, 0);
  EXPECT_EQ(link.Signature[1].ValueType, kunde); // a class name as parameter type
  EXPECT_EQ(link.Signature[2].Dimensions, 2);
  EXPECT_EQ(link.Description, std::string(256, 'D'));
}

// Four elements result: the return value, then Text and Caption sharing one type through the
// comma, then Type. The closing parenthesis may end the text, but the next test shows that nothing
// may follow it.
TEST_F(ClassesTest, AClosingParenthesisEndsTheParameterList) {
  std::array<uint8_t, kHostMemberRecordSize> record{};
  WriteHostMemberRecord({1, "Message", "Meldung", "Text, Caption: String; Type: Integer)", 0, 3, "Integer", ""}, record);
  TMemberAttributesList list;
  ASSERT_EQ(BuildMemberAttributes(1, record, list), 0);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].Signature.size(), 4u);
  EXPECT_EQ(list[0].Signature[1].Name, "Text");
  EXPECT_EQ(list[0].Signature[2].Name, "Caption");
  EXPECT_EQ(list[0].Signature[3].Name, "Type");
  EXPECT_EQ(list[0].Signature[3].ValueType, kEasyTypeInteger);
}

// An unknown type gives -50 for a parameter as well as for the result, a missing colon or text
// after the parenthesis gives -102, and a character the scanner does not accept gives -45.
TEST_F(ClassesTest, BadParameterTextsFailTheBuild) {
  struct Case {
    const char* parameters;
    const char* result;
    int16_t error;
  };
  const Case cases[] = {{"a: Currency", "", -50},
                        {"a Integer", "", -102},
                        {"a: Integer; b: Real) trailing", "", -102},
                        {"", "Currency", -50},
                        {"a: Integer % 2", "", -45}};
  for (const Case& c : cases) {
    std::array<uint8_t, 2 * kHostMemberRecordSize> records{};
    // A sound record goes first, so the size check at the end shows that entries built before the
    // error are kept.
    WriteHostMemberRecord({1, "Good", "Gut", "", 0, 0, "", ""}, std::span(records).first<kHostMemberRecordSize>());
    WriteHostMemberRecord({2, "Bad", "Schlecht", c.parameters, 0, 0, c.result, ""},
                          std::span(records).subspan(kHostMemberRecordSize).first<kHostMemberRecordSize>());
    TMemberAttributesList list;
    EXPECT_EQ(BuildMemberAttributes(2, records, list), c.error) << c.parameters;
    EXPECT_EQ(list.size(), 1u);
  }
}

TEST_F(ClassesTest, BuiltinFunctionsAsMembers) {
  // Every function of the reserved words is a member; "Variant" results (Choice, Val, Calc...) take any type.
  EXPECT_EQ(NvxResetLanguageForTests(), 0);
  int32_t functions = 0;
  // Reserved words are numbered from 1, hence the inclusive bound. The comparison adds 1 for a
  // function and 0 otherwise.
  for (int32_t i = 1; i <= ResWordCount(); ++i) functions += ResWordAt(i).Kind == kResWordKindFunction;
  EXPECT_EQ(static_cast<int32_t>(BuiltinMemberList().size()), functions);
  const TMemberAttributes* chr = GetBuiltinMemberAttributes(202, 10);
  ASSERT_NE(chr, nullptr);
  // The number packs both lookup keys, the first in the high byte: 202 * 256 + 10 = 51722.
  EXPECT_EQ(chr->MemberNumber, 202 * 256 + 10);
  EXPECT_EQ(chr->Name, "Chr");
  EXPECT_EQ(chr->Alias, "Chr");
  ASSERT_EQ(chr->Signature.size(), 2u);
  EXPECT_EQ(chr->Signature[0].ValueType, kEasyTypeString);
  EXPECT_EQ(chr->Signature[1].Name, "Code");
  EXPECT_EQ(chr->Signature[1].ValueType, kEasyTypeInteger);
  const TMemberAttributes* str = GetBuiltinMemberAttributes(207, 30);
  ASSERT_NE(str, nullptr);
  // Str has six parameters after its result, but just one of them is required.
  EXPECT_EQ(str->Signature.size(), 7u);
  EXPECT_EQ(str->RequiredArgCount, 1);
  const TMemberAttributes* calc = GetBuiltinMemberAttributes(207, 26);
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->Name, "Calc");
  EXPECT_EQ(calc->Signature[0].ValueType, kEasyTypeAny);
  const TMemberAttributes* choice = GetBuiltinMemberAttributes(0, 213);
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->Signature.size(), 2u); // the result and Select; "..." adds no parameter
  EXPECT_EQ(GetBuiltinMemberAttributes(202, 200), nullptr);
}

// The solver creates instances of the global classes when it is constructed, so :Global holds
// handle 1 and the first ordinary object gets 2. Classes must be registered before that point to
// get an instance.
TEST_F(ClassesTest, SolverObjectsAndHandles) {
  const uint16_t plain = Register("Plain", Members({"M1", "M2"}));
  const uint16_t global = Register(":Global", Members({"Ping"}));
  ValueSolver solver(3);
  ASSERT_EQ(solver.ObjectCount(), 1); // the global instance
  EXPECT_EQ(solver.ObjectClassId(1), global);
  EXPECT_EQ(solver.GlobalInstanceOf(global)->Handle, 1);
  EXPECT_EQ(solver.GlobalHandleOfCode(EncodeMemberCode(global, 1)), 1);

  const int32_t a = solver.NewObject(plain);
  const int32_t b = solver.NewObject(plain);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(solver.ObjectOfHandle(a)->SessionNumber, 3);
  // An id without a class gives handle 0, which stands for no object.
  EXPECT_EQ(solver.NewObject(1999), 0);
  solver.FreeObject(a);
  solver.FreeObject(a); // twice changes nothing
  EXPECT_EQ(solver.ObjectClassId(a), 0);
  EXPECT_EQ(solver.ObjectClassId(0), 0);
  EXPECT_FALSE(solver.IsValidHandle(a));
  EXPECT_EQ(solver.NewObject(plain), 4); // handles are not reused while the list is short

  TUserStackBuilder builder;
  // Two cells are enough for a member without arguments: the result and self, both 0 for now.
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(0), 0);
  TUserStack stack = builder.Stack();
  EXPECT_EQ(solver.ReadMember(b, 2, false, stack), 0);
  EXPECT_EQ(TestObject::LastAccess, TEasyMemberAccess::Read);
  EXPECT_EQ(stack[kUserStackResult].Int64(), 2);
  EXPECT_EQ(solver.CallMember(b, 1, false, stack), 0);
  EXPECT_EQ(TestObject::LastAccess, TEasyMemberAccess::Call);
  // Object a was freed above, so its handle is refused with -133 instead of reaching a stale
  // object.
  EXPECT_EQ(solver.CallMember(a, 1, false, stack), -133);
  EXPECT_EQ(solver.CallGlobalMember(EncodeMemberCode(global, 1), stack, false), 0);
  // Self was pushed as 0, so the 1 seen by the member was put there by CallGlobalMember.
  EXPECT_EQ(TestObject::LastSelf, 1);
  const uint16_t late = Register(":Late", Members({"Ping"})); // registered after the solver was made
  EXPECT_EQ(solver.CallGlobalMember(EncodeMemberCode(late, 1), stack, false), -132);

  EXPECT_EQ(solver.ObjectText(b), std::u16string(255, u'x'));
  TestObject::Silent = true;
  EXPECT_EQ(solver.ObjectText(b), u"");
  TestObject::Silent = false;
  EXPECT_EQ(solver.ObjectText(a), u"");
}

// Without global classes the handles run from 1 to kSolverAppendLimit + 1. After that a new object
// needs a freed slot, and takes over its handle number.
TEST_F(ClassesTest, HandlesAreReusedOnceTheListIsFull) {
  const uint16_t plain = Register("Plain");
  ValueSolver solver;
  for (int32_t i = 1; i <= kSolverAppendLimit + 1; ++i) ASSERT_EQ(solver.NewObject(plain), i);
  EXPECT_EQ(solver.NewObject(plain), 0); // nothing free: refused, and nothing leaks
  solver.FreeObject(100);
  EXPECT_EQ(solver.NewObject(plain), 100);
  EXPECT_EQ(solver.ObjectOfHandle(100)->Handle, 100);
}

// Conversion to an ancestor keeps the handle but changes the value's kind to the target class. An
// unrelated class gives -44.
TEST_F(ClassesTest, ObjectConversionFollowsTheClassChain) {
  const uint16_t parent = Register("Parent");
  const uint16_t child = Register("Child", {}, "Parent");
  const uint16_t other = Register("Other");
  ValueSolver solver;
  const int32_t handle = solver.NewObject(child);
  TNvxVariant value;
  value.SetObject(child, handle);
  EXPECT_EQ(solver.ConvertValue(value, value, true, parent), 0);
  EXPECT_EQ(value.Kind(), parent);
  EXPECT_EQ(value.Handle(), handle);
  EXPECT_EQ(solver.ConvertValue(value, value, true, kEasyTypeObject), 0);
  EXPECT_EQ(solver.ConvertValue(value, value, true, other), -44);
  EXPECT_EQ(solver.ErrorText, u"Object->Other");
  // The failed conversion wrote null into the value, which is source and destination at once, so
  // the object has to be set again for the checks below.
  EXPECT_TRUE(value.IsNull());
  value.SetObject(child, 0); // no object converts to any class
  EXPECT_EQ(solver.ConvertValue(value, value, true, other), 0);
  value.SetObject(child, handle);
  EXPECT_EQ(solver.ConvertValue(value, value, true, kEasyTypeDate), -44);
}

// Members 1 to 3 of an error object give its number, its raw text and the finished message. For
// number 50 with "Foo" the message quotes the text; number 200 yields an empty message although a
// text is set.
TEST_F(ClassesTest, ErrorObjectMembers) {
  const uint16_t id = RegisterEasyObjectClass(std::make_unique<TExceptionObjectClass>("Exception", TMemberAttributesList{}, ""));
  ValueSolver solver;
  const int32_t handle = solver.NewObject(id);
  TEasyObject* object = solver.ObjectOfHandle(handle);
  ASSERT_NE(object, nullptr);
  TErrorEasyObject* error = object->AsErrorObject();
  ASSERT_NE(error, nullptr);
  error->SetError(50, u"Foo");
  TUserStackBuilder builder;
  ASSERT_EQ(builder.PushText(u""), 0);
  ASSERT_EQ(builder.PushInt32(handle), 0);
  TUserStack stack = builder.Stack();
  ASSERT_EQ(solver.CallMember(handle, 1, false, stack), 0);
  EXPECT_EQ(stack[kUserStackResult].Int64(), 50);
  ASSERT_EQ(solver.CallMember(handle, 2, false, stack), 0);
  EXPECT_EQ(stack.Text(kUserStackResult), u"Foo");
  ASSERT_EQ(solver.CallMember(handle, 3, false, stack), 0);
  EXPECT_EQ(stack.Text(kUserStackResult), u"Unbekannter Bezeichner \"Foo\"");
  error->SetError(200, u"x");
  ASSERT_EQ(solver.CallMember(handle, 3, false, stack), 0);
  EXPECT_EQ(stack.Text(kUserStackResult), u"");
  error->Clear();
  EXPECT_EQ(error->ErrorNumber, 0);
  EXPECT_TRUE(error->ErrorText.empty());
}

} // namespace
