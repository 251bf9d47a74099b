// The built-ins of one text (group 201) and two texts (group 206): the
// conversions, searching and trimming, files, directories and the
// environment on a real temporary folder, the keyboard test on a key queue,
// CGI output, the host's entries, and text evaluated as code in the check
// and the run pass.

#include <filesystem>
#include <fstream>

#include "foundation/NvxErrors.h"
#include "language/files/NvxCgi.h"
#include "platform/Environment.h"
#include "platform/Keyboard.h"
#include "tests/language/BuiltinTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using nvxtest::IntValue;
using nvxtest::TextValue;

// The fixture's helpers wrap a text or a path in the temporary folder into a call of group 201,
// and Ok unwraps a result that must carry no error; built-ins of two texts go through Call
// directly. Many tests repeat a call in the check pass to show that it has no effect and gives a
// neutral value. Some tests change state beyond their own locals, such as the current directory,
// the environment, the CGI output or the evaluator's host, and put it back before they end.
constexpr uint8_t kText = NvxCode::GroupText;
constexpr uint8_t kTwoTexts = NvxCode::GroupSearch;
using nvxtest::kRun;
using nvxtest::kCheck;
// Numbers within kText. They overlap with the next list, where 1 is kPos and not kSoundex, so a
// constant must be passed with its own group.
enum : uint8_t { kSoundex = 1, kUpper = 3, kDelFile = 4, kLength = 5, kAsc = 9, kGetEnv = 11, kIsFile = 15,
                 kMakeDir = 17, kChDir = 18, kRemDir = 19, kSetPara = 21, kVal = 22, kValStr = 23, kCompile = 24,
                 kGetPara = 25, kTestKeys = 30, kInitFont = 35, kTestLn = 37, kGetSize = 38, kCgiWrite = 41,
                 kCgiWriteLn = 42, kLower = 46, kRealVal = 47 };
// Numbers within kTwoTexts.
enum : uint8_t { kPos = 1, kScan = 2, kSubPath = 10, kLTrim = 15, kRTrim = 16 };

class TextBuiltinTest : public nvxtest::BuiltinTest {
protected:
  // The whole TResult is returned, so this is the helper for calls whose error is itself under
  // test.
  TResult One(uint8_t Number, std::u16string Text, uint8_t Mode = kRun) {
    return Call(kText, Number, {TextValue(std::move(Text))}, Mode);
  }
  // The Integer or String result of a call that must not fail.
  int64_t Number(uint8_t N, std::u16string Text, uint8_t Mode = kRun) {
    return Ok(One(N, std::move(Text), Mode)).Integer();
  }
  std::u16string Str(uint8_t N, std::u16string Text, uint8_t Mode = kRun) {
    return Ok(One(N, std::move(Text), Mode)).Text();
  }
  int64_t NumberOnPath(uint8_t N, const std::string& Name, uint8_t Mode = kRun) {
    return Ok(OnPath(N, Name, Mode)).Integer();
  }
  // An error is recorded but does not stop the test, as ASSERT_EQ cannot be used in a function
  // that returns a value. The variant is returned by value because Result is often a temporary.
  static TNvxVariant Ok(const TResult& Result) {
    EXPECT_EQ(Result.Error, 0);
    return Result.Value;
  }
  std::string Path(const std::string& Name) const { return dir.File(Name); }
  TResult OnPath(uint8_t Number, const std::string& Name, uint8_t Mode = kRun) {
    return One(Number, NvxUtf8ToUtf16(Path(Name)), Mode);
  }

  // GoogleTest builds a new fixture object for each test, so no test shares this member with
  // another.
  nvxtest::TempDir dir;
};

// TestLn trims the blanks on both sides and adds a line end only if something is left, so "   "
// gives an empty text without one. In Soundex the ü of the last row counts as a vowel and the
// double l as one code: M, 4, 6, filled up with 0.
TEST_F(TextBuiltinTest, ConversionsOfOneText) {
  const struct {
    uint8_t Number;
    std::u16string Text;
    std::u16string Expected;
  } texts[] = {{kUpper, u"abc xyz", u"ABC XYZ"}, {kLower, u"ABC Xyz", u"abc xyz"}, {kTestLn, u"   ", u""},
               {kTestLn, u"  ab c ", u"ab c\r\n"}, {kTestLn, u"", u""},          {kSoundex, u"Robert", u"R163"},
               {kSoundex, u"Müller", u"M460"}};
  for (const auto& t : texts) {
    // These conversions depend on their argument alone, and the check pass gives the same result
    // as the run pass.
    for (const uint8_t mode : {kRun, kCheck}) {
      const TResult result = One(t.Number, t.Text, mode);
      EXPECT_EQ(result.Error, 0);
      EXPECT_EQ(result.Value.Text(), t.Expected) << int(t.Number) << " " << NvxUtf16ToUtf8(t.Text);
    }
  }
  // Length counts characters, so "Größe" is 5 although it takes 7 bytes in UTF-8. Asc gives the
  // Unicode value, 0x20AC for the euro sign and not its code page byte, and 0 for an empty text.
  const struct {
    uint8_t Number;
    std::u16string Text;
    int64_t Expected;
  } numbers[] = {{kLength, u"", 0}, {kLength, u"Größe", 5}, {kAsc, u"", 0}, {kAsc, u"A", 65}, {kAsc, u"€", 0x20AC}};
  for (const auto& n : numbers) EXPECT_EQ(Number(n.Number, n.Text), n.Expected) << int(n.Number);
}

TEST_F(TextBuiltinTest, CaseMapsCharactersThroughTheCodePage) {
  // ÿ and Ÿ are a pair of code page 1252 (0xFF, 0x9F), not U+00FF and U+009F;
  // a C1 control and characters outside the code page keep their case.
  const struct {
    uint8_t Number;
    std::u16string Text;
    std::u16string Expected;
  } cases[] = {
      {kUpper, u"ÿ", u"Ÿ"},         {kLower, u"Ÿ", u"ÿ"},           {kUpper, u"\u009F", u"\u009F"},
      {kLower, u"\u009F", u"\u009F"}, {kUpper, u"äöüé", u"ÄÖÜÉ"},     {kLower, u"ÄÖÜÉ", u"äöüé"},
      {kUpper, u"ωя€", u"ωя€"},      {kLower, u"ΩЯ€", u"ΩЯ€"},
  };
  for (const auto& c : cases) {
    const TResult result = One(c.Number, c.Text);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(result.Value.Text(), c.Expected) << int(c.Number) << " " << NvxUtf16ToUtf8(c.Text);
  }
}

// Pos and Scan take the part first and the searched text second; the others take the text first.
// Positions count from 1, and Scan counts overlapping matches, so "aa" occurs 3 times in "aaaa".
// SubPath returns the text from the first match on, or all of it without a match. The second text
// of a trim is a set of characters: "xy" strips "xx" from "xxab". An empty set means blanks.
TEST_F(TextBuiltinTest, SearchingAndTrimmingWithTwoTexts) {
  const struct {
    uint8_t Number;
    std::u16string First, Second;
    int64_t Position;
    std::u16string Text;
  } cases[] = {
      {kPos, u"b", u"abcb", 2, u""},        {kPos, u"B", u"abc", 0, u""},      {kPos, u"", u"abc", 0, u""},
      {kScan, u"aa", u"aaaa", 3, u""},      {kScan, u"ab", u"abcab", 2, u""},  {kScan, u"", u"abc", 0, u""},
      {kScan, u"ä", u"äöä", 2, u""},
      {kSubPath, u"abcdef", u"cd", 0, u"cdef"}, {kSubPath, u"abc", u"x", 0, u"abc"},
      {kLTrim, u"  ab ", u"", 0, u"ab "},   {kLTrim, u"xxab", u"xy", 0, u"ab"}, {kLTrim, u"xx", u"x", 0, u""},
      {kRTrim, u"ab--", u"-", 0, u"ab"},    {kRTrim, u" ab  ", u"", 0, u" ab"},
  };
  for (const auto& c : cases) {
    const TResult result = Call(kTwoTexts, c.Number, {TextValue(c.First), TextValue(c.Second)});
    ASSERT_EQ(result.Error, 0);
    // Each row fills only the column that fits its built-in, Position or Text; the other one is a
    // placeholder and is not compared.
    if (c.Number == kPos || c.Number == kScan) {
      EXPECT_EQ(result.Value.Integer(), c.Position) << int(c.Number) << NvxUtf16ToUtf8(c.First + u"|" + c.Second);
    } else {
      EXPECT_EQ(result.Value.Text(), c.Text) << int(c.Number) << NvxUtf16ToUtf8(c.First + u"|" + c.Second);
    }
  }
  // The fill text of the trims may be left out; the second text of the others may not.
  EXPECT_EQ(Call(kTwoTexts, kLTrim, {TextValue(u"  a")}).Value.Text(), u"a");
  EXPECT_EQ(Call(kTwoTexts, kPos, {TextValue(u"a")}).Error, NvxErr::TooFewArguments);
}

// In code page 1252 all six letters of "Привет" would turn into question marks, and searching it
// for "?" would count 6 instead of 0.
TEST_F(TextBuiltinTest, ScanComparesTheTextsAsTheLanguageHoldsThem) {
  // Characters outside code page 1252 are themselves, not one "?" for all.
  const struct {
    std::u16string Part, Text;
    int64_t Count;
  } cases[] = {
      {u"я", u"Привет", 0},   {u"?", u"Привет", 0}, {u"ив", u"ПриветПривет", 2}, {u"€", u"€€", 2},
      {u"日本", u"日本日本", 2}, {u"aa", u"aaaa", 3},  {u"A", u"aaa", 0},            {u"ŝ", u"š", 0},
  };
  for (const auto& c : cases) {
    const TResult result = Call(kTwoTexts, kScan, {TextValue(c.Part), TextValue(c.Text)});
    ASSERT_EQ(result.Error, 0);
    EXPECT_EQ(result.Value.Integer(), c.Count) << NvxUtf16ToUtf8(c.Part + u"|" + c.Text);
  }
}

TEST_F(TextBuiltinTest, FilesAndDirectoriesReportTheirResultCodes) {
  { std::ofstream(Path("file.txt")) << "12345"; }
  // The stream above lives in a block of its own, so it is closed and its five bytes are written
  // before the file is looked at.
  EXPECT_EQ(NumberOnPath(kIsFile, "file.txt"), 1);
  EXPECT_EQ(NumberOnPath(kIsFile, ""), 0);
  EXPECT_EQ(NumberOnPath(kGetSize, "file.txt"), 5);
  // A missing file answers -1, which cannot be a real size.
  EXPECT_EQ(NumberOnPath(kGetSize, "missing.txt"), -1);

  // The check pass acts on nothing.
  EXPECT_EQ(NumberOnPath(kMakeDir, "sub", kCheck), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("sub")));
  EXPECT_EQ(NumberOnPath(kDelFile, "file.txt", kCheck), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("file.txt")));

  // The rows run in order and build on each other: the second MakeDir answers 1 because the first
  // one made the folder, and the second DelFile answers 2 because the file is already gone.
  // MakeDir also answers 2 when the parent folder does not exist.
  const struct {
    uint8_t Number;
    std::string Name;
    int64_t Expected;
  } steps[] = {
      {kMakeDir, "sub", 0},         {kMakeDir, "sub", 1},        {kMakeDir, "none/sub", 2},
      {kIsFile, "sub", 0},          {kDelFile, "file.txt", 0},   {kDelFile, "file.txt", 2},
      {kRemDir, "missing", 2},
  };
  for (const auto& s : steps)
    EXPECT_EQ(NumberOnPath(s.Number, s.Name), s.Expected) << int(s.Number) << " " << s.Name;
  EXPECT_FALSE(std::filesystem::exists(Path("file.txt")));
  { std::ofstream(Path("sub/inner.txt")) << "x"; }
  EXPECT_EQ(NumberOnPath(kRemDir, "sub"), 1); // not empty
  std::filesystem::remove(Path("sub/inner.txt"));
  EXPECT_EQ(NumberOnPath(kRemDir, "sub"), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("sub")));

  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end; otherwise later tests would start inside this test's folder.
  const std::string before = platform::CurrentDirectory();
  EXPECT_EQ(NumberOnPath(kChDir, "missing"), 1);
  EXPECT_EQ(Number(kChDir, NvxUtf8ToUtf16(dir.Path().string())), 0);
  // The system reports the directory with symbolic links resolved, so the expected path is
  // resolved too.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path()));
  ASSERT_TRUE(platform::SetCurrentDirectory(before));
}

TEST_F(TextBuiltinTest, EnvironmentIsReadWhenActing) {
  ::setenv("NVX_BUILTIN_TEST_VALUE", "Grüße", 1);
  // The variable is set as UTF-8 bytes and must come back as the same characters in the language's
  // text.
  EXPECT_EQ(Str(kGetEnv, u"NVX_BUILTIN_TEST_VALUE"), u"Grüße");
  EXPECT_EQ(Str(kGetEnv, u"NVX_BUILTIN_TEST_VALUE", kCheck), u"");
  EXPECT_EQ(Str(kGetEnv, u"NVX_BUILTIN_TEST_UNSET"), u"");
  // A name containing "=" cannot belong to a variable. It gives an empty text like an unset one,
  // without an error.
  EXPECT_EQ(Str(kGetEnv, u"A=B"), u"");
  ::unsetenv("NVX_BUILTIN_TEST_VALUE");
}

TEST_F(TextBuiltinTest, TestKeysTakesTheNextKeyAndAnswersForKeysHeldDown) {
  // The queue is declared before its installation, so it outlives it. Each call in the run pass
  // takes at most one waiting key press and answers with that key only if it is in the given list,
  // or the list is empty, and the key is still held down.
  platform::KeyQueue keys;
  const platform::KeyboardInstallation installed(keys);
  EXPECT_EQ(Str(kTestKeys, u""), u""); // none waits

  keys.Post({platform::WM_KEYDOWN, u'A'});
  keys.SetKeyDown(u'A', true);
  EXPECT_EQ(Str(kTestKeys, u""), u"A");
  EXPECT_FALSE(keys.PeekKey().has_value());

  keys.Post({platform::WM_KEYDOWN, u'A'});
  // A is still held down from the step before, so only its absence from the list "XY" makes the
  // answer empty.
  EXPECT_EQ(Str(kTestKeys, u"XY"), u""); // another key: taken and passed on
  EXPECT_FALSE(keys.PeekKey().has_value());

  keys.Post({platform::WM_KEYDOWN, u'X'});
  // X was posted but never marked as held down. The call still removes it, which is why the later
  // call finds Y first.
  EXPECT_EQ(Str(kTestKeys, u"XY"), u""); // among the keys, but no longer down
  keys.Post({platform::WM_KEYDOWN, u'Y'});
  keys.SetKeyDown(u'Y', true);
  EXPECT_EQ(Str(kTestKeys, u"XY", kCheck), u""); // the check pass takes nothing
  EXPECT_TRUE(keys.PeekKey().has_value());
  EXPECT_EQ(Str(kTestKeys, u"XY"), u"Y");

  // A character message is no key message: it stays for its owner.
  keys.Post({platform::WM_CHAR, u'Y'});
  EXPECT_EQ(Str(kTestKeys, u""), u"");
  EXPECT_TRUE(keys.PeekKey().has_value());
}

TEST_F(TextBuiltinTest, CgiOutputIsWrittenWholeAndItsResultMapped) {
  std::string written;
  uint32_t answer = 0;
  // The function holds references to the two locals above, so it must be replaced before the test
  // returns. The test uses only EXPECT checks, which do not leave early, so the reset at the end
  // is reached.
  NvxSetCgiOutput([&](std::string_view Bytes) {
    written += Bytes;
    return answer;
  });
  // With 300 characters the text exceeds the 255 of a short string, so a cut at that length would
  // show.
  const std::u16string longText(300, u'x');
  EXPECT_EQ(Number(kCgiWrite, longText), 0);
  EXPECT_EQ(written, std::string(300, 'x'));
  written.clear();
  EXPECT_EQ(Number(kCgiWriteLn, u"ab", kCheck), 0);
  EXPECT_EQ(written, "");
  EXPECT_EQ(Number(kCgiWriteLn, u"ab"), 0);
  EXPECT_EQ(written, "ab\r\n");
  // The output's result 5 becomes 1, 6 becomes 2, and 0 stays 0.
  for (const auto& [result, mapped] : {std::pair{5u, 1}, {6u, 2}, {0u, 0}}) {
    answer = result;
    EXPECT_EQ(Number(kCgiWrite, u"y"), mapped) << result;
  }
  NvxSetCgiOutput({});
}

// The host's entries of the text built-ins, recorded.
class RecordingHost : public TNvxHostCallbacks {
public:
  // One entry per call in the order of arrival, each starting with a word for the callback, so a
  // single comparison checks order and arguments together.
  std::vector<std::string> Calls;
  void OnSetParameters(std::string_view Commands, uint8_t Flag) override {
    Calls.push_back("set " + std::string(Commands) + " " + std::to_string(Flag));
  }
  int32_t OnGetParameter(std::string_view Name) override {
    Calls.push_back("get " + std::string(Name));
    // Answering with the length shows through the result how much of the name reached the host.
    return static_cast<int32_t>(Name.size());
  }
  int32_t OnCompileModule(std::string_view FileName) override {
    Calls.push_back("compile " + std::string(FileName));
    // This value and the font's 3 are distinct non-zero answers, so a built-in that returned its
    // own 0 would be noticed.
    return -7;
  }
  int32_t OnInitFont(std::string_view Definition) override {
    Calls.push_back("font " + std::string(Definition));
    return 3;
  }
};

TEST_F(TextBuiltinTest, HostEntriesAreCalledWhenActingOnly) {
  // The evaluator is given a pointer to this local, so the host must be detached before the test
  // ends.
  RecordingHost host;
  evaluator->SetHost(&host);
  for (const uint8_t number : {kSetPara, kGetPara, kCompile, kInitFont})
    EXPECT_EQ(Number(number, u"p", kCheck), 0);
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(Number(kSetPara, u"Seite=2"), 0);
  // The name is cut to 255 characters before the host sees it; both the returned length and the
  // recorded call show this.
  EXPECT_EQ(Number(kGetPara, std::u16string(300, u'n')), 255); // a short string
  EXPECT_EQ(Number(kCompile, u"modul.nsc"), -7);
  EXPECT_EQ(Number(kInitFont, u"Arial"), 3);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"set Seite=2 1", "get " + std::string(255, 'n'),
                                                  "compile modul.nsc", "font Arial"}));
  evaluator->SetHost(nullptr);
}

TEST_F(TextBuiltinTest, ActionsWithEffectsAreRefusedInTableTexts) {
  // The restriction holds as long as this object lives, here to the end of the test. Making a
  // folder is refused and leaves nothing on disk, while a pure conversion such as Upper still
  // works.
  const TNvxCoreSolver::TTableTextScope tableText(*evaluator);
  EXPECT_EQ(OnPath(kMakeDir, "sub").Error, NvxErr::CommandNotAllowedHere);
  EXPECT_FALSE(std::filesystem::exists(Path("sub")));
  EXPECT_EQ(Str(kUpper, u"a"), u"A");
}

TEST_F(TextBuiltinTest, RealValReadsLiterals) {
  EXPECT_EQ(One(kRealVal, u"12.5").Value.Real(), 12.5);
  // A literal without a decimal point still gives a Real, not an Integer.
  const TResult whole = One(kRealVal, u"7");
  EXPECT_EQ(whole.Value.Kind(), kEasyTypeReal);
  EXPECT_EQ(whole.Value.Real(), 7.0);
  const TResult wrong = One(kRealVal, u"abc");
  // Only the sign is checked, not the exact code. The rejected text is kept in the evaluator's
  // ErrorText, and the value is Real 0.
  EXPECT_GT(wrong.Error, 0);
  EXPECT_EQ(wrong.Value.Real(), 0.0);
  EXPECT_EQ(evaluator->ErrorText, u"abc");
  // The same wrong text passes the check pass without an error.
  const TResult check = One(kRealVal, u"abc", kCheck);
  EXPECT_EQ(check.Error, 0);
  EXPECT_EQ(check.Value.Real(), 0.0);
}

TEST_F(TextBuiltinTest, ValAndValStrEvaluateTextsInTheRunPassOnly) {
  AddRecord(kKunden, {{2, TextValue(u"Meier")}, {3, TextValue(u"Eva")}});
  // The record has to be the current one before evaluation, because the texts below read its
  // fields: field 2 as Name and field 3 as Vorname.
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  // The kind follows the evaluated text: '1+2' gives an Integer, but an empty text gives Real 0.
  // Doubled quotes stand for one quote inside a literal, so the second row evaluates Val('2*3') in
  // its outer call and 2*3 in the inner one, giving 6.
  const struct {
    std::u16string Source;
    uint16_t Kind;
    std::string Value;
  } cases[] = {
      {u"Val('1+2')", kEasyTypeInteger, "3"},
      {u"Val('Val(''2*3'')')", kEasyTypeInteger, "6"},
      {u"ValStr('Name')", kEasyTypeString, "Meier"},     // a field of the current record
      {u"ValStr('Upper(Vorname)')", kEasyTypeString, "EVA"},
      {u"Val('')", kEasyTypeReal, "0"},
      {u"ValStr('')", kEasyTypeString, ""},
  };
  for (const auto& c : cases) {
    const TResult run = Eval(c.Source);
    EXPECT_EQ(run.Error, 0) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(run.Value.Kind(), c.Kind) << NvxUtf16ToUtf8(c.Source);
    const std::string shown =
        run.Value.Kind() == kEasyTypeString ? NvxUtf16ToUtf8(run.Value.Text()) : run.Value.ToString();
    EXPECT_EQ(shown, c.Value) << NvxUtf16ToUtf8(c.Source);
    // The check pass evaluates nothing: Real 0 or the empty String, no error.
    const TResult check = Eval(c.Source, kCheck);
    EXPECT_EQ(check.Error, 0);
    // For Val the check pass gives a Real even where the run pass delivers an Integer, since the
    // kind is known only once the text is evaluated.
    EXPECT_EQ(check.Value.Kind(), c.Source.starts_with(u"Val(") ? kEasyTypeReal : kEasyTypeString);
  }
  // Errors of the text, in compiling or in running, stay with the neutral value.
  for (const std::u16string source : {u"Val('1+')", u"Val('1 div 0')", u"ValStr('Unbekannt(1)')"}) {
    const TResult failed = Eval(source);
    EXPECT_GT(failed.Error, 0) << NvxUtf16ToUtf8(source);
    EXPECT_EQ(Eval(source, kCheck).Error, 0) << NvxUtf16ToUtf8(source);
  }
  // The call is run as prepared code here to look at the value left beside the error: Real 0 for
  // Val and, at the end of the test, an empty String for ValStr.
  EXPECT_EQ(Run(CallCode(kText, kVal, {TextValue(u"1+")})).Value.Real(), 0.0);
  // A text that evaluates itself ends at the nesting limit, not in a crash.
  Declare("s", kEasyTypeString);
  // The variable keeps its text between the two evaluations. Val(s) then evaluates "Val(s)", which
  // evaluates s again, one level deeper each time, until the limit's error comes back through all
  // levels to the outermost call.
  ASSERT_EQ(Eval(u"s := 'Val(s)'").Error, 0);
  EXPECT_EQ(Eval(u"Val(s)").Error, NvxErr::ExpressionTooLongOrDeep);
  EXPECT_EQ(Run(CallCode(kText, kValStr, {TextValue(u"1+")})).Value.Text(), u"");
}

} // namespace
