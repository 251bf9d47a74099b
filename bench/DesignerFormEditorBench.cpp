// The form editor on a form of 50 and of 500 controls over the sample's
// Kunden table: opening for design, select all, one Ctrl+Right move of the
// whole selection (each writing the controls into the model and keeping the
// undo copy) and saving. The move's time should grow at most linearly with
// the number of controls.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCoreApplication>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchWindows.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorOpen.h"
#include "examples/sample/SampleProject.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"

namespace formeditor_bench {

void FormEditorCheck(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("form editor workload: ") + What);
}

class FormEditorEngine {
public:
  FormEditorEngine() { FormEditorCheck(NvxEngStart() == 0, "engine start"); }
  ~FormEditorEngine() { NvxEngStop(); }
  FormEditorEngine(const FormEditorEngine&) = delete;
  FormEditorEngine& operator=(const FormEditorEngine&) = delete;
};

// The sample project, a form of Controls labels and edits in rows over
// Kunden, and the database component the editor's table reaches.
class FormEditorScene {
public:
  explicit FormEditorScene(int Controls) {
    std::string message;
    FormEditorCheck(nvxsample::MakeSampleProject(Folder(), false, message), "sample project");
    std::filesystem::create_directory(folder_.Folder() + "/private");
    database_.SetDatabaseName("Beispiel");
    database_.SetLocation(Folder() + "/Daten");
    database_.SetPrivateDir(folder_.Folder() + "/private");
    nvx::forms::TLmxMask form;
    form.CreateDefaultFormats();
    auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
    for (int i = 0; i < Controls; ++i) {
      const int16_t left = static_cast<int16_t>(100 + (i % 10) * 400);
      const int16_t top = static_cast<int16_t>(100 + (i / 10) * 80);
      std::unique_ptr<nvx::forms::TLmxMaskElement> element;
      if (i % 2 == 0) {
        auto label = std::make_unique<nvx::forms::TLmxLabelElement>();
        label->Caption = "Feld " + std::to_string(i);
        element = std::move(label);
      } else {
        auto edit = std::make_unique<nvx::forms::TLmxInputField>();
        edit->ColumnName = "Name";
        element = std::move(edit);
      }
      element->Name = "E" + std::to_string(i);
      element->Left = left;
      element->Top = top;
      element->Right = static_cast<int16_t>(left + 360);
      element->Bottom = static_cast<int16_t>(top + 60);
      page->Elements.push_back(std::move(element));
    }
    form.AddPage(std::move(page));
    nvx::forms::SaveFormFile(form, FormFile());
  }

  std::string Folder() const { return folder_.Folder() + "/Beispiel"; }
  std::string FormFile() const { return folder_.Folder() + "/Gross.frm"; }

  std::unique_ptr<designers::TLmxFormEditorForm> Open() const {
    designers::TLmxFormEditorRequest request;
    request.FileName = FormFile();
    request.Table = std::make_unique<nvx::dataset::TNvxTable>();
    request.Table->SetDatabaseName("Beispiel");
    request.Table->SetTableName("Kunden");
    request.ElementName = "Kunden.Gross";
    std::unique_ptr<designers::TLmxFormEditorForm> editor(designers::OpenFormEditor(std::move(request)));
    FormEditorCheck(editor != nullptr, "open");
    editor->show();
    QCoreApplication::processEvents();
    return editor;
  }

private:
  nvxbench::ScratchFolder folder_;
  nvx::dataset::TNvxDatabase database_;
};

void BM_FormEditorOpen(benchmark::State& State) {
  nvxbench::OffscreenApplication application;
  FormEditorEngine engine;
  FormEditorScene scene(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    std::unique_ptr<designers::TLmxFormEditorForm> editor = scene.Open();
    benchmark::DoNotOptimize(editor.get());
  }
}

void BM_FormEditorSelectAll(benchmark::State& State) {
  nvxbench::OffscreenApplication application;
  FormEditorEngine engine;
  FormEditorScene scene(static_cast<int>(State.range(0)));
  std::unique_ptr<designers::TLmxFormEditorForm> editor = scene.Open();
  for (auto _ : State) {
    editor->Designer()->SelectOnly(editor->DataWindow(), false);
    editor->SelectAll();
  }
  FormEditorCheck(editor->Designer()->SelectionCount() == State.range(0), "all selected");
}

// One step: Ctrl+Right on every control, written into the model with the
// undo copy kept.
void BM_FormEditorCtrlRight(benchmark::State& State) {
  nvxbench::OffscreenApplication application;
  FormEditorEngine engine;
  FormEditorScene scene(static_cast<int>(State.range(0)));
  std::unique_ptr<designers::TLmxFormEditorForm> editor = scene.Open();
  editor->SelectAll();
  int moves = 0;
  for (auto _ : State) {
    // Back to the start every 100 moves, so that the controls stay on the page.
    FormEditorCheck(editor->FormDesignerKeyDown(moves % 100 < 50 ? Qt::Key_Right : Qt::Key_Left, Qt::ControlModifier),
                    "move");
    ++moves;
  }
  FormEditorCheck(editor->UndoMask() != nullptr, "undo copy");
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_FormEditorSave(benchmark::State& State) {
  nvxbench::OffscreenApplication application;
  FormEditorEngine engine;
  FormEditorScene scene(static_cast<int>(State.range(0)));
  std::unique_ptr<designers::TLmxFormEditorForm> editor = scene.Open();
  for (auto _ : State) FormEditorCheck(editor->SaveForm(), "save");
}

BENCHMARK(BM_FormEditorOpen)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormEditorSelectAll)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
// A hundred moves per run, as a designer nudges a selection across the form.
BENCHMARK(BM_FormEditorCtrlRight)->Arg(50)->Arg(500)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormEditorSave)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace formeditor_bench
