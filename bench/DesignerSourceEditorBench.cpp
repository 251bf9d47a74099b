// The source editor frame (designers/sourceeditor) beside a bare
// QPlainTextEdit without colours, offscreen, each side in a child process of
// its own, the sides taking turns in going first:
//   open    a 100,000-line module in code page 1252 with CR LF: reading the
//           file into the editor and its first paint (ours the frame's
//           LoadFromFile with its colours, gutter and marks; the peer reads
//           the bytes, splits them and sets the plain text)
//   typing  1,000 keys typed in the middle of that module, each key sent and
//           the view repainted: the median and 99th percentile of a key
// Counters: "vs_bare_edit" (the peer's time over ours) and, for typing, the
// key times of both sides in milliseconds.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "designers/sourceeditor/LmxSourceMemo.h"

namespace source_editor_bench {

using nvxbench::OffscreenApplication;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("source editor workload: ") + What);
}

constexpr int kLines = 100'000;
constexpr int kKeys = 1'000;

// A module of kLines lines: procedures with keywords, strings, comments and
// umlauts (code page 1252 bytes), CR LF after each line.
std::string WriteModule(const std::string& Folder) {
  const std::string name = Folder + "/gross.mod";
  std::ofstream out(name, std::ios::binary);
  for (int line = 0; line < kLines; ++line) {
    switch (line % 5) {
    case 0: out << "procedure Pr\xFC" "fe" << line << ";\r\n"; break;
    case 1: out << "  prim\xE4rdatei Kunden; .. Stra\xDF" "e " << line << "\r\n"; break;
    case 2: out << "  if Menge > " << line << " then Melde(\"zu viel\") { Hinweis }\r\n"; break;
    case 3: out << "  Name := 'Meier' + \"" << line << "\";\r\n"; break;
    default: out << "endproc;\r\n"; break;
    }
  }
  Check(out.good(), "write the module");
  return name;
}

QString ModuleName(const std::string& Folder) { return QString::fromStdString(Folder + "/gross.mod"); }

// ---- the peer: a bare edit, the file's bytes split at CR LF

void BareLoad(QPlainTextEdit& Edit, const QString& File) {
  QFile file(File);
  Check(file.open(QIODevice::ReadOnly), "open the module");
  QString text = QString::fromLatin1(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Edit.setPlainText(text);
}

struct SideRun {
  double Seconds = 0, MedianMs = 0, P99Ms = 0;
  std::vector<double> Flat() const { return {Seconds, MedianMs, P99Ms}; }
  static SideRun From(const std::vector<double>& V) {
    Check(V.size() == 3, "figures");
    return {V[0], V[1], V[2]};
  }
};

// The view's first paint after a load.
void FirstPaint(QPlainTextEdit& Edit) {
  QCoreApplication::processEvents();
  Edit.viewport()->repaint();
}

// Types kKeys letters in the middle line, each key sent and painted.
SideRun TypeInTheMiddle(QPlainTextEdit& Edit) {
  const QTextBlock middle = Edit.document()->findBlockByNumber(kLines / 2);
  QTextCursor cursor(middle);
  cursor.movePosition(QTextCursor::EndOfBlock);
  Edit.setTextCursor(cursor);
  Edit.centerCursor();
  FirstPaint(Edit);
  std::vector<double> stepMs;
  for (int key = 0; key < kKeys; ++key) {
    const QChar letter(u'a' + key % 26);
    const double start = nvxbench::NowSeconds();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + key % 26, Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(&Edit, &press);
    QCoreApplication::processEvents();
    Edit.viewport()->repaint();
    stepMs.push_back((nvxbench::NowSeconds() - start) * 1000);
  }
  Check(Edit.document()->findBlockByNumber(kLines / 2).text().size() >= kKeys, "the keys arrived");
  const nvxbench::StepTimes times = nvxbench::StepTimesOf(std::move(stepMs));
  SideRun run;
  run.MedianMs = times.MedianMs;
  run.P99Ms = times.P99Ms;
  run.Seconds = times.MedianMs / 1000;
  return run;
}

SideRun FrameOpen() {
  nvxbench::ScratchFolder folder;
  const std::string file = WriteModule(folder.Folder());
  OffscreenApplication application;
  designers::TSourceEditorFrm frame;
  frame.resize(800, 600);
  frame.show();
  SideRun run;
  run.Seconds = nvxbench::Timed([&] {
    frame.LoadFromFile(file);
    FirstPaint(frame.Memo());
  });
  Check(frame.Memo().LineCount() == kLines + 1, "the lines loaded");
  return run;
}

SideRun BareOpen() {
  nvxbench::ScratchFolder folder;
  WriteModule(folder.Folder());
  OffscreenApplication application;
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.resize(800, 600);
  edit.show();
  SideRun run;
  run.Seconds = nvxbench::Timed([&] {
    BareLoad(edit, ModuleName(folder.Folder()));
    FirstPaint(edit);
  });
  Check(edit.blockCount() == kLines + 1, "the lines loaded");
  return run;
}

SideRun FrameTyping() {
  nvxbench::ScratchFolder folder;
  const std::string file = WriteModule(folder.Folder());
  OffscreenApplication application;
  designers::TSourceEditorFrm frame;
  frame.resize(800, 600);
  frame.show();
  frame.LoadFromFile(file);
  return TypeInTheMiddle(frame.Memo());
}

SideRun BareTyping() {
  nvxbench::ScratchFolder folder;
  WriteModule(folder.Folder());
  OffscreenApplication application;
  QPlainTextEdit edit;
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  edit.resize(800, 600);
  edit.show();
  BareLoad(edit, ModuleName(folder.Folder()));
  return TypeInTheMiddle(edit);
}

// Runs both sides in child processes, in turns, and reports them.
void CompareSides(benchmark::State& State, SideRun (*Ours)(), SideRun (*Peer)(), bool KeyTimes) {
  static int64_t repetition = 0;
  for (auto _ : State) {
    SideRun ours, peer;
    try {
      const auto inChild = [](SideRun (*Side)()) {
        return SideRun::From(nvxbench::RunInChildProcess([Side] { return Side().Flat(); }));
      };
      if (repetition++ % 2 == 0) {
        ours = inChild(Ours);
        peer = inChild(Peer);
      } else {
        peer = inChild(Peer);
        ours = inChild(Ours);
      }
    } catch (const std::exception& error) {
      State.SkipWithError(error.what());
      return;
    }
    nvxbench::ReportComparison(State, "bare_edit", ours.Seconds, peer.Seconds, 1);
    if (KeyTimes) {
      State.counters["ours_key_median_ms"] = ours.MedianMs;
      State.counters["ours_key_p99_ms"] = ours.P99Ms;
      State.counters["peer_key_median_ms"] = peer.MedianMs;
    }
  }
}

void BM_SourceEditorOpen(benchmark::State& state) { CompareSides(state, FrameOpen, BareOpen, false); }
BENCHMARK(BM_SourceEditorOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_SourceEditorTyping(benchmark::State& state) { CompareSides(state, FrameTyping, BareTyping, true); }
BENCHMARK(BM_SourceEditorTyping)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool kSourceEditorSummary = nvxbench::AddToSummary(
    {{"BM_SourceEditorOpen", nvxbench::RatioCounter("bare_edit"), "bare plain-text edit",
      "source editor, open a 100k-line module and paint", nvxbench::SummaryGroup::LikeForLike},
     {"BM_SourceEditorTyping", nvxbench::RatioCounter("bare_edit"), "bare plain-text edit",
      "source editor, median key in a 100k-line module", nvxbench::SummaryGroup::LikeForLike}});

} // namespace source_editor_bench
