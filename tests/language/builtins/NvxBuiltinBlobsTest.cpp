// The memo and blob members of group 207 on a table with a blob column:
// a JPEG made by cjpeg embedded, linked and copied back byte for byte, a WAV
// made by sox played to a recording sink with the samples sox reads from it,
// linked names kept inside the table's folder, and the column checks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/NvxErrors.h"
#include "language/variables/Nvx02Host.h"
#include "language/files/NvxRamFiles.h"
#include "platform/SoundSink.h"
#include "tests/language/BuiltinTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr TNvxRltnIdx kMedien = 4;
using nvxtest::kCheck;
// Column numbers count from 1 in the order of the table made in SetUp, where Nr is column 1.
constexpr int16_t kBildColumn = 2, kNotizColumn = 3;

std::string ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HasTool(const char* Name) { return std::system((std::string("command -v ") + Name + " >/dev/null").c_str()) == 0; }

// Runs a shell command line whose paths are quoted by the caller.
bool Shell(const std::string& Command) { return std::system((Command + " 2>/dev/null").c_str()) == 0; }

// The single quotes keep the shell from splitting a path at spaces; the path itself must hold no
// single quote.
std::string Quoted(const fs::path& Path) { return "'" + Path.string() + "'"; }

// The process's working folder while it lives (the table's folder in these tests).
class WorkingFolder {
public:
  // Relative names are resolved against this folder, which belongs to the whole process, so the
  // destructor puts the old one back even when an ASSERT leaves the test early.
  explicit WorkingFolder(const fs::path& Folder) : previous_(fs::current_path()) { fs::current_path(Folder); }
  ~WorkingFolder() { fs::current_path(previous_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
  fs::path previous_;
};

class BlobBuiltinTest : public nvxtest::BuiltinTest {
protected:
  // Leaves the accessor on record 1, an empty record, because the members under test work on the
  // columns of the current record.
  void SetUp() override {
    BuiltinTest::SetUp();
    nvxtest::CompileTable& table = AddTable(kMedien, "Medien.dat", 5,
             {nvxtest::TableColumn("Nr", ctRecordId, 1), nvxtest::TableColumn("Bild", ctBlob),
              nvxtest::TableColumn("Notiz", ctMemo)});
    session.AddTable(kMedien, table, evaluator);
    ASSERT_EQ(AddRecord(kMedien, {}), 1);
    ASSERT_EQ(session.DefaultAccessor(kMedien)->GoToRecord(1), 0);
    media = dir.Path() / "media";
    fs::create_directories(media);
  }

  TResult Media(std::u16string_view Source, uint8_t Mode = TNvxCoreSolver::kModeRun) {
    return Eval(Source, Mode, kMedien);
  }
  // Expects error 0, so it suits calls whose outcome is their value, including codes such as 111
  // and -2 below; where an error is expected, tests look at the Error of Media's result.
  int64_t MediaInteger(const std::u16string& Source) {
    const TResult result = Media(Source);
    EXPECT_EQ(result.Error, 0) << NvxUtf16ToUtf8(Source);
    return result.Value.Integer();
  }
  // A path as a string literal of the language, in single quotes.
  static std::u16string Text(const fs::path& Path) { return u"'" + NvxUtf8ToUtf16(Path.string()) + u"'"; }

  // The blob of the current record as stored.
  std::string StoredBlob() {
    INvxSolverAccessor& accessor = *session.DefaultAccessor(kMedien);
    std::string data;
    EXPECT_TRUE(accessor.Relation().GetBlobData(accessor.RecordBuffer(), kBildColumn, data).Ok());
    return data;
  }

  // A 16 x 16 colour picture compressed by cjpeg.
  fs::path MakeJpeg() {
    const fs::path picture = media / "bild.ppm", jpeg = media / "bild.jpg";
    // The header of a binary PPM: width, height and the largest colour value, then three bytes a
    // pixel.
    std::string ppm = "P6\n16 16\n255\n";
    // The colours stay within a byte: 15 * 16 and (15 + 15) * 8 are both 240.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ppm += {char(x * 16), char(y * 16), char((x + y) * 8)};
    // The temporary stream closes at the end of this statement, so cjpeg finds the whole file.
    std::ofstream(picture, std::ios::binary) << ppm;
    EXPECT_TRUE(Shell("cjpeg -quality 90 -outfile " + Quoted(jpeg) + " " + Quoted(picture)));
    return jpeg;
  }

  fs::path media;
};

TEST_F(BlobBuiltinTest, EmbeddedJpegComesBackByteForByte) {
  if (!HasTool("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  const fs::path jpeg = MakeJpeg();
  const std::string bytes = ReadFile(jpeg);
  ASSERT_GT(bytes.size(), 100u);

  EXPECT_EQ(MediaInteger(u"EmbedBlob(Bild, " + Text(jpeg) + u")"), int64_t(bytes.size()));
  // Two bytes come before the picture in the stored blob, and BlobSize leaves them out.
  EXPECT_EQ(StoredBlob(), (std::string{char(12), char(0)} + bytes)); // JPEG (6) held in the blob
  EXPECT_EQ(MediaInteger(u"BlobSize(Bild)"), int64_t(bytes.size()));

  const fs::path copy = media / "kopie.jpg";
  EXPECT_EQ(MediaInteger(u"CopyBlob(Bild, " + Text(copy) + u")"), 0);
  EXPECT_EQ(ReadFile(copy), bytes);

  // An empty name empties the blob.
  EXPECT_EQ(MediaInteger(u"EmbedBlob(Bild, '')"), 0);
  EXPECT_EQ(MediaInteger(u"BlobSize(Bild)"), 0);
}

TEST_F(BlobBuiltinTest, LinkedJpegIsReadInsideTheTablesFolderOnly) {
  if (!HasTool("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  const fs::path jpeg = MakeJpeg();
  // Relative names start at media from here on; the guard restores the old folder when the test
  // ends.
  const WorkingFolder folder(media);

  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'bild.jpg')"), 0);
  // A link is stored as a two-byte prefix, 11 here against 12 for the embedded picture, then the
  // length of the name, 8 for bild.jpg with the low byte first, then the name.
  EXPECT_EQ(StoredBlob(), (std::string{char(11), char(0), char(8), char(0)} + "bild.jpg"));
  EXPECT_EQ(NvxUtf16ToUtf8(Media(u"GetLinkedFile(Bild)").Value.Text()), (fs::absolute(media) / "bild.jpg").string());
  const fs::path copy = media / "kopie.jpg";
  EXPECT_EQ(MediaInteger(u"CopyBlob(Bild, " + Text(copy) + u")"), 0);
  EXPECT_EQ(ReadFile(copy), ReadFile(jpeg));

  // Names that leave the folder are stored but never read, even where the
  // file exists; a detour that comes back is inside.
  fs::create_directories(media / "sub");
  // A real picture outside the folder, so that the refusals below are not just a missing file.
  fs::copy_file(jpeg, media.parent_path() / "bild.jpg");
  // Goes from media/sub up two levels to the parent and back into media, so it ends at the same
  // picture.
  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'sub/../../media/bild.jpg')"), 0);
  EXPECT_EQ(MediaInteger(u"CopyBlob(Bild, " + Text(copy) + u")"), 0);
  // The third name is the absolute path of the picture in the folder; it is refused too.
  for (const std::u16string& name :
       {std::u16string(u"'../bild.jpg'"), std::u16string(u"'sub/../../bild.jpg'"), Text(jpeg)}) {
    // Without this, a copy from the round before would make the check for a missing copy fail.
    fs::remove(copy);
    EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, " + name + u")"), 0);
    EXPECT_EQ(MediaInteger(u"CopyBlob(Bild, " + Text(copy) + u")"), -2) << NvxUtf16ToUtf8(name);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(Media(u"GetLinkedFile(Bild)").Value.Text(), u"");
  }
  // A name without a media kind.
  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'liste.xyz')"), 111);
  EXPECT_EQ(evaluator->ErrorText, u"liste.xyz");
  EXPECT_EQ(MediaInteger(u"EmbedBlob(Bild, 'fehlt.jpg')"), 111);
}

TEST_F(BlobBuiltinTest, PlaySoundDeliversTheWavesSamples) {
  if (!HasTool("sox")) GTEST_SKIP() << "sox is not installed";
  const fs::path wave = media / "ton.wav", raw = media / "ton.raw";
  ASSERT_TRUE(Shell("sox -n -r 8000 -c 2 -b 16 " + Quoted(wave) + " synth 0.05 sine 440 sine 660"));
  ASSERT_TRUE(Shell("sox " + Quoted(wave) + " -t raw " + Quoted(raw)));
  const std::string samples = ReadFile(raw);
  // 0.05 s at 8000 Hz are 400 frames, with 2 channels of 2 bytes each, 1600 bytes.
  ASSERT_EQ(samples.size(), 400u * 2 * 2);
  const auto recording = std::make_shared<platform::RecordingSoundSink>();
  // The reference stays valid because recording keeps the sink alive until the test ends, also
  // after SetSoundSink(nullptr).
  const platform::RecordingSoundSink& sink = *recording;
  platform::SetSoundSink(recording);
  const WorkingFolder folder(media);

  ASSERT_EQ(MediaInteger(u"EmbedBlob(Bild, 'ton.wav')"), int64_t(ReadFile(wave).size()));
  // The check pass gives a value but plays nothing, which the empty sink confirms.
  EXPECT_EQ(Media(u"PlaySound(Bild)", kCheck).Value.Integer(), 0);
  EXPECT_TRUE(sink.Played.empty());
  EXPECT_EQ(MediaInteger(u"PlaySound(Bild)"), 0);
  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'ton.wav')"), 0);
  EXPECT_EQ(MediaInteger(u"PlaySound(Bild)"), 0);
  ASSERT_EQ(sink.Played.size(), 2u);
  // The first sound came from the embedded file and the second through the link; both must match
  // what sox decoded.
  for (const platform::PcmSound& played : sink.Played) {
    EXPECT_EQ(played.Channels, 2);
    EXPECT_EQ(played.SampleRate, 8000u);
    EXPECT_EQ(played.BitsPerSample, 16);
    EXPECT_EQ(std::string(played.Samples.begin(), played.Samples.end()), samples);
  }
  // A WAV that cannot be read or played, and a blob that holds no sound.
  std::ofstream(media / "kaputt.wav", std::ios::binary) << "RIFF----WAVEdata";
  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'kaputt.wav')"), 0);
  EXPECT_EQ(MediaInteger(u"PlaySound(Bild)"), 254);
  // No bild.jpg is made in this test: the link is taken by its name, and PlaySound answers 0
  // without playing since the kind is not a sound.
  EXPECT_EQ(MediaInteger(u"LinkBlob(Bild, 'bild.jpg')"), 0);
  EXPECT_EQ(MediaInteger(u"PlaySound(Bild)"), 0);
  EXPECT_EQ(sink.Played.size(), 2u);
  // Takes the recording sink out again, so that it gets no sounds from later tests.
  platform::SetSoundSink(nullptr);
}

TEST_F(BlobBuiltinTest, MembersCheckTheirColumns) {
  // 168 is the answer of blob members to a column of another type or to plain text, 169 that of
  // memo members.
  EXPECT_EQ(Media(u"BlobSize(Notiz)").Error, 168);
  EXPECT_EQ(Media(u"PlaySound(Nr)").Error, 168);
  EXPECT_EQ(Media(u"CopyBlob('Bild', 'x')").Error, 168);
  EXPECT_EQ(Media(u"MemoLen(Bild)").Error, 169);
  // Outside the run pass memo members read nothing.
  const TResult checked = Media(u"MemoStr(Notiz)", kCheck);
  EXPECT_EQ(checked.Value.Text(), u"");
  EXPECT_EQ(MediaInteger(u"MemoLen(Notiz)"), 0);
}

TEST_F(BlobBuiltinTest, MemoTextAndLength) {
  INvxSolverAccessor& accessor = *session.DefaultAccessor(kMedien);
  // WriteMemo changes the record buffer, so the record must be in editing for Post to store the
  // change.
  ASSERT_EQ(accessor.Edit(), 0);
  const std::string text = NvxWideToAnsi(u"Grüße aus Köln");
  ASSERT_TRUE(accessor.Relation().WriteMemo(accessor.RecordBuffer(), kNotizColumn, text).Ok());
  ASSERT_EQ(accessor.Post(), 0);
  EXPECT_EQ(NvxUtf16ToUtf8(Media(u"MemoStr(Notiz)").Value.Text()), "Grüße aus Köln");
  EXPECT_EQ(NvxUtf16ToUtf8(Media(u"MemoStr(Notiz, 5)").Value.Text()), "Grüße");
  // The text has 14 characters, one byte each in the ANSI memo; as UTF-8 it would take 17 bytes.
  EXPECT_EQ(MediaInteger(u"MemoLen(Notiz)"), 14);
}

// Members given their column through a link path act on the linked record and
// leave the linked table's accessor where it was.
TEST_F(BlobBuiltinTest, MembersReachColumnsThroughLinkPaths) {
  constexpr TNvxRltnIdx kAusleihen = 5;
  nvxtest::CompileTable& loans = AddTable(kAusleihen, "Ausleihen.dat", 5,
      {nvxtest::TableColumn("Nr", ctRecordId, 1), nvxtest::TableColumn("Medium", ctLink, 0, true, u"Medien")});
  // The link column names Medien by text; the slot it leads to is set by hand here.
  LinkColumn(kAusleihen, 2).TargetSlot = kMedien;
  session.AddTable(kAusleihen, loans, evaluator);
  const int32_t linked = AddRecord(kAusleihen, {{2, nvxtest::Int(1)}});
  // No record 99 exists in Medien, so following this link must fail.
  const int32_t dangling = AddRecord(kAusleihen, {{2, nvxtest::Int(99)}});
  ASSERT_EQ(AddRecord(kMedien, {}), 2);

  INvxSolverAccessor& medien = *session.DefaultAccessor(kMedien);
  // The accessor is still on record 1 from SetUp, because AddRecord appends through the table;
  // this is the record the first loan links to.
  ASSERT_EQ(medien.Edit(), 0);
  ASSERT_TRUE(medien.Relation().WriteMemo(medien.RecordBuffer(), kNotizColumn, NvxWideToAnsi(u"Grüße aus Köln")).Ok());
  // The explicit length 2 keeps the zero byte in the two-byte prefix, and BlobSize then counts
  // just abc, 3 bytes.
  ASSERT_TRUE(medien.Relation().WriteBlob(medien.RecordBuffer(), kBildColumn, std::string("\x01\x00", 2) + "abc").Ok());
  ASSERT_EQ(medien.Post(), 0);
  // Record 2 is empty, so a MemoLen that read the current record instead of the linked one would
  // give 0 and not 14.
  ASSERT_EQ(medien.GoToRecord(2), 0);

  constexpr int16_t kDeferred = -1; // the check pass leaves the value to the run pass
  const struct {
    int32_t Loan;
    std::u16string_view Source;
    uint8_t Mode;
    int16_t Error;
    std::string Value;
  } cases[] = {
      {linked, u"MemoLen(Medium.Notiz)", TNvxCoreSolver::kModeRun, 0, "14"},
      {linked, u"MemoStr(Medium.Notiz, 5)", TNvxCoreSolver::kModeRun, 0, "Grüße"},
      {linked, u"BlobSize(Medium.Bild)", TNvxCoreSolver::kModeRun, 0, "3"},
      {linked, u"BlobSize(Medium.Notiz)", TNvxCoreSolver::kModeRun, 168, ""},
      {linked, u"MemoLen(Medium.Bild)", TNvxCoreSolver::kModeRun, 169, ""},
      {dangling, u"MemoLen(Medium.Notiz)", TNvxCoreSolver::kModeRun, NvxErr::RecordNotFound, ""},
      {dangling, u"MemoStr(Medium.Notiz)", kCheck, kDeferred, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    ASSERT_EQ(session.DefaultAccessor(kAusleihen)->GoToRecord(c.Loan), 0);
    const TResult result = Eval(c.Source, c.Mode, kAusleihen);
    EXPECT_EQ(result.Error, c.Error);
    // Rows with error 0 or -1 also compare the value, and for the deferred one it must be empty.
    if (c.Error <= 0) {
      const std::string value = result.Value.Kind() == kEasyTypeString ? NvxUtf16ToUtf8(result.Value.Text())
                                                                      : result.Value.ToString();
      EXPECT_EQ(value, c.Value);
    }
    // Checked after failures too, so a broken link must also put the position back.
    EXPECT_EQ(medien.RecordNo(), 2);
  }
}

// A host that keeps the programs it is given to run.
class ProgramHost final : public TNvxHostCallbacks {
public:
  int16_t OnExecText(const TTextLines& Lines) override {
    Programs.push_back(Lines);
    // A number the tests can recognise as the host's answer when ExecProg returns it.
    return 7;
  }
  std::vector<TTextLines> Programs;
};

// A host whose memo-to-HTML converter keeps what it is asked and answers 42.
class HtmlHost final : public TNvxHostCallbacks {
public:
  bool OnMemoToHtml(const TMemoToHtml& Request, int32_t& Result) override {
    Requests.push_back(Request);
    Result = 42;
    return true;
  }
  std::vector<TMemoToHtml> Requests;
};

TEST_F(BlobBuiltinTest, Memo2HtmlHandsTheMemoToTheHostsConverter) {
  EXPECT_EQ(Media(u"Memo2Html(Notiz, 'a.html')").Error, NvxErr::FeatureNotSupported) << "no converter";
  // The host is a local object, so SetHost(nullptr) below must detach it before it goes out of
  // scope.
  HtmlHost host;
  evaluator->SetHost(&host);
  EXPECT_EQ(MediaInteger(u"Memo2Html(Notiz, 'a.html', 'http://x/', 'eins.gif', 'bild.gif', 'grund.gif')"), 42);
  EXPECT_EQ(MediaInteger(u"Memo2Html(Notiz, 'b.html')"), 42);
  EXPECT_EQ(Media(u"Memo2Html(Notiz, 'c.html')", kCheck).Error, -1) << "deferred: the check pass converts nothing";
  EXPECT_EQ(Media(u"Memo2Html(Bild, 'd.html')").Error, NvxErr::MemoFieldExpected);
  // Four calls were made with the host set, but the check pass and the Bild call stop before the
  // converter.
  ASSERT_EQ(host.Requests.size(), 2u);
  const TNvxHostCallbacks::TMemoToHtml& full = host.Requests[0];
  EXPECT_EQ(full.Slot, kMedien);
  EXPECT_EQ(full.Column, kNotizColumn);
  EXPECT_EQ(full.FileName, "a.html");
  EXPECT_EQ(full.BaseUrl, "http://x/");
  EXPECT_EQ(full.FirstPicture, "eins.gif");
  EXPECT_EQ(full.DefaultPicture, "bild.gif");
  EXPECT_EQ(full.BackPicture, "grund.gif");
  EXPECT_EQ(host.Requests[1].FileName, "b.html");
  EXPECT_EQ(host.Requests[1].BaseUrl, "");
  evaluator->SetHost(nullptr);
}

TEST_F(BlobBuiltinTest, MemoTravelsToFilesAndPrograms) {
  const fs::path file = media / "notiz.txt";
  // 22 bytes in ANSI: 7 for the first line, 2 for the line break and 13 for the second.
  std::ofstream(file, std::ios::binary) << NvxWideToAnsi(u"Zeile 1\r\nZeile 2 mit ß");
  EXPECT_EQ(MediaInteger(u"ReadMemo(Notiz, " + Text(file) + u")"), 0);
  EXPECT_EQ(MediaInteger(u"ReadMemo(Notiz, " + Text(file) + u", 0)"), 0); // appended
  // Appending adds no separator, so two copies are 44 bytes.
  EXPECT_EQ(MediaInteger(u"MemoLen(Notiz)"), 2 * 22);
  EXPECT_EQ(MediaInteger(u"ReadMemo(Notiz, " + Text(file) + u", 1)"), 0); // replaced
  EXPECT_EQ(MediaInteger(u"MemoLen(Notiz)"), 22);
  EXPECT_EQ(Media(u"ReadMemo(Notiz, 'fehlt.txt')").Error, 37);

  const fs::path copy = media / "kopie.txt";
  EXPECT_EQ(MediaInteger(u"CopyMemo(Notiz, " + Text(copy) + u")"), 0);
  EXPECT_EQ(ReadFile(copy), ReadFile(file));

  ProgramHost host;
  evaluator->SetHost(&host);
  EXPECT_EQ(MediaInteger(u"ExecProg(Notiz)"), 7);
  EXPECT_EQ(MediaInteger(u"ExecProg(" + Text(file) + u")"), 7);
  EXPECT_EQ(Media(u"ExecProg(Notiz)", kCheck).Error, -1); // deferred, nothing run
  ASSERT_EQ(host.Programs.size(), 2u);
  // The line break separates the lines and is not part of them, whether the program came from the
  // memo or the file.
  for (const TTextLines& lines : host.Programs) {
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Line, "Zeile 1");
    EXPECT_EQ(lines[1].Line, NvxWideToAnsi(u"Zeile 2 mit ß"));
  }
  EXPECT_EQ(Media(u"ExecProg('fehlt.prg')").Error, 37);
  // A String array's elements are the lines; another array is refused.
  TNvxArrayBounds bounds;
  const int32_t bound = 3;
  ASSERT_EQ(TNvxArrayBounds::Make({&bound, 1}, kEasyTypeString, bounds), 0);
  ASSERT_GT(store->DeclareArray("P", false, bounds, kEasyTypeString), 0);
  ASSERT_EQ(TNvxArrayBounds::Make({&bound, 1}, kEasyTypeReal, bounds), 0);
  ASSERT_GT(store->DeclareArray("R", false, bounds, kEasyTypeReal), 0);
  ASSERT_EQ(Media(u"P[0] := 'x := 1'").Error, 0);
  EXPECT_EQ(MediaInteger(u"ExecProg(P)"), 7);
  ASSERT_EQ(host.Programs.size(), 3u);
  // Just P[0] was set, and the elements left empty add no lines.
  ASSERT_EQ(host.Programs[2].size(), 1u);
  EXPECT_EQ(host.Programs[2][0].Line, "x := 1");
  EXPECT_EQ(Media(u"ExecProg(R)").Error, 44);
  evaluator->SetHost(nullptr);
}

// Files that never end (a device), may never answer (a named pipe) or are
// larger than a value may be: a clear error, nothing read, nothing stored.
TEST_F(BlobBuiltinTest, FilesThatNeverEndOrAreTooLargeAreRefused) {
  const fs::path pipe = media / "rohr.jpg", huge = media / "riesig.jpg";
  // Opening a named pipe to read normally waits for a writer, and none comes, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::ofstream(huge, std::ios::binary).put('x');
  fs::resize_file(huge, uintmax_t{200} << 20); // sparse: 200 MB without the disk space
  const struct {
    std::u16string Call;
    int16_t Error;
  } cases[] = {
      {u"ReadMemo(Notiz, '/dev/zero')", NvxErr::CannotOpenFile},
      {u"ReadMemo(Notiz, " + Text(pipe) + u")", NvxErr::CannotOpenFile},
      {u"ReadMemo(Notiz, " + Text(huge) + u")", NvxErr::MemoBlobFileTooLarge},
      {u"EmbedBlob(Bild, '/dev/zero', 1)", NvxErr::CannotOpenFile},
      {u"EmbedBlob(Bild, " + Text(pipe) + u")", NvxErr::CannotOpenFile},
      {u"EmbedBlob(Bild, " + Text(huge) + u")", NvxErr::MemoBlobFileTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Call));
    const TResult result = Media(c.Call);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_NE(evaluator->ErrorText.find(u"/"), std::u16string::npos) << "the error names the file";
  }
  // After all six calls both columns are still empty, so no refused file left a part behind.
  EXPECT_EQ(MediaInteger(u"MemoLen(Notiz)"), 0);
  EXPECT_EQ(StoredBlob(), "");
}

} // namespace
