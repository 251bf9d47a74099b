// Host classes through the scripting host: a real program calls properties
// and methods of two host objects with integer, text, var-text and array
// arguments; handler errors, ExtMode, objects gone and the global class's
// 109 positions.

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02UserStack.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// One object of class "Zaehler": Wert (property), Name (property), Plus(N),
// Anhaengen(var T; S), Summe(var A: Integer[]), Fehler. It logs every call.
struct TCounter {
  // The values behind the two properties; tests read them directly to see what a program has
  // written.
  int64_t Wert = 0;
  std::u16string Name;
  std::vector<std::string> Log;

  // Serves the calls of one object. Cell 0 takes the result, cell 1 holds the object's handle and
  // the arguments start at cell 2. Group tells reading a property from the rest, and Command is
  // the member's number.
  void Handle(int16_t Group, int16_t Command, int16_t& Error, TUserStack& Stack, bool ExtMode) {
    // Logged before ExtMode is looked at, so that passive calls leave a trace too, for example
    // "235:6 passive".
    Log.push_back(std::to_string(Group) + ":" + std::to_string(Command) + (ExtMode ? "" : " passive"));
    if (!ExtMode) return;
    switch (Command) {
    // Command 0 is no member but the question for the error's text, asked after a call has set
    // Error; the "x" ends up as the exception's Reason.
    case 0: hosttest::SetCellText(Stack, 0, u"x"); break;
    case 1:
      // A read puts the value into cell 0, a write finds the new one in cell 2. Both have the same
      // command and differ by Group alone.
      if (Group == kHostGroupRead) Stack[0].SetInt64(Wert);
      else Wert = Stack[2].Int64();
      break;
    case 2:
      if (Group == kHostGroupRead) hosttest::SetCellText(Stack, 0, Name);
      else Name = Stack.Text(2);
      break;
    case 3: Stack[0].SetInt64(Wert + Stack[2].Int64()); break;
    // T is a var parameter, so the joined text goes back into its own cell, 2, and not into the
    // result cell.
    case 4: hosttest::SetCellText(Stack, 2, Stack.Text(2) + Stack.Text(3)); break;
    case 5: {
      // An array argument is a pointer to its first element; the number of elements comes from the
      // array itself, so none has to be passed.
      auto* elements = static_cast<int64_t*>(Stack[2].Pointer());
      int64_t sum = 0;
      for (int32_t i = 0; i < CountedArrayLength(elements); ++i) sum += elements[i];
      Stack[0].SetInt64(sum);
      break;
    }
    // Sets the code alone; the text follows through command 0.
    case 6: Error = -135; break;
    default: break;
    }
  }
};

// Registers one class with two objects, each with its own handler and counter, and a global
// function Objekt through which a program gets hold of them.
class HostBinding : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    host->RegisterEasyClass("Zaehler", "",
                            hosttest::Records({Member(1, "Wert", "", "Integer", true),
                                               Member(2, "Name", "", "String", true),
                                               Member(3, "Plus", "N: Integer", "Integer", false, 1),
                                               Member(4, "Anhaengen", "var T: String; S: String", "", false, 2),
                                               Member(5, "Summe", "var A: Integer[]", "Integer", false, 1),
                                               Member(6, "Fehler", "", "")}));
    host->RegisterEasyClass(":Test", "", hosttest::Records({Member(1, "Objekt", "Nr: Integer", "Zaehler", false, 1)}));
    // The loop variable is a reference, so each handler is tied to its element of counters and
    // stays valid after the loop.
    for (TCounter& counter : counters)
      handles.push_back(host->RegisterEasyObject("Zaehler", [&counter](int16_t G, int16_t C, int16_t& E,
                                                                       TUserStack& S, bool X) { counter.Handle(G, C, E, S, X); }));
    host->RegisterEasyObject(":Test", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      // Programs count the objects from 1, the vector from 0: Objekt(2) gives handles[1].
      if (Command == 1) Stack[0].SetInt64(handles[static_cast<size_t>(Stack[2].Int64() - 1)]);
    });
  }

  // Runs module text as the program's module "m.mod".
  void RunProgram(const std::string& Text) {
    Source("m.mod", Text);
    BuildAndLoad({"m.mod"}, "m.mod");
    module.RunProcedure(1, dir.File("out.txt"), false);
  }

  TCounter counters[2];
  std::vector<int16_t> handles;
};

TEST_F(HostBinding, AProgramCallsEachObjectsOwnHandlerWithItsArguments) {
  // Both objects share one class, so a mix-up of handles would show in the values: a.Wert is 5,
  // b.Wert becomes 5 + 3 = 8, t becomes "ab" + "Anna", and last a.Wert becomes 4 + 5 + 6 = 15.
  RunProgram("vardef a: Zaehler\nvardef b: Zaehler\nvardef t: String\nvardef z: Integer[3]\n"
             "a := Objekt(1)\nb := Objekt(2)\n"
             "a.Wert := 5\nb.Wert := a.Plus(3)\n"
             "a.Name := 'Anna'\nt := 'ab'\nb.Anhaengen(t, a.Name)\nb.Name := t\n"
             "z[0] := 4\nz[1] := 5\nz[2] := 6\na.Wert := a.Summe(z)\n");
  EXPECT_EQ(counters[0].Wert, 15) << "the array's sum";
  EXPECT_EQ(counters[0].Name, u"Anna");
  EXPECT_EQ(counters[1].Wert, 8) << "5 + 3";
  EXPECT_EQ(counters[1].Name, u"abAnna") << "the var text came back";
  // In the order of the program: write Wert, Plus, write Name, read Name, Summe, write Wert. Group
  // 233 is the read; writes and method calls both arrive as 235.
  const std::vector<std::string> first = {"235:1", "235:3", "235:2", "233:2", "235:5", "235:1"};
  const std::vector<std::string> second = {"235:1", "235:4", "235:2"};
  EXPECT_EQ(counters[0].Log, first);
  EXPECT_EQ(counters[1].Log, second);
}

TEST_F(HostBinding, AHandlersErrorIsARuntimeErrorWithItsText) {
  try {
    RunProgram("vardef a: Zaehler\na := Objekt(1)\na.Fehler\n");
    // Reached if the program ran through without an exception, which is the failure here.
    FAIL() << "no error";
  } catch (const EEasyRuntime& e) {
    EXPECT_EQ(e.Reason, "x");
    EXPECT_EQ(e.ErrorCode, -135);
  }
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

TEST_F(HostBinding, WithoutExtModeAHandlerIsCalledPassively) {
  // A condition checked without running (the compile check) reaches nothing;
  // the handler contract says ExtMode false does nothing and leaves Error 0.
  TUserStackBuilder builder;
  // Builds by hand what a program's call would push: an empty result cell, then the object's
  // handle.
  builder.Begin();
  ASSERT_EQ(builder.PushInt64(0), 0);
  ASSERT_EQ(builder.PushInt64(handles[0]), 0);
  TUserStack stack = builder.Stack();
  // Command 6 would set -135 in a real call; the 0 here shows that the handler was entered but did
  // nothing.
  EXPECT_EQ(host->DispatchMemberCall(handles[0], kHostGroupCall, 6, false, stack), 0);
  EXPECT_EQ(counters[0].Log, std::vector<std::string>{"235:6 passive"});
}

TEST_F(HostBinding, ACallOnAnUnregisteredObjectFails) {
  // The global function still hands out the old number, so the program builds and gets its object;
  // it is the write to b.Wert that finds nobody there.
  host->UnregisterEasyObject(handles[1]);
  try {
    RunProgram("vardef b: Zaehler\nb := Objekt(2)\nb.Wert := 1\n");
    FAIL() << "no error";
  } catch (const EEasyRuntime& e) {
    EXPECT_NE(e.Reason.find("Objekt"), std::string::npos) << e.Reason;
  }
  EXPECT_TRUE(counters[1].Log.empty());
}

TEST_F(HostBinding, RegisteringAClassNameTwiceIsRefused) {
  // Differs from the class of SetUp in its first letter's case alone. The host's method throws,
  // whereas the plain function below returns a code.
  EXPECT_THROW(host->RegisterEasyClass("zaehler", "", {}), nvx::dataset::ENorvexError);
  // Success gives the new class's id, the same number that looking up the name returns.
  const int16_t empty = EasyRegisterClass(session, "Leer", "", 0, nullptr, nullptr);
  EXPECT_EQ(empty, ClassIdOfName("Leer")) << "a class without members";
  EXPECT_EQ(EasyRegisterClass(session, "leer", "", 0, nullptr, nullptr), NvxEasyResult::BadObject)
      << "a known name, in any case, is refused";
  EXPECT_GT(host->RegisterEasyObject("Leer", {}), 0);
  // The result type names no registered class, so the whole registration is refused as not found.
  const std::vector<uint8_t> badType = hosttest::Records({Member(1, "M", "", "Unbekannt")});
  EXPECT_EQ(EasyRegisterClass(session, "Falsch", "", 1, badType.data(), nullptr), NvxEasyResult::NotFound);
}

// A global class numbers its members by position, 110 to a class: 109 are
// callable by name, and a 110th is not reachable (its code is the error query's).
TEST_F(HostBinding, AGlobalClassReachesPositions1To109) {
  std::vector<THostMemberRecord> members;
  // Member number and name agree, so G55 must arrive as command 55.
  for (uint16_t i = 1; i <= 110; ++i) members.push_back(Member(i, "G" + std::to_string(i), "", "Integer"));
  host->RegisterEasyClass(":Viele", "", hosttest::Records(members));
  std::vector<int> called;
  host->RegisterEasyObject(":Viele", [&](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    called.push_back(Command);
    Stack[0].SetInt64(Command);
  });
  RunProgram("vardef s: Integer\ns := G1 + G55 + G109\n");
  EXPECT_EQ(called, (std::vector<int>{1, 55, 109}));
  called.clear();
  try {
    // Whether this fails in the build or in the run is left open, so any exception is swallowed;
    // what counts is that no call with code 110 comes in.
    RunProgram("vardef s: Integer\ns := G110\n");
  } catch (const std::exception&) {
  }
  EXPECT_EQ(std::count(called.begin(), called.end(), 110), 0);
}

} // namespace

namespace {

// The engine keeps its texts in code page 1252; the exceptions carry UTF-8.
TEST_F(HostBinding, ErrorTextsReachTheExceptionAsUtf8) {
  host->RegisterEasyClass(":Umlaut", "", hosttest::Records({Member(1, "Scheitern", "", "")}));
  // The call itself sets the error; the host then comes back with command 0 for the text.
  host->RegisterEasyObject(":Umlaut", [](int16_t, int16_t Command, int16_t& Error, TUserStack& Stack, bool) {
    if (Command == 1) Error = -135;
    if (Command == 0) hosttest::SetCellText(Stack, 0, u"Größe überschritten");
  });
  try {
    RunProgram("vardef s: Integer\nScheitern\n");
    FAIL() << "no error";
  } catch (const EEasyRuntime& e) {
    // The text is given as UTF-16 and its umlauts each fit one byte in code page 1252, but two in
    // UTF-8, so a missing conversion would show here.
    EXPECT_EQ(e.Reason, "Größe überschritten");
    EXPECT_NE(std::string(e.what()).find("Größe überschritten"), std::string::npos) << e.what();
  }
}

} // namespace

namespace {

// The handler stays alive for its call while it unregisters its own object.
TEST_F(HostBinding, AHandlerMayUnregisterItsOwnObject) {
  host->RegisterEasyClass("Einmal", "", hosttest::Records({Member(1, "Los", "", "Integer")}));
  host->RegisterEasyClass(":Hole", "", hosttest::Records({Member(1, "Einmalig", "", "Einmal")}));
  // Declared ahead of the handlers and captured by reference, because the number is known just
  // after registering, and both handlers need it later.
  int16_t self = 0;
  std::string captured(64, 'x'); // state beyond a small function's buffer
  int calls = 0;
  self = host->RegisterEasyObject("Einmal", [&, captured](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
    if (Command != 1) return;
    ++calls;
    // The object is gone from here on, but the handler is still running: the next line reads
    // captured, which lives inside the handler itself and must not have been destroyed yet.
    host->UnregisterEasyObject(self);
    Stack[0].SetInt64(static_cast<int64_t>(captured.size()));
  });
  host->RegisterEasyObject(":Hole", [&self](int16_t, int16_t, int16_t&, TUserStack& Stack, bool) {
    Stack[0].SetInt64(self);
  });
  try {
    // The first e.Los removes the object and still returns its value, 64. The second one uses the
    // same handle and must fail, so calls stays at 1.
    RunProgram("vardef e: Einmal\nvardef s: Integer\ne := Einmalig\ns := e.Los\ns := e.Los\n");
    FAIL() << "the second call reached a gone object";
  } catch (const EEasyRuntime& e) {
    EXPECT_NE(e.Reason.find("Objekt"), std::string::npos) << e.Reason;
  }
  EXPECT_EQ(calls, 1);
}

} // namespace
