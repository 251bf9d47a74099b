// The miscellaneous built-ins of blobs, memos and links in the decoded form
// against the reference walker: generated calls (fixed seed) on blob, memo
// and wide memo columns named as fields or through a link path, on records
// with content, with empty values and behind a link that finds no record,
// with arguments of other kinds, too few or too many, and inside statements
// that fail after the call acted; field lists read by the word index
// members and as values. Each runs once through each way from the
// same records, files and variables; both give the same value, error number,
// error position, error text, level, records, files and host calls, so a
// member that acts does so once either way.

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "language/evaluator/NvxDecodedCode.h"
#include "language/variables/Nvx02Host.h"
#include "platform/SoundSink.h"
#include "tests/language/BuiltinTestSupport.h"
#include "tests/language/DecodedRunSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr TNvxRltnIdx kMediaTable = 4, kLoanTable = 5;
constexpr int16_t kBild = 2, kNotiz = 3, kBreit = 4;
constexpr int32_t kMediaRecords = 3, kLoans = 3;

// A PCM WAVE of four 8-bit mono samples.
std::string WaveImage() {
  const auto word = [](uint32_t V, int Bytes) {
    std::string out;
    for (int k = 0; k < Bytes; ++k) out.push_back(char((V >> (8 * k)) & 0xFF));
    return out;
  };
  const std::string samples = "\x10\x80\xF0\x80";
  return "RIFF" + word(36 + samples.size(), 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(1, 2) + word(8000, 4) +
         word(8000, 4) + word(1, 2) + word(8, 2) + "data" + word(samples.size(), 4) + samples;
}

// Keeps what it is asked to run or convert.
class CountingHost final : public TNvxHostCallbacks {
public:
  int16_t OnExecText(const TTextLines& Lines) override {
    ++Programs;
    if (Program) Program();
    return static_cast<int16_t>(Lines.size());
  }
  bool OnMemoToHtml(const TMemoToHtml& Request, int32_t& Result) override {
    ++Conversions;
    Result = Request.Column;
    return true;
  }
  int32_t Programs = 0, Conversions = 0;
  std::function<void()> Program; // what a program run does
};

class DecodedLobsTest : public nvxtest::BuiltinTest {
protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    nvxtest::CompileTable& media = AddTable(
        kMediaTable, "Medien.dat", 5,
        {nvxtest::TableColumn("Nr", ctRecordId, 1), nvxtest::TableColumn("Bild", ctBlob),
         nvxtest::TableColumn("Notiz", ctMemo), nvxtest::TableColumn("Breit", ctWideMemo),
         nvxtest::TableColumn("Preis", ctFloat, 2, true), nvxtest::TableColumn("Menge", ctLongInt, 0, true)});
    session.AddTable(kMediaTable, media, evaluator);
    nvxtest::CompileTable& loans = AddTable(kLoanTable, "Ausleihen.dat", 5,
        {nvxtest::TableColumn("Nr", ctRecordId, 1), nvxtest::TableColumn("Medium", ctLink, 0, true, u"Medien")});
    LinkColumn(kLoanTable, 2).TargetSlot = kMediaTable;
    session.AddTable(kLoanTable, loans, evaluator);
    // Medium 1 holds a sound and texts, 2 nothing, 3 a linked file.
    for (int32_t k = 1; k <= kMediaRecords; ++k)
      ASSERT_EQ(AddRecord(kMediaTable, {{5, nvxtest::Real(2.5 * k)}, {6, nvxtest::Int(k)}}), k);
    for (const int64_t medium : {1, 2, 99}) AddRecord(kLoanTable, {{2, nvxtest::Int(medium)}});
    files = dir.Path() / "files";
    fs::create_directories(files);
    std::ofstream(files / "in.txt", std::ios::binary) << "Zeile 1\r\nZeile 2 mit \xDF";
    std::ofstream(files / "prog.txt", std::ios::binary) << "a := 1\r\nb := 2\r\n";
    std::ofstream(files / "in.wav", std::ios::binary) << WaveImage();
    initial_ = {{std::string("\x06\x00", 2) + WaveImage(), "Gr\xFC\xDF" "e aus K\xF6ln", u"Stra\u00DFe \u20AC"},
                {"", "", u""},
                {std::string("\x05\x00\x06\x00", 4) + "in.txt", "x", u"y"}};
    ASSERT_TRUE(fs::copy_file(files / "in.txt", dir.Path() / "in.txt", fs::copy_options::overwrite_existing));
    i_ = static_cast<uint16_t>(Declare("i", kEasyTypeInteger));
    j_ = static_cast<uint16_t>(Declare("j", kEasyTypeInteger));
    t_ = static_cast<uint16_t>(Declare("t", kEasyTypeString));
    evaluator->SetHost(&host_);
    platform::SetSoundSink(sink_);
  }
  void TearDown() override {
    evaluator->SetHost(nullptr);
    platform::SetSoundSink(nullptr);
  }

  std::u16string Path(const char* Name) const { return NvxUtf8ToUtf16((files / Name).string()); }

  // The generated source: a member on one of the columns in a statement.
  std::u16string Source(std::mt19937& Random) {
    const auto pick = [&Random](const auto& List) { return List[Random() % std::size(List)]; };
    // Mostly columns the member takes; the rest of other types or no columns.
    static const char16_t* blobs[] = {u"Medien.Bild",  u"Medien.Bild",   u"Medium.Bild", u"Medium.Bild",
                                      u"Medien.Notiz", u"(Medien.Bild)", u"'Bild'",      u"Medium.Notiz"};
    static const char16_t* memos[] = {u"Medien.Notiz", u"Medium.Notiz",   u"Medien.Breit", u"Medium.Breit",
                                      u"Medien.Notiz", u"(Medien.Notiz)", u"Medien.Bild",  u"Medien.Notiz + 'x'"};
    static const char16_t* firsts[] = {u"Medien.Nr", u"Medien.Preis", u"Medium.Preis", u"Medien.Notiz", u"1"};
    static const std::u16string members[] = {
        u"BlobSize(#b)", u"GetLinkedFile(#b)", u"ClearBlob(#b)", u"CopyBlob(#b, '#o')", u"EmbedBlob(#b, '#i')",
        u"EmbedBlob(#b, '#w', 3)", u"EmbedBlob(#b, '')", u"EmbedBlob(#b, '#x')", u"LinkBlob(#b, '#w')",
        u"LinkBlob(#b, 'in.zzz')", u"PlaySound(#b)", u"BlobSize(#b, 1)", u"CopyBlob(#b)", u"CopyBlob(#b, 5)",
        u"MemoStr(#m)", u"MemoStr(#m, 4)", u"MemoStr(#m, 0)", u"MemoStr(#m, 'x')", u"MemoLen(#m)",
        u"CopyMemo(#m, '#o')", u"ReadMemo(#m, '#i')", u"ReadMemo(#m, '#i', 1)", u"ReadMemo(#m, '')",
        u"ReadMemo(#m, '#x')", u"Memo2Html(#m, 'a.html')", u"Memo2Html(#m, 'a', 'b', 'c', 'd', 'e')",
        u"ExecProg(#m)", u"ExecProg('#p')", u"ExecProg('#p', 0)", u"ExecProg('#x')", u"FSum(#f, 4)",
        u"FSum(#f, 'x')", u"FSum(#f, i)", u"MarkRel(5, 4)", u"MarkRel(4, 5, 1, 0)", u"MarkRel(9, 4)",
        u"RelIndex(5, 1)", u"RelIndex(9, 1)", u"RelIndex(4, 3, 1)", u"ScanRecs(5, 4, 5, #l)",
        u"ScanRec(5, 4, 5, #l, 'x', 0)", u"Length(#l)"};
    static const char16_t* fieldLists[] = {u"Fields(Medien.Notiz)", u"Fields(Medien.Nr, Medium.Notiz)", u"'Notiz'",
                                           u"(Fields(Medien.Notiz))", u"Fields(Medien.Notiz) + 'x'"};
    // Alone, assigned, twice, and with an error after the call acted.
    static const std::u16string statements[] = {u"#", u"#", u"i := #", u"t := Str(#)", u"(#) + 1 div j",
                                                u"Length(Str(#)) + Length(Str(#))", u"Str(#) + t"};
    std::u16string member = pick(members);
    Replace(member, u"#b", pick(blobs));
    Replace(member, u"#m", pick(memos));
    Replace(member, u"#f", pick(firsts));
    Replace(member, u"#l", pick(fieldLists));
    Replace(member, u"#o", Path("out.bin"));
    Replace(member, u"#i", Path("in.txt"));
    Replace(member, u"#w", Path("in.wav"));
    Replace(member, u"#p", Path("prog.txt"));
    Replace(member, u"#x", Path("missing.txt"));
    std::u16string statement = pick(statements);
    Replace(statement, u"#", member);
    return statement;
  }
  static void Replace(std::u16string& Text, std::u16string_view What, std::u16string_view By) {
    for (size_t at = Text.find(What); at != std::u16string::npos; at = Text.find(What, at + By.size()))
      Text.replace(at, What.size(), By);
  }

  struct TOutcome {
    int16_t Error = 0;
    int32_t Position = 0;
    uint16_t Level = 0;
    std::string Value, ErrorText, State;
    bool operator==(const TOutcome&) const = default;
    friend void PrintTo(const TOutcome& O, std::ostream* Out) {
      *Out << "error " << O.Error << " value " << O.Value << " text " << O.ErrorText << " " << O.State;
    }
  };

  // Records, files, variables and counters back to where each run starts,
  // the accessors on medium Medium and loan Loan.
  void Reset(int32_t Medium, int32_t Loan) {
    INvxSolverAccessor& media = *session.DefaultAccessor(kMediaTable);
    TNvxRelation& relation = media.Relation();
    for (int32_t k = 1; k <= kMediaRecords; ++k) {
      ASSERT_EQ(media.GoToRecord(k), 0);
      ASSERT_EQ(media.Edit(), 0);
      const auto& [blob, memo, wide] = initial_.at(static_cast<size_t>(k - 1));
      ASSERT_TRUE(relation.WriteBlob(media.RecordBuffer(), kBild, blob).Ok());
      ASSERT_TRUE(relation.WriteMemo(media.RecordBuffer(), kNotiz, memo).Ok());
      ASSERT_TRUE(relation.WriteBlobWide(media.RecordBuffer(), kBreit, wide).Ok());
      ASSERT_EQ(media.Post(), 0);
    }
    ASSERT_EQ(media.GoToRecord(Medium), 0);
    ASSERT_EQ(session.DefaultAccessor(kLoanTable)->GoToRecord(Loan), 0);
    fs::remove(files / "out.bin");
    TNvxVariant v;
    v.SetInteger(2);
    store->SetValue(i_, v);
    v.SetInteger(0);
    store->SetValue(j_, v);
    v.SetString(u"ab");
    store->SetValue(t_, v);
    host_.Programs = host_.Conversions = 0;
    sink_->Played.clear();
    evaluator->ErrorText.clear();
  }

  // Loan Loan linked to medium Medium, its accessor where it was.
  void Relink(int32_t Loan, int64_t Medium) {
    INvxSolverAccessor& loans = *session.DefaultAccessor(kLoanTable);
    loans.PushState();
    ASSERT_EQ(loans.GoToRecord(Loan), 0);
    ASSERT_EQ(loans.Edit(), 0);
    ASSERT_EQ(loans.SetColumnValue(2, nvxtest::Int(Medium)), 0);
    ASSERT_EQ(loans.Post(), 0);
    loans.PopState();
  }

  static std::string Show(const TNvxVariant& Value) { return nvxtest::ShowValue(Value); }

  // What a run leaves: the columns it may write, the file it may write, the
  // variables, the host's and the sink's counts, where the accessors stand.
  std::string State() {
    INvxSolverAccessor& media = *session.DefaultAccessor(kMediaTable);
    std::string state = "at " + std::to_string(media.RecordNo()) + "/" +
                        std::to_string(session.DefaultAccessor(kLoanTable)->RecordNo()) + ";";
    media.PushState();
    for (int32_t k = 1; k <= kMediaRecords; ++k) {
      EXPECT_EQ(media.GoToRecord(k), 0);
      std::string blob, memo;
      std::u16string wide;
      (void)media.Relation().GetBlobData(media.RecordBuffer(), kBild, blob);
      (void)media.Relation().GetMemoText(media.RecordBuffer(), kNotiz, false, -1, memo);
      (void)media.Relation().GetBlobWideText(media.RecordBuffer(), kBreit, wide);
      state += blob + "|" + memo + "|" + NvxUtf16ToUtf8(wide) + ";";
    }
    media.PopState();
    std::ifstream out(files / "out.bin", std::ios::binary);
    state += "out " + std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()) + ";";
    for (const uint16_t number : {i_, j_, t_}) {
      TNvxVariant v;
      int16_t level = 0;
      store->GetValue(number, TNvxCoreSolver::kModeRun, level, v);
      state += Show(v) + ";";
    }
    return state + "host " + std::to_string(host_.Programs) + "/" + std::to_string(host_.Conversions) + "; played " +
           std::to_string(sink_->Played.size());
  }

  TOutcome RunThrough(const std::string& Code, bool Decoded, int32_t Medium, int32_t Loan) {
    Reset(Medium, Loan);
    const nvxtest::DecodedRun run = nvxtest::RunOneWay(*evaluator, Code, Decoded);
    TOutcome outcome;
    outcome.Error = run.Error;
    outcome.Level = run.Level;
    outcome.Position = run.Position;
    outcome.Value = Show(run.Value);
    outcome.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
    outcome.State = State();
    return outcome;
  }

  struct TMedium {
    std::string Blob, Memo;
    std::u16string Wide;
  };
  std::vector<TMedium> initial_; // the columns' content each run starts from
  fs::path files;
  uint16_t i_ = 0, j_ = 0, t_ = 0;
  CountingHost host_;
  std::shared_ptr<platform::RecordingSoundSink> sink_ = std::make_shared<platform::RecordingSoundSink>();
};

TEST_F(DecodedLobsTest, BlobMemoAndLinkMembersActAsTheReferenceWalker) {
  std::mt19937 random(3907);
  int32_t compared = 0, decoded = 0, failed = 0, acted = 0, missing = 0;
  for (int n = 0; n < 1500; ++n) {
    const std::u16string source = Source(random);
    const auto medium = static_cast<int32_t>(1 + random() % kMediaRecords);
    const auto loan = static_cast<int32_t>(1 + random() % kLoans);
    std::string code;
    if (FreeForm(source, code, kLoanTable) != 0) continue; // refused by the compiler's check pass
    SCOPED_TRACE(NvxUtf16ToUtf8(source) + " on medium " + std::to_string(medium) + ", loan " + std::to_string(loan));
    const TOutcome reference = RunThrough(code, false, medium, loan);
    const TOutcome fast = RunThrough(code, true, medium, loan);
    EXPECT_EQ(fast.Error, reference.Error);
    EXPECT_EQ(fast.Position, reference.Position);
    EXPECT_EQ(fast.Level, reference.Level);
    EXPECT_EQ(fast.Value, reference.Value);
    EXPECT_EQ(fast.ErrorText, reference.ErrorText);
    EXPECT_EQ(fast.State, reference.State);
    ++compared;
    if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++decoded;
    if (reference.Error > 0) ++failed;
    if (reference.Error == NvxErr::RecordNotFound) ++missing;
    if (reference.State != RunThrough(Compiled(u"0", kLoanTable), false, medium, loan).State) ++acted;
  }
  EXPECT_GE(compared, 1000);
  EXPECT_GE(decoded, compared * 3 / 4) << "the corpus runs in the decoded form";
  EXPECT_GE(failed, 150) << "wrong columns, kinds and counts of arguments, errors after an action";
  EXPECT_GE(compared - failed, 300) << "values of members that found their columns";
  EXPECT_GE(missing, 20) << "a link that finds no record";
  EXPECT_GE(acted, 150) << "records written, files copied, programs run, sounds played";
}

// The column is read with the code: a field or a link path alone; a column
// inside an expression or in brackets is the walker's to refuse.
TEST_F(DecodedLobsTest, ColumnsAreTakenOnlyAsTheWalkerReadsThem) {
  const struct {
    std::u16string_view Source;
    int16_t Error;
  } cases[] = {
      {u"MemoLen(Medien.Notiz)", 0},
      {u"MemoLen(Medium.Breit)", 0},
      {u"MemoLen((Medien.Notiz))", NvxErr::MemoFieldExpected},
      {u"BlobSize(Medien.Bild + '')", NvxErr::Expected},
      {u"BlobSize((Medium.Bild))", NvxErr::BlobFieldExpected},
      {u"BlobSize(Medium.Notiz)", NvxErr::BlobFieldExpected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    std::string code;
    if (FreeForm(c.Source, code, kLoanTable) != 0) continue;
    const TOutcome reference = RunThrough(code, false, 1, 1);
    EXPECT_EQ(reference.Error, c.Error);
    EXPECT_EQ(RunThrough(code, true, 1, 1), reference);
    EXPECT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
  }
}

// Str reads an enumeration's text when its argument begins with an
// enumeration field, whatever follows the field, and not when the field
// stands in brackets, as the walker peeks at the code.
TEST_F(DecodedLobsTest, StrPeeksAtTheArgumentsFirstOperand) {
  ASSERT_EQ(AddRecord(kKunden, {{5, nvxtest::Int(1)}}), 1);
  ASSERT_EQ(session.DefaultAccessor(kKunden)->GoToRecord(1), 0);
  for (const std::u16string_view source : {u"Str(Farbe)", u"Str(Farbe + 1)", u"Str((Farbe))", u"Str((Farbe) + 1)"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    const std::string code = Compiled(source);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
    evaluator->SetPreDecoded(false);
    const TResult reference = Run(code);
    evaluator->SetPreDecoded(true);
    const TResult fast = Run(code);
    EXPECT_EQ(fast.Error, reference.Error);
    EXPECT_EQ(Show(fast.Value), Show(reference.Value));
  }
}


// A column's link path is followed before a later action in the statement
// removes its record: a statement handed back after that action is replayed
// by the walker, which takes the member's outcome instead of failing at the
// path it follows anew.
TEST_F(DecodedLobsTest, AReplayTakesTheOutcomeOfAColumnWhoseRecordWentSince) {
  host_.Program = [this] { Relink(1, 99); };
  for (const std::u16string& source :
       {u"MemoLen(Medium.Notiz) + ExecProg('" + Path("prog.txt") + u"') + 1 div j",
        u"Length(MemoStr(Medium.Notiz, ExecProg('" + Path("prog.txt") + u"'))) + 1 div j"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    const std::string code = Compiled(source, kLoanTable);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr);
    const TOutcome reference = RunThrough(code, false, 1, 1);
    Relink(1, 1);
    EXPECT_EQ(reference.Error, NvxErr::DivisionByZero);
    EXPECT_EQ(RunThrough(code, true, 1, 1), reference);
    Relink(1, 1);
  }
  host_.Program = nullptr;
}

} // namespace
