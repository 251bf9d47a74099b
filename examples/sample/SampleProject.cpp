/*
 * Builds a complete sample project in a folder and reports failure as a text instead of an
 * exception. An existing sample is refused or removed first; then the database, the forms, the
 * job, the module and the report are written, and finally the project file that refers to them.
 * One list of elements serves for detecting, removing and registering the files, so its names must
 * agree with those the writing steps use. The helpers signal errors by throwing, and the public
 * function catches them.
 */
#include "examples/sample/SampleProject.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "examples/sample/SampleReport.h"
#include "examples/sample/SampleTables.h"
#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "shell/project/LmxProject.h"

namespace nvxsample {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseFolder = "Daten";

// Lines in code page 1252, each ended by CR LF, as the templates are written.
void WriteLines(const fs::path& File, const std::vector<std::string>& Lines) {
  // Binary mode keeps the stream from translating the line ends, which the loop writes itself.
  std::ofstream out(File, std::ios::binary | std::ios::trunc);
  for (const std::string& line : Lines) out << line << "\r\n";
  // A failed open or write leaves the stream in an error state, so this one test after the flush
  // covers them all.
  if (!out.flush()) throw std::runtime_error("Die Datei " + File.string() + " kann nicht geschrieben werden.");
}

// The names defined by the .FONT lines are used again by .SETFONT and must be spelled with the
// same bytes.
const std::vector<std::string> kJobLines = {
    ".REPORT", "..Datenbankjob f\xFCr Tabelle Kunden", ".FONT \xDC" "s1=Arial,24,b", ".FONT Std=Arial,12,n",
    ".PO 10, MT 5, MR 10, MB 10", ".PROLOG", ".SETFONT \xDC" "s1", "Kundenliste", "", ".DATEN", ".SETFONT Std",
    "$Kunden.Name, $Kunden.Vorname in $Kunden.Ort", ".EPILOG", "Ende der Liste"};

// A hex escape swallows all hex digits that follow it, so the literal is split after \xFC in front
// of "fung"; otherwise the f would become part of the escape.
const std::vector<std::string> kModuleLines = {
    "..Modul f\xFCr Tabelle Kunden", ".SV 1", "..Strenge Typ-Pr\xFC" "fung bei Zuweisung an Variable",
    "vardef Geoeffnet: Integer", "procedure OnOpenProject", "Geoeffnet := Geoeffnet + 1", "endproc",
    "procedure Begruessung(Name: String): String", "return 'Gr\xFC\xDF" " Gott, ' + Name", "endproc"};

// The files the sample consists of, relative to its folder.
struct TSampleFile {
  // WriteProject looks the family up by this name and uses the result directly, so it must match a
  // family the project has once its tables are added.
  const char* Family;
  const char* Element;
  const char* File;
  TLmxElementKind Kind;
};
// A file added here is only registered, found and removed; a step in MakeSampleProject has to
// write it as well.
const std::vector<TSampleFile> kElements = {
    {"Kunden", "Kundenformular", "Kunden-Formular.frm", TLmxElementKind::Form},
    {"Kunden", "Kundenliste", "Kunden-Datenbankjob.job", TLmxElementKind::Job},
    {"Kunden", "Kundenmodul", "Kunden-Modul.mod", TLmxElementKind::Module},
    {"Kunden", "Kundenbericht", kReportFileName, TLmxElementKind::Report},
    {"Rechnungen", "Rechnungsformular", "Rechnungen-Formular.frm", TLmxElementKind::Form},
};

// One leftover piece is enough to count as a sample. With the error code passed in, a path that
// can't be examined counts as absent instead of throwing.
bool HoldsSample(const fs::path& Folder) {
  std::error_code error;
  if (fs::exists(Folder / kProjectFileName, error) || fs::exists(Folder / kDatabaseFolder, error)) return true;
  for (const TSampleFile& file : kElements)
    if (fs::exists(Folder / file.File, error)) return true;
  return false;
}

// Deletes the database folder with all its contents but otherwise just the sample's own files.
// Removing a file that is already gone is no error.
void RemoveSample(const fs::path& Folder) {
  fs::remove_all(Folder / kDatabaseFolder);
  fs::remove(Folder / kProjectFileName);
  for (const TSampleFile& file : kElements) fs::remove(Folder / file.File);
}

void WriteForms(const fs::path& Folder) {
  for (const TSampleTable& table : SampleTables()) {
    nvx::forms::TLmxMask form;
    form.BuildStandardForm(&table.Columns);
    if (form.FormatCount() == 0) form.CreateDefaultFormats();
    // Kunden gives "Kunden-Formular.frm", the name under which the element list expects the form.
    nvx::forms::SaveFormFile(form, (Folder / (std::string(table.Name) + "-Formular.frm")).string());
  }
}

// The caller owns the new element. Kinds without a case of their own become modules.
std::unique_ptr<TLmxProjectElement> NewElement(TLmxElementKind Kind, TLmxProjectFamily* Family) {
  switch (Kind) {
  case TLmxElementKind::Form: return std::make_unique<TLmxProjectForm>(Family);
  case TLmxElementKind::Job: return std::make_unique<TLmxProjectJob>(Family);
  case TLmxElementKind::Report: return std::make_unique<TLmxProjectReport>(Family);
  default: return std::make_unique<TLmxProjectModule>(Family);
  }
}

void WriteProject(const fs::path& Folder) {
  const std::string folder = NvxUtf8ToAnsi(fs::absolute(Folder).lexically_normal().string());
  // Leaves exactly one slash at the join: "/tmp/x" becomes "/tmp/x/", while "/tmp/x/" stays as it
  // is.
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  TLmxProject project;
  project.FileName = base + kProjectFileName;
  project.Name = "Beispielprojekt";
  project.Copyright = "Halvern";
  project.Authors = "Norvex Studio";
  project.Description = "Kunden und ihre Rechnungen";
  project.TableLinks = kSampleLink;
  project.SetDatabaseLocation(base + kDatabaseFolder);
  // Tables go in before the elements, whose families are looked up in the next loop.
  for (const TSampleTable& table : SampleTables())
    project.AddTable(base + kDatabaseFolder + "/" + table.Name + ".dat");
  for (const TSampleFile& file : kElements) {
    TLmxProjectFamily* family = project.FindFamily(file.Family);
    auto element = NewElement(file.Kind, family);
    element->Name = file.Element;
    element->FileName = base + file.File;
    // The family takes over ownership, so name and file are set beforehand.
    family->AddElement(std::move(element));
  }
  project.SaveToFile();
}

} // namespace

bool MakeSampleProject(const std::string& Folder, bool Replace, std::string& Message) {
  try {
    const fs::path folder(Folder);
    fs::create_directories(folder);
    if (HoldsSample(folder)) {
      if (!Replace) {
        Message = "Im Ordner " + Folder + " liegt bereits ein Beispielprojekt (--replace ersetzt es).";
        return false;
      }
      RemoveSample(folder);
    }
    fs::create_directories(folder / kDatabaseFolder);
    MakeSampleDatabase((folder / kDatabaseFolder).string());
    WriteForms(folder);
    WriteLines(folder / "Kunden-Datenbankjob.job", kJobLines);
    WriteLines(folder / "Kunden-Modul.mod", kModuleLines);
    WriteCustomerReport((folder / kReportFileName).string());
    // Comes last, so the project file is only written once everything it refers to exists.
    WriteProject(folder);
    return true;
  } catch (const std::exception& error) {
    // Nothing is rolled back: once the database folder exists, the next call finds a sample and
    // needs Replace.
    Message = error.what();
    return false;
  }
}

} // namespace nvxsample
