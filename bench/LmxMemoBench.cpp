// The memo (controls/lookup) beside a bare QTextDocument doing the same work,
// offscreen, each side in a child process of its own, the sides taking turns
// in going first:
//   replace-all  10,000 matches in a 1 MB text of 10,000 lines: ours the
//                memo's replace-all, the peer a find-and-insert loop over the
//                document in one edit block (both ignore case, both one undo step)
//   load RTF     ours the formatted memo loading a 2 MB RTF file made by
//                LibreOffice; the peer reads LibreOffice's HTML export of
//                the same document with the document's HTML reader (setHtml)
// The 2 MB documents are made in the set-up from a small LibreOffice pair
// (tests/data/rtf/libreoffice-formatiert.rtf and .html, one text saved both
// ways) by repeating its body the same number of times in each. Counters:
// "vs_bare_document" (the peer's time over ours) and the times per side.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/lookup/LmxMemoSearch.h"

namespace memo_bench {

using nvxbench::OffscreenApplication;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("memo workload: ") + What);
}

constexpr int kMatches = 10'000;
constexpr size_t kRtfBytes = 2u << 20;
const QString kFind = QStringLiteral("Kunde");
const QString kReplacement = QStringLiteral("Kundin");

// 10,000 lines of 100 characters (1 MB), each holding the find text once,
// joined by Separator.
QString ReplaceText(const QString& Separator) {
  QString text;
  for (int line = 0; line < kMatches; ++line) {
    QString row = QStringLiteral("Zeile %1: der Kunde zahlt p\u00fcnktlich, bestellt wieder und l\u00e4sst gr\u00fc\u00dfen")
                      .arg(line, 5, 10, QLatin1Char('0'));
    row = row.leftJustified(100 - Separator.size(), QLatin1Char('.'));
    text += row;
    if (line + 1 < kMatches) text += Separator;
  }
  return text;
}

std::string ReadFixture(const char* Name) {
  std::ifstream in(std::string(NVX_MEMO_BENCH_FIXTURES) + "/" + Name, std::ios::binary);
  Check(in.good(), Name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document split around its body: Head + Body * n + Tail.
struct DocumentParts {
  std::string Head, Body, Tail;
  std::string Repeated(size_t Times) const {
    std::string whole = Head;
    whole.reserve(Head.size() + Body.size() * Times + Tail.size());
    for (size_t i = 0; i < Times; ++i) whole += Body;
    return whole + Tail;
  }
};

// The RTF's body runs from its first paragraph to the closing brace.
DocumentParts RtfParts(const std::string& Rtf) {
  const size_t body = Rtf.find("\\pard\\plain");
  const size_t close = Rtf.rfind('}');
  Check(body != std::string::npos && close != std::string::npos && body < close, "RTF body");
  return {Rtf.substr(0, body), Rtf.substr(body, close - body), Rtf.substr(close)};
}

// The HTML's body runs from behind the body tag to the closing body tag.
DocumentParts HtmlParts(const std::string& Html) {
  const size_t open = Html.find("<body");
  const size_t body = Html.find('>', open);
  const size_t close = Html.rfind("</body>");
  Check(open != std::string::npos && body != std::string::npos && close != std::string::npos && body < close,
        "HTML body");
  return {Html.substr(0, body + 1), Html.substr(body + 1, close - body - 1), Html.substr(close)};
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream out(Name, std::ios::binary);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  Check(out.good(), "write");
}

// The two 2 MB-scale documents in Folder: the RTF of 2 MB and the HTML of
// the same text (its body repeated as often).
struct LargeDocuments {
  std::string Rtf, Html;
  explicit LargeDocuments(const std::string& Folder) : Rtf(Folder + "/gross.rtf"), Html(Folder + "/gross.html") {
    const DocumentParts rtf = RtfParts(ReadFixture("libreoffice-formatiert.rtf"));
    const DocumentParts html = HtmlParts(ReadFixture("libreoffice-formatiert.html"));
    const size_t times = (kRtfBytes - rtf.Head.size() - rtf.Tail.size()) / rtf.Body.size();
    WriteFile(Rtf, rtf.Repeated(times));
    WriteFile(Html, html.Repeated(times));
  }
};

// What one side measured: the seconds and a check figure (the matches
// replaced, or the document's blocks).
struct SideRun {
  double Seconds = 0, Figure = 0;
  std::vector<double> Flat() const { return {Seconds, Figure}; }
  static SideRun From(const std::vector<double>& V) {
    Check(V.size() == 2, "figures");
    return {V[0], V[1]};
  }
};

// ---- replace-all

SideRun MemoReplaceAll() {
  OffscreenApplication application;
  controls::TLmxMemo memo;
  memo.resize(640, 480);
  memo.SetText(ReplaceText(QStringLiteral("\r\n")));
  memo.Editor().moveCursor(QTextCursor::Start);
  SideRun run;
  run.Seconds = nvxbench::Timed([&] { run.Figure = memo.Replace(kFind, kReplacement, {}, true); });
  return run;
}

SideRun DocumentReplaceAll() {
  OffscreenApplication application;
  QTextDocument document;
  document.setPlainText(ReplaceText(QStringLiteral("\n")));
  SideRun run;
  run.Seconds = nvxbench::Timed([&] {
    QTextCursor step(&document); // one undo step, as the memo makes
    step.beginEditBlock();
    QTextCursor at(&document);
    for (;;) {
      at = document.find(kFind, at);
      if (at.isNull()) break;
      at.insertText(kReplacement);
      ++run.Figure;
    }
    step.endEditBlock();
  });
  return run;
}

// ---- loading the large document

SideRun MemoLoadRtf() {
  nvxbench::ScratchFolder folder;
  const LargeDocuments documents(folder.Folder());
  OffscreenApplication application;
  controls::TLmxMemo memo;
  memo.resize(640, 480);
  memo.SetFormatting(true);
  SideRun run;
  bool loaded = false;
  run.Seconds = nvxbench::Timed([&] { loaded = memo.LoadFromFile(QString::fromStdString(documents.Rtf)); });
  Check(loaded, "the memo loads the RTF");
  run.Figure = memo.Editor().document()->blockCount();
  return run;
}

SideRun DocumentLoadHtml() {
  nvxbench::ScratchFolder folder;
  const LargeDocuments documents(folder.Folder());
  OffscreenApplication application;
  QTextDocument document;
  SideRun run;
  run.Seconds = nvxbench::Timed([&] {
    QFile file(QString::fromStdString(documents.Html));
    Check(file.open(QIODevice::ReadOnly), "open HTML");
    document.setHtml(QString::fromUtf8(file.readAll()));
  });
  run.Figure = document.blockCount();
  return run;
}

// Runs both sides in child processes, in turns, and reports them.
void CompareSides(benchmark::State& State, SideRun (*Ours)(), SideRun (*Peer)(), const char* FigureName) {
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
    nvxbench::ReportComparison(State, "bare_document", ours.Seconds, peer.Seconds, 1);
    State.counters[std::string("ours_") + FigureName] = ours.Figure;
    State.counters[std::string("peer_") + FigureName] = peer.Figure;
  }
}

void BM_MemoReplaceAll(benchmark::State& state) {
  CompareSides(state, MemoReplaceAll, DocumentReplaceAll, "replaced");
}
BENCHMARK(BM_MemoReplaceAll)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_MemoLoadRtf(benchmark::State& state) { CompareSides(state, MemoLoadRtf, DocumentLoadHtml, "blocks"); }
BENCHMARK(BM_MemoLoadRtf)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool kMemoSummary = nvxbench::AddToSummary(
    {{"BM_MemoReplaceAll", nvxbench::RatioCounter("bare_document"), "bare text document",
      "memo replace-all, 10k matches in 1 MB", nvxbench::SummaryGroup::LikeForLike},
     {"BM_MemoLoadRtf", nvxbench::RatioCounter("bare_document"), "bare text document (HTML reader)",
      "memo, load a 2 MB RTF", nvxbench::SummaryGroup::LikeForLike}});

} // namespace memo_bench
