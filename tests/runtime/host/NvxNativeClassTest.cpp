// Classes written in the language: a "class" module's fields and
// procedures as members, objects with fields of their own, typed field
// writes, and the class's life with the program.

#include <gtest/gtest.h>

#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/module/NvxNativeClasses.h"
#include "tests/runtime/host/HostTestSupport.h"
#include "tests/runtime/host/MemberCallSupport.h"

namespace {

using hosttest::Member;
using hosttest::TMemberCall;

// Members are numbered in source order, fields before procedures: X is 1, Werte 2, Name 3,
// Verschiebe 4, Beschreibung 5 and Leer 6. The tests below use these numbers directly, for example
// Field(2) for the array and 7 as the first number without a member, so a field added or moved
// here changes what they test.
constexpr char kPunktModule[] = "class\n"
                                "vardef X: Integer\n"
                                "vardef Werte: Integer[3]\n"
                                "vardef Name: String\n"
                                "procedure Verschiebe(N: Integer)\nX := X + N\nendproc\n"
                                "procedure Beschreibung: String\nreturn 'Punkt'\nendproc\n"
                                "procedure Leer(var T: String; A: Real)\nendproc\n";

class NativeClass : public hosttest::HostTest {
protected:
  // Each test starts with punkt.mod as a source file but nothing compiled; the test adds its own
  // m.mod and then builds. The probe class is registered here so that its commands Zahl and Text
  // are known before a program that uses them is compiled.
  void SetUp() override {
    HostTest::SetUp();
    Source("punkt.mod", kPunktModule);
    // ":Probe" hands what a program shows to the test.
    host->RegisterEasyClass(":Probe", "",
                            hosttest::Records({Member(1, "Zahl", "N: Integer", "", false, 1),
                                               Member(2, "Text", "T: String", "", false, 1)}));
    // Command is the member number given at the registration, 1 for Zahl and 2 for Text. Both take
    // a single value, read at stack index 2, and both append to the one list, so a test sees
    // numbers and texts in the order of the calls.
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      if (Command == 1) shown.push_back(std::to_string(Stack[2].Int64()));
      if (Command == 2) shown.push_back(NvxUtf16ToUtf8(Stack.Text(2)));
    });
  }

  // The class is looked up by name on each call, so a test that changes the loaded program does
  // not go on with a pointer to the class of the former one.
  const TEasyObjectClass* Punkt() const { return EasyObjectClasses().GetClass(ClassIdOfName("punkt")); }

  std::vector<std::string> shown;
  TUserStackBuilder builder;
};

// m.mod does not use the class at all: being a unit of the program is enough for punkt to be
// registered.
TEST_F(NativeClass, FieldsThenOwnProceduresAreTheMembers) {
  Source("m.mod", "vardef s: Integer\ns := 1\n");
  BuildAndLoad({"punkt.mod", "m.mod"}, "m.mod");
  const TEasyObjectClass* punkt = Punkt();
  ASSERT_NE(punkt, nullptr);
  // What one member's description must hold. Property is 1 for a field and 0 for a procedure, and
  // Result is 0 for a procedure that returns nothing.
  struct Expected {
    const char* Name;
    uint8_t Property;
    uint16_t Result;
    std::vector<std::pair<uint16_t, uint16_t>> Parameters; // type, mode
  };
  // The array field is described by its element type, so Werte looks like X here. In Leer only the
  // VAR parameter has the by-reference mode; the plain Real has mode 0.
  const Expected members[] = {
      {"X", 1, kEasyTypeInteger, {}},
      {"Werte", 1, kEasyTypeInteger, {}},
      {"Name", 1, kEasyTypeString, {}},
      {"Verschiebe", 0, 0, {{kEasyTypeInteger, 0}}},
      {"Beschreibung", 0, kEasyTypeString, {}},
      {"Leer", 0, 0, {{kEasyTypeString, kEasyParamByReference}, {kEasyTypeReal, 0}}},
  };
  // This must be an ASSERT: the loop below indexes the expected list by member number, and a class
  // with more than six members would read past its end.
  ASSERT_EQ(punkt->MemberCount(), static_cast<int32_t>(std::size(members)));
  for (int32_t i = 1; i <= punkt->MemberCount(); ++i) {
    const TMemberAttributes& member = punkt->GetMember(i);
    const Expected& expected = members[i - 1];
    EXPECT_EQ(member.MemberNumber, i);
    EXPECT_EQ(member.Name, expected.Name);
    EXPECT_EQ(member.IsProperty, expected.Property) << expected.Name;
    // Signature[0] is the result and the parameters follow from index 1, so Leer with two
    // parameters has three entries. The size is asserted because the loop below reads up to that
    // index.
    ASSERT_EQ(member.Signature.size(), expected.Parameters.size() + 1) << expected.Name;
    EXPECT_EQ(member.Signature[0].ValueType, expected.Result) << expected.Name;
    for (size_t p = 0; p < expected.Parameters.size(); ++p) {
      EXPECT_EQ(member.Signature[p + 1].ValueType, expected.Parameters[p].first) << expected.Name << " " << p;
      EXPECT_EQ(member.Signature[p + 1].Mode, expected.Parameters[p].second) << expected.Name << " " << p;
    }
  }
}

// The separation is tested twice: through a program that writes and reads the fields of two
// objects, then on two objects made directly, whose array storage can be compared.
TEST_F(NativeClass, ObjectsKeepTheirOwnFields) {
  // b.Name is never assigned, so the last Text must show an empty string; a name shared by the
  // objects would show abc again.
  Source("m.mod", "vardef a: punkt\nvardef b: punkt\n"
                  "a := CreateObject('punkt')\nb := CreateObject('punkt')\n"
                  "a.X := 42\nb.X := 7\na.Name := 'abc'\n"
                  "Zahl(a.X)\nZahl(b.X)\nText(a.Name)\nText(b.Name)\n");
  BuildAndLoad({"punkt.mod", "m.mod"}, "m.mod");
  module.RunProcedure(1, dir.File("out.txt"), false);
  EXPECT_EQ(shown, (std::vector<std::string>{"42", "7", "abc", ""}));

  const std::unique_ptr<TEasyObject> first = Punkt()->CreateObject(session, ClassIdOfName("punkt"));
  const std::unique_ptr<TEasyObject> second = Punkt()->CreateObject(session, ClassIdOfName("punkt"));
  auto& one = static_cast<TNvxNativeEasyObject&>(*first);
  auto& two = static_cast<TNvxNativeEasyObject&>(*second);
  for (TNvxNativeEasyObject* object : {&one, &two}) {
    const TNvxArrayVariable* werte = object->Field(2)->AsArray();
    ASSERT_NE(werte, nullptr) << "an array field is an array";
    ASSERT_TRUE(werte->HasStorage());
    EXPECT_EQ(werte->ElementCount(), 4) << "Integer[3]: indexes 0..3";
  }
  // Equal element counts would not reveal a shared array; only different storage addresses show
  // that each object has elements of its own.
  EXPECT_NE(one.Field(2)->AsArray()->Storage(), two.Field(2)->AsArray()->Storage());
}

// A write of the wrong type must be refused with -44 and leave both the field's type and its value
// as they were.
TEST_F(NativeClass, FieldWritesKeepTheFieldsType) {
  Source("m.mod", "vardef s: Integer\n");
  BuildAndLoad({"punkt.mod", "m.mod"}, "m.mod");
  const std::unique_ptr<TEasyObject> object = Punkt()->CreateObject(session, ClassIdOfName("punkt"));
  auto& punkt = static_cast<TNvxNativeEasyObject&>(*object);
  struct Case {
    uint16_t Member;
    hosttest::TArgument Written;
    int16_t Error;
    uint16_t Kind;         // of the field's value afterwards
    std::string ReadBack;  // through a read call
  };
  // The cases run in this order on one object, and a refused write is checked against the value of
  // the case before it: X is set to 42, the text is refused, and X must still read 42.
  const Case cases[] = {
      {1, int64_t{42}, 0, kEasyTypeInteger, "42"},
      {1, std::u16string(u"abc"), -44, kEasyTypeInteger, "42"},
      {3, std::u16string(u"abc"), 0, kEasyTypeString, "abc"},
      {3, int64_t{5}, -44, kEasyTypeString, "abc"},
      {7, int64_t{1}, -128, 0, ""}, // no such member
  };
  for (const Case& c : cases) {
    TMemberCall write(punkt, c.Member, {c.Written});
    EXPECT_EQ(write.Error(), c.Error) << "member " << c.Member;
    // Kind 0 marks the case without a field, for which there is nothing to read back.
    if (c.Kind == 0) continue;
    TNvxVariant value;
    punkt.Field(c.Member)->GetValue(value);
    EXPECT_EQ(value.Kind(), c.Kind) << "member " << c.Member;
    builder.Begin();
    // The first entry pushed is the place for the result and must already have the field's type;
    // after the call the value is taken from index 0.
    ASSERT_EQ(c.Kind == kEasyTypeString ? builder.PushText(u"") : builder.PushInt64(0), 0);
    ASSERT_EQ(builder.PushInt64(1), 0);
    TUserStack stack = builder.Stack();
    ASSERT_EQ(punkt.CallMember(c.Member, stack, true, TEasyMemberAccess::Read), 0);
    EXPECT_EQ(c.Kind == kEasyTypeString ? NvxUtf16ToUtf8(stack.Text(0)) : std::to_string(stack[0].Int64()),
              c.ReadBack);
  }
  // A read copies: changing the read text leaves the field alone.
  builder.Begin();
  ASSERT_EQ(builder.PushText(u""), 0);
  ASSERT_EQ(builder.PushInt64(1), 0);
  TUserStack stack = builder.Stack();
  ASSERT_EQ(punkt.CallMember(3, stack, true, TEasyMemberAccess::Read), 0);
  // If the read had handed out the field's own buffer, this would turn the field into Xbc.
  stack[0].TextBuffer()[0] = u'X';
  TNvxVariant value;
  punkt.Field(3)->GetValue(value);
  EXPECT_EQ(value.Text(), u"abc");
}

// A class whose methods use its fields, a text and a VAR parameter, an array
// field and one another.
constexpr char kKontoModule[] = "class\n"
                                "vardef Stand: Integer\n"
                                "vardef Posten: Integer[3]\n"
                                "vardef Name: String\n"
                                "procedure Buche(N: Integer): Integer\nStand := Stand + N\nreturn Stand\nendproc\n"
                                "procedure Doppelt: Integer\nreturn Buche(Stand)\nendproc\n"
                                "procedure Gruss(Vor: String): String\nreturn Vor + ' ' + Name\nendproc\n"
                                "procedure Haenge(var T: String)\nT := T + Name\nendproc\n"
                                "procedure Merke(I: Integer)\nPosten[I] := Stand\nendproc\n"
                                "procedure Posten1(I: Integer): Integer\nreturn Posten[I]\nendproc\n"
                                "procedure Teile(N: Integer): Integer\nreturn Stand div N\nendproc\n";

TEST_F(NativeClass, MethodsRunOnTheirObjectsFields) {
  struct Case {
    const char* Program;
    std::vector<std::string> Shown;
  };
  // In the first program a.Stand goes 0, 5, 7 while b.Stand becomes 1, and the final Zahl(Stand)
  // shows the program's own variable of that name still at 0. In the second, Doppelt passes Stand
  // to Buche, so 3 + 3 gives 6 for a and 0 + 0 gives 0 for b. Haenge changes the caller's t
  // through its VAR parameter but not the field Name. In the last one, Posten[1] was never written
  // and reads 0.
  const Case cases[] = {
      {"Zahl(a.Buche(5))\nZahl(a.Buche(2))\nZahl(b.Buche(1))\nZahl(a.Stand)\nZahl(b.Stand)\nZahl(Stand)\n",
       {"5", "7", "1", "7", "1", "0"}},
      {"a.Buche(3)\nZahl(a.Doppelt)\nZahl(b.Doppelt)\nZahl(a.Stand)\n", {"6", "0", "6"}},
      {"a.Name := 'Welt'\nb.Name := 'Mond'\nText(a.Gruss('Hallo'))\nText(b.Gruss('Gute Nacht'))\n",
       {"Hallo Welt", "Gute Nacht Mond"}},
      {"vardef t: String\nt := 'Herr '\na.Name := 'Meier'\na.Haenge(t)\nText(t)\nText(a.Name)\n",
       {"Herr Meier", "Meier"}},
      {"a.Buche(4)\nb.Buche(9)\na.Merke(2)\nb.Merke(2)\nZahl(a.Posten1(2))\nZahl(b.Posten1(2))\nZahl(a.Posten1(1))\n",
       {"4", "9", "0"}},
  };
  for (const Case& c : cases) {
    Source("konto.mod", kKontoModule);
    Source("m.mod", std::string("vardef a: konto\nvardef b: konto\nvardef Stand: Integer\n"
                                "a := CreateObject('konto')\nb := CreateObject('konto')\n") + c.Program);
    BuildAndLoad({"konto.mod", "m.mod"}, "m.mod");
    // The fixture lives through all the cases, so the values shown by the previous program have to
    // go first.
    shown.clear();
    EXPECT_NO_THROW(module.RunProcedure(1, dir.File("out.txt"), false)) << c.Program;
    EXPECT_EQ(shown, c.Shown) << c.Program;
  }
}

// Teile(2) gives 8 div 2 = 4 and is shown. Teile(0) then fails inside the method, and since the
// error leaves the whole run, Zahl(1) is not reached and 4 stays the only value.
TEST_F(NativeClass, AMethodsErrorEndsTheRun) {
  Source("konto.mod", kKontoModule);
  Source("m.mod", "vardef a: konto\na := CreateObject('konto')\na.Buche(8)\nZahl(a.Teile(2))\n"
                  "Zahl(a.Teile(0))\nZahl(1)\n");
  BuildAndLoad({"konto.mod", "m.mod"}, "m.mod");
  try {
    module.RunProcedure(1, dir.File("out.txt"), false);
    ADD_FAILURE() << "a division by 0 in a method must end the run";
  } catch (const EEasyRuntime& e) {
    // The exception carries the error number with a negative sign.
    EXPECT_EQ(e.ErrorCode, -NvxErr::DivisionByZero) << e.Reason;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"4"}));
}

// An id of 0 means that no class has the name. Compiling another program is enough to remove the
// class, even before that program is loaded.
TEST_F(NativeClass, TheClassLivesWithItsProgram) {
  Source("m.mod", "vardef s: Integer\n");
  Source("n.mod", "vardef t: Integer\n");
  BuildAndLoad({"punkt.mod", "m.mod"}, "m.mod");
  EXPECT_NE(ClassIdOfName("punkt"), 0);
  host->ClearModules();
  host->AddModule("Kunden", "", dir.File("n.mod"));
  host->CompileProgram(dir.File("other.prg"));
  EXPECT_EQ(ClassIdOfName("punkt"), 0) << "a new program resets the old one";
  host->LoadProgram(dir.File("app.prg"));
  EXPECT_NE(ClassIdOfName("punkt"), 0) << "loading its program brings it back";
  ASSERT_NE(Punkt(), nullptr);
  // Three fields and three procedures, restored from app.prg without compiling punkt.mod again.
  EXPECT_EQ(Punkt()->MemberCount(), 6) << "its fields came with the program file";
}

} // namespace
