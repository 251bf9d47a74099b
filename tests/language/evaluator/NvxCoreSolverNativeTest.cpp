// Calculations and conditions of tables in the native language over real
// table files, the error object class, and the member iterator.

#include "foundation/NvxCommon.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "tests/language/SolverTestSupport.h"

namespace {

// Native calculations and conditions are created from text, prepared for one table and then
// evaluated over record images built in memory, with failures arriving as thrown engine errors.
// Prepare has to come before Evaluate, TestRecord or Test, since the objects do not compile
// themselves on first use. A clone takes the compiled state with it. Further down, a second
// fixture works on a bare store and registers small object classes of its own, to pin down which
// names the member iterator lists and in what order.
class NativeTest : public nvxtest::EvaluatorTest {
protected:
  // Paired with the stop in TearDown, which googletest runs even when a fatal assertion has left
  // the test body early.
  void SetUp() override {
    NvxStartNativeCalculations();
    MakeTables();
  }
  void TearDown() override { NvxStopNativeCalculations(); }

  std::unique_ptr<TNvxCalculation> Calculation(std::u16string_view Text) {
    auto calculation = TNvxCalculation::CreateOfKind(kNvxNativeKind, *services, Text);
    // A dynamic_cast of a null pointer gives null, so this one check covers both a missing object
    // and one of another class.
    EXPECT_NE(dynamic_cast<TNvxNscCalculation*>(calculation.get()), nullptr);
    return calculation;
  }
  std::unique_ptr<TNvxCondition> Condition(std::u16string_view Text) {
    auto condition = TNvxCondition::CreateOfKind(kNvxNativeKind, *services, Text);
    EXPECT_NE(dynamic_cast<TNvxNscCondition*>(condition.get()), nullptr);
    return condition;
  }
  // A Kunden record buffer with a price and a quantity.
  std::vector<uint8_t> Record(double Price, int64_t Quantity) {
    // Fields 6 and 7 are the ones the texts call Preis and Menge. Starting from NewRecord leaves
    // the rest of the buffer as the table itself lays out a new record.
    std::vector<uint8_t> record = Table(kKunden).NewRecord();
    EXPECT_TRUE(Table(kKunden).SetFieldFromVariant(record.data(), 6, nvxtest::Real(Price)).Ok());
    EXPECT_TRUE(Table(kKunden).SetFieldFromVariant(record.data(), 7, nvxtest::Int(Quantity)).Ok());
    return record;
  }
  template <class TCall>
  static int16_t EngineError(TCall&& Call, std::u16string* Text = nullptr) {
    // Only ENvxEngine is caught; another exception type leaves the helper and fails the test. 0
    // means that nothing was thrown, and Text then keeps what it held before, so a reused string
    // is worth reading only after a code other than 0.
    try {
      Call();
    } catch (const ENvxEngine& e) {
      if (Text != nullptr) *Text = e.Description();
      return e.Code();
    }
    return 0;
  }
};

TEST_F(NativeTest, CalculatedColumnDefaultAndCheckOverRecords) {
  // A calculated column, over a record image the engine hands in.
  auto total = Calculation(u"Preis * Menge");
  total->Prepare(kKunden);
  EXPECT_EQ(total->PreparedSlot, kKunden);
  TNvxVariant value;
  const std::vector<uint8_t> record = Record(2.5, 4);
  // 2.5 * 4 gives 10.0: a Real times an Integer yields a Real, which the kind check below relies
  // on.
  total->Evaluate(kKunden, record.data(), value);
  EXPECT_EQ(value.Kind(), kEasyTypeReal);
  EXPECT_EQ(value.Real(), 10.0);
  // The accessor's own record is untouched.
  EXPECT_EQ(session.Accessor(kKunden).RecordNo(), -1);

  // A default: a constant expression of the table's level-5 form.
  auto byLevel = TNvxCalculation::CreateForLevel(*services, u"@'neu' + '!'", 5);
  // The leading @ does not show up in the result: the text evaluates to neu! and the object
  // reports itself as not SQL.
  ASSERT_NE(byLevel, nullptr);
  EXPECT_FALSE(byLevel->IsSql());
  byLevel->Prepare(kKunden);
  byLevel->Evaluate(kKunden, record.data(), value);
  EXPECT_EQ(value.Text(), u"neu!");

  // A check condition over record images.
  auto check = Condition(u"Preis > 0 and Menge < 10");
  check->Prepare(kKunden);
  // One image meets both comparisons, and each of the next two breaks one of them exactly at its
  // bound: 0.0 is not above 0, and 10 is not below 10. The temporary record lives until the end of
  // the full expression, so the pointer from data() stays valid during the call.
  EXPECT_TRUE(check->TestRecord(kKunden, Record(1.0, 9).data()));
  EXPECT_FALSE(check->TestRecord(kKunden, Record(0.0, 9).data()));
  EXPECT_FALSE(check->TestRecord(kKunden, Record(1.0, 10).data()));
  // On the current record of the context.
  AddRecord(kKunden, {{6, nvxtest::Real(3)}, {7, nvxtest::Int(1)}});
  // Test takes no buffer, so the table needs a current record first. Here 3 > 0 and 1 < 10 hold.
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  EXPECT_TRUE(check->Test());
}

TEST_F(NativeTest, FailuresRaiseEngineErrors) {
  std::u16string text;
  // Creation sits outside EngineError on purpose of the check below: a bad text does not fail
  // there but in Prepare, and the description then carries the whole source text.
  auto twoExpressions = Calculation(u"1 2");
  EXPECT_EQ(EngineError([&] { twoExpressions->Prepare(kKunden); }, &text), 25);
  EXPECT_EQ(text, u"1 2");
  auto unknown = Calculation(u"Unbekannt + 1");
  EXPECT_EQ(EngineError([&] { unknown->Prepare(kKunden); }, &text), 50);
  auto neverCompiled = Condition(u"Preis > 1");
  // Without Prepare a condition raises error 7 and names its source text.
  EXPECT_EQ(EngineError([&] { neverCompiled->Test(); }, &text), 7);
  EXPECT_EQ(text, u"Preis > 1");
  auto unprepared = Calculation(u"1 + 2");
  TNvxVariant value;
  // A calculation that was not prepared answers with another code than a condition does, 69 in
  // place of 7.
  EXPECT_EQ(EngineError([&] { unprepared->Evaluate(kKunden, nullptr, value); }), 69);
  auto failing = Calculation(u"Menge div 0");
  // Prepare accepts the division, because its failure belongs to evaluation; error 178 comes from
  // Evaluate.
  failing->Prepare(kKunden);
  EXPECT_EQ(EngineError([&] { failing->Evaluate(kKunden, Record(1, 1).data(), value); }), 178);
}

TEST_F(NativeTest, ClonedConditionTestsWithoutCompiling) {
  auto condition = Condition(u"Menge = 4");
  condition->Prepare(kKunden);
  const std::unique_ptr<TNvxCondition> copy = condition->Clone();
  // With the original destroyed before the copy is used, a copy that merely pointed into it would
  // fail here.
  condition.reset();
  services->SetCoder(nullptr); // nothing left to compile with
  EXPECT_TRUE(copy->TestRecord(kKunden, Record(1, 4).data()));
  EXPECT_FALSE(copy->TestRecord(kKunden, Record(1, 5).data()));
}

TEST_F(NativeTest, TableTextsCallNoProcedure) {
  int16_t error = 0;
  TNvxEasyProc* procedure = store->AddProcedure("Aktion", error);
  ASSERT_NE(procedure, nullptr);
  procedure->ResultType = kEasyTypeInteger;
  auto calling = Calculation(u"Aktion + 1");
  // Preparing a text that calls a procedure succeeds. The refusal comes during Evaluate, as error
  // 82 with the procedure's name for its description.
  calling->Prepare(kKunden);
  TNvxVariant value;
  std::u16string text;
  EXPECT_EQ(EngineError([&] { calling->Evaluate(kKunden, Record(1, 1).data(), value); }, &text), 82);
  EXPECT_EQ(text, u"Aktion");
  // Outside a table text the evaluator calls it through the host.
  struct TCountingHost : TNvxHostCallbacks {
    int32_t Calls = 0;
    // Each call answers 1, so Aktion + 1 comes to 2, and the counter shows that the host was
    // reached exactly once.
    int16_t OnCallProcedure(int32_t, TNvxDbContext*, TNvxVariant& Result, uint16_t) override {
      ++Calls;
      Result.SetInteger(1);
      return 0;
    }
  } host;
  evaluator->SetHost(&host);
  EXPECT_EQ(Eval(u"Aktion + 1").Value.Integer(), 2);
  EXPECT_EQ(host.Calls, 1);
  // The host is a local of this test while the evaluator belongs to the fixture, so the pointer
  // has to go before the host does.
  evaluator->SetHost(nullptr);
}

TEST_F(NativeTest, ExceptionClassIsRegistered) {
  const uint16_t id = evaluator->ClassIdOfName("Exception");
  ASSERT_NE(id, 0);
  const TEasyObjectClass& exception = *EasyObjectClasses().GetClass(id);
  // Fatal if it fails, because the loop below asks for members by number. Members count from 1,
  // the names array from 0.
  ASSERT_EQ(exception.MemberCount(), 3);
  const std::pair<const char*, const char*> names[] = {{"Number", "Nummer"}, {"Description", "Beschreibung"},
                                                       {"Message", "Meldung"}};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(exception.GetMember(i + 1).Name, names[i].first);
    EXPECT_EQ(exception.GetMember(i + 1).Alias, names[i].second);
  }
  // NewObject hands out a handle, and ObjectOfHandle turns it into the object.
  TEasyObject* object = evaluator->ObjectOfHandle(evaluator->NewObject(id));
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->AsErrorObject(), nullptr);
}

// ---------------------------------------------------------------------------
// The member iterator

class MemberIteratorTest : public nvxtest::StoreTest {
protected:
  // The first signature entry, with an empty name, is the result type and the second is a
  // by-reference parameter, which prints as (var Wert: String): Integer. The returned class id can
  // serve as the iterator's filter.
  static uint16_t Register(std::string Name, std::vector<std::pair<std::string, std::string>> Members) {
    TMemberAttributesList list;
    for (auto& [name, alias] : Members) {
      TMemberAttributes member;
      member.Name = name;
      member.Alias = alias;
      member.Signature.push_back({"", kEasyTypeInteger, 0, 0});
      member.Signature.push_back({"Wert", kEasyTypeString, kEasyParamByReference, 0});
      list.push_back(std::move(member));
    }
    return RegisterEasyObjectClass(std::make_unique<nvxtest::PlainObjectClass>(Name, std::move(list), ""));
  }
  // The limit keeps an iterator that does not end from hanging the test. It is checked before
  // Next, so no entry is consumed and then dropped.
  static std::vector<std::string> Names(TNvxMemberIterator& Iterator, size_t Limit = 1000) {
    std::vector<std::string> names;
    while (names.size() < Limit && Iterator.Next() == 1) names.push_back(Iterator.Name);
    return names;
  }
};

TEST_F(MemberIteratorTest, ListsProceduresWordsAndGlobalMembers) {
  int16_t error = 0;
  store.AddProcedure("Leer", error);
  TNvxEasyProc* sum = store.AddProcedure("Summe", error);
  store.AddLocalDefinition(*sum, "a", {}, {}, 0, kSingleKind, kEasyTypeInteger);
  store.AddLocalDefinition(*sum, "b", {}, {}, kVarByReference, kSingleKind, kEasyTypeReal);
  // The parameters are the first local definitions of the procedure, and ParamCount says how many
  // of them there are.
  sum->ParamCount = 2;
  sum->ResultType = kEasyTypeReal;
  Register(":Erster", {{"One", "Eins"}, {"Two", "Zwei"}});
  // The one class without a leading colon. Its members must be missing from the unfiltered list
  // below.
  Register("Lokal", {{"Hidden", "Versteckt"}});
  Register(":Zweiter", {{"Three", "Drei"}});

  TNvxMemberIterator iterator(&store, 0);
  ASSERT_EQ(iterator.Next(), 1);
  EXPECT_EQ(iterator.Name, "Leer");
  // The literal is split because a hex escape takes in every hex digit that follows, and the c of
  // the next word is one.
  EXPECT_EQ(iterator.Signature, "*Weder Parameter noch R\xFC" "ckgabewert*");
  EXPECT_EQ(iterator.Description, "Benutzerdefinierte Funktion");
  ASSERT_EQ(iterator.Next(), 1);
  // A procedure's signature leaves out its name, unlike that of a class member, which begins with
  // it.
  EXPECT_EQ(iterator.Signature, "(a: Integer; var b: Real): Real");
  ASSERT_EQ(iterator.Next(), 1);
  EXPECT_EQ(iterator.Name, ResWordName(1));
  const std::vector<std::string> rest = Names(iterator);
  // One reserved word has already been taken, hence the - 1. The 6 are three visible members with
  // two names each, the alias ahead of the name.
  ASSERT_EQ(rest.size(), size_t(ResWordCount() - 1 + 6));
  EXPECT_EQ(std::vector<std::string>(rest.end() - 6, rest.end()),
            (std::vector<std::string>{"Eins", "One", "Zwei", "Two", "Drei", "Three"}));
  EXPECT_EQ(iterator.Next(), 0);
}

TEST_F(MemberIteratorTest, AnEmptyRegistryEntryHidesNoLaterClass) {
  Register(":Erster", {{"One", "Eins"}});
  Register(":Weg", {{"Gone", "Fort"}});
  Register(":Dritter", {{"Three", "Drei"}});
  // This leaves a gap between two live classes. An iterator that took the gap for the end of the
  // registry would miss Drei and Three.
  UnregisterEasyObjectClass(":Weg");
  TNvxMemberIterator iterator(nullptr, 0);
  const std::vector<std::string> names = Names(iterator);
  ASSERT_EQ(names.size(), size_t(ResWordCount() + 4));
  // Without a store there are no procedures to list, so the reserved words come first.
  EXPECT_EQ(names.front(), ResWordName(1));
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"Eins", "One", "Drei", "Three"}));
}

TEST_F(MemberIteratorTest, AClassFilterListsThatClassOnly) {
  const uint16_t id = Register("Lokal", {{"One", "Eins"}, {"Two", "Zwei"}});
  // With a class id as filter, procedures and reserved words are left out, and a class without the
  // leading colon is listed too.
  TNvxMemberIterator iterator(&store, static_cast<int16_t>(id));
  ASSERT_EQ(iterator.Next(), 1);
  EXPECT_EQ(iterator.Name, "Eins");
  EXPECT_EQ(iterator.Signature, "Eins(var Wert: String): Integer");
  // Register sets no description, so the fallback text appears.
  EXPECT_EQ(iterator.Description, "No description available");
  EXPECT_EQ(Names(iterator), (std::vector<std::string>{"One", "Zwei", "Two"}));
  TNvxMemberIterator nothing(&store, 32);
  EXPECT_EQ(nothing.Next(), 0);
}

} // namespace
