#pragma once
// The windows of project elements that the frame opens but does not build:
// the data model window, the form editor, the module and job editors, the
// report editor, the table window and the table designer. The frame asks an
// installed factory (TLmxFrame::SetElementEditors) for them; a factory
// answers null for what it does not offer, and without one the frame says
// that the element cannot be opened and opens nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

class QWidget;
class TLmxProject;
class TLmxProjectFamily;
class TLmxStandardForm;
namespace nvx::dataset {
class TNvxTable;
}
namespace nvx::forms {
class TLmxDataWindow;
}

// The editor of a module's or job's text, offered by its window (the window
// derives from it): inserting a procedure and showing a position use it.
class ILmxElementSourceEditor {
public:
  virtual ~ILmxElementSourceEditor() = default;
  virtual QString SourceText() const = 0;
  // Replaces the text; the editor counts it as changed.
  virtual void SetSourceText(const QString& Text) = 0;
  // 1-based line and column.
  virtual void SetCursorPosition(int Line, int Column) = 0;
  virtual void FocusEditor() = 0;
};

// What a form editor calls back into the frame for.
struct TLmxFormEditorCallbacks {
  // The editor saved its form.
  std::function<void()> Save;
  // Test the form: save first, then open it as a data window.
  std::function<void()> Test;
  // Inserts a procedure into the form's module; the name used comes back.
  std::function<void(std::string& ProcedureName)> InsertProcedure;
  // A closed table over the family's table for a component of the editor.
  std::function<std::unique_ptr<nvx::dataset::TNvxTable>()> TableForFamily;
};

// What the data model window calls back into the frame for (table names
// are the tables' names or file names).
struct TLmxDataModelCallbacks {
  std::function<void(const std::string& Table)> FullTextIndex;
  std::function<void(const std::string& Table, bool ReadOnly)> TableDesigner;
  std::function<void(const std::string& Table)> RenameTable;
  // The data model's links text became the project's.
  std::function<void(const std::string& LinksText)> LinksChanged;
  std::function<void(const std::string& Table)> SelectTable;
};

// What the frame hands to an editor's factory. Names and paths are code page
// 1252; nothing here is owned by the request.
struct TLmxElementRequest {
  std::string CompleteName; // family "." element; the data model: empty
  std::string FileName;     // the element's file; the table's file for kind 3
  std::string FamilyName;
  QString Caption;
  TLmxProject* Project = nullptr;
  const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>* Tables = nullptr;
  // The family's table component (modules, jobs, table windows).
  nvx::dataset::TNvxTable* FamilyTable = nullptr;
  // The form editor: makes the form's data window inside the editor's edit
  // area, in the designing state; null when it cannot be made (the frame has
  // said why).
  std::function<nvx::forms::TLmxDataWindow*(QWidget& EditArea)> CreateDataWindow;
  TLmxFormEditorCallbacks FormEditor;
  TLmxDataModelCallbacks DataModel;
  // A module or job editor's request to show a position of a module
  // (file, 1-based line and column) in its editor.
  std::function<void(const std::string& FileName, int Line, int Column)> ShowSourcePosition;
};

enum class TLmxEditorKind { DataModel, FormEditor, ModuleEditor, JobEditor, ReportEditor };

class ILmxElementEditors {
public:
  virtual ~ILmxElementEditors() = default;
  // The editor window of that kind, or null when the factory has none. The
  // frame sets the window's identity and registers it.
  virtual std::unique_ptr<TLmxStandardForm> CreateEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request) = 0;
  // The table window: a data window in a table layout over Table (closed;
  // the window takes it before it builds its controls), its tables not yet
  // open; null when the factory has none.
  virtual std::unique_ptr<nvx::forms::TLmxDataWindow>
  CreateTableWindow(const TLmxElementRequest& Request, std::unique_ptr<nvx::dataset::TNvxTable> Table) = 0;
  // The table designer on the family's table (Create: a new table; ReadOnly:
  // to look only). True when it was closed with OK.
  virtual bool RunTableDesigner(TLmxProjectFamily& Family, bool Create, bool ReadOnly) = 0;
  virtual bool HasTableDesigner() const = 0;
  // The full-text index wizard on the family's table; true when it changed
  // something.
  virtual bool RunFullTextIndexWizard(TLmxProjectFamily& /*Family*/) { return false; }
};
