// The member records of ":LmxGlobal": the 42 global procedures in id order,
// then the data window's commands as members 43..101.
#include <array>
#include <span>

#include <QString>

#include "forms/window/LmxDataWndCommands.h"
#include "foundation/NvxCodePage.h"
#include "shell/frame/LmxGlobalCalls.h"

namespace shell::frame {

namespace {

// One row of the table below. A row has no id of its own: its position gives the id, so a row put
// in or taken out in the middle renumbers all rows behind it.
struct TGlobalDecl {
  const char* Name;
  // Goes into the record's GermanName. It may be empty, as for "Message", or repeat Name, as for
  // "EndProg".
  const char* Alias;
  // The parameter list as display text. Names that share a type are separated by commas and groups
  // by semicolons, so it can't be used to count parameters by its semicolons alone.
  const char* Parameters;
  // The number of arguments a call must pass at least, counted by names and not by groups.
  // "Execute" lists three parameters but requires 1, while "RGB" lists three in one group and
  // requires 3.
  uint16_t Count;
  // Empty when the procedure returns nothing. This text is copied into the record without
  // conversion, unlike the others, so it has to stay plain ASCII.
  const char* Result;
  const char* Description;
};

// Texts in UTF-8 here, code page 1252 in the records.
constexpr std::array<TGlobalDecl, kGlobalProcedureCount> kGlobalDecls{{
    {"Message", "", "Text, Caption: String; Type: Integer)", 1, "Integer",
     "Zeigt eine Mitteilungsbox an"},
    {"Execute", "Execute", "Dateiname: String; Warten: Integer; Modus: Integer", 1, "Integer",
     "Startet ein Programm"},
    {"CopyStrToClipboard", "TextInZwischenablage", "Text: String", 1, "",
     "Kopiert eine Zeichenkette in die Zwischenablage"},
    {"Input", "", "Prompt, Caption: String; Options: Integer; var Text: String", 1, "Integer",
     "Zeigt ein Dialogfenster mit einem Eingabefeld an"},
    {"OpenForm", "FormularÖffnen", "Form: String", 1, "Integer",
     "Öffnet ein Datenfenster für das angegebenen Formular"},
    {"FindDataWnd", "DatenfensterSuchen", "Form, Maskelement: String", 1, "DataWnd",
     "Sucht ein geöffnetes Datenfenster für ein Formular oder Maskenelement"},
    {"CloseWndXXXXXXXX", "SchließenXXXXXXXX", "", 0, "",
     ""},
    {"RGB", "", "Rot, Grün, Blau: Integer", 3, "Integer",
     ""},
    {"ActivateForm", "DatensätzeBearbeiten", "Form: String", 1, "Integer",
     "Aktiviert ein Datenfenster für das angegebenen Formular"},
    {"PlayMedia", "MediumSpielen", "Filename: String", 1, "Integer",
     "Öffnet eine Multimedia-Datei und beginnt mit dem Abspielen"},
    {"Run", "Drucken", "Elementname: String; Mode: Integer", 1, "",
     "Das Projektelement wird gedruckt"},
    {"ExecDialog", "StarteDialog", "Form: String; RecordNo: Integer", 1, "Integer",
     "Öffnet ein Formular modal als Dialog"},
    {"ShowWait", "WartenStart", "Message: String", 1, "",
     "Zeigt einen Warte-Dialog mit einer Meldung an"},
    {"HideWait", "WartenStop", "", 0, "",
     "Nimmt einen Warte-Dialog vom Bildschirm"},
    {"SetupPrinter", "DruckerEinrichten", "", 0, "",
     "Das Dialogfenster zum Einrichten des Druckers wird angezeigt"},
    {"Beep", "Piep", "", 0, "",
     "Gibt einen Piepston aus"},
    {"ChoosePicture", "BildAuswählen", "Title: String; FileType: Integer; var FileName: String", 1, "Integer",
     "Zeigt ein Dialogfenster für die Auswahl einer Bilddatei an"},
    {"ChooseFile", "DateiAuswählen", "Title, FileFilter: String; var FileName: String", 1, "Integer",
     "Zeigt ein Dialogfenster für die Dateiauswahl an"},
    {"ChooseFolder", "OrdnerAuswählen", "Title: String; var FolderName: String", 1, "Integer",
     "Zeigt ein Dialogfenster für die Auswahl eines Ordners an"},
    {"AddStrToClipboard", "AddStrToClipboard", "Zeichenkette: String", 1, "",
     "Eine Zeichenkette an den aktuellen Inhalt der Zwischenablage anhängen"},
    {"DdeInitiate", "DdeÖffnen", "Application, Topic: String", 2, "Integer",
     "Initialisiert die Kommunikation mit einer anderen Anwendung über Dynamischen Datenaustausch"},
    {"DdeTerminate", "DdeSchließen", "Channel: Integer", 1, "",
     "Schließen eines DDE-Kanals"},
    {"DdeExecute", "DdeAusführen", "Channel: Integer; Command: String", 2, "Integer",
     "Eine Anweisung an eine andere Anwendung schicken"},
    {"DdePoke", "DdeSchreiben", "Channel: Integer; Element, Data: String", 3, "Integer",
     "Daten an ein Element einer anderen Anwendung schicken"},
    {"DdeRequest", "DdeAbfragen", "Channel: Integer; Element: String", 2, "String",
     "Element von verbundener Anwendung anfordern und als Zeichenkette zurückgeben"},
    {"Dial", "Wählen", "Number, Name: String", 1, "",
     "Veranlasst die auf dem Rechner installierte Wähl-Anwendung die übergebene Nummer zu wählen"},
    {"MasterPassword", "Master-Paßwort", "", 0, "",
     "Das Dialogfenster für das Master-Passwort wird angezeigt"},
    {"SetOutputFile", "SetzeAusgabeDatei", "FileName: String; FileFormat: Integer", 2, "",
     "Festlegen einer Zieldatei für nachfolgende Druckausgabe"},
    {"SetPrinter", "SetzeDrucker", "PrinterName: String; Format, Paper, Width, Length: Integer", 1, "",
     "Stellt den verwendeten Drucker ein"},
    {"Projekt", "Project", "", 0, "Project",
     "Verweis auf das aktuell geöffnete Projekt"},
    {"SetKey", "SetzeTaste", "Zeichenkette: String", 1, "",
     "Schickt eine Zeichenkette als Folge von Tastendrücken an die Anwendung"},
    {"GetFileName", "", "Objekt: Object", 1, "String",
     "Gibt den Dateinamen eines Objektes als String zurück"},
    {"GetCompleteObjectName", "", "Objekt: Object", 1, "String",
     "Gibt einen Objektnamen als String zurück"},
    {"Trace", "", "Zeile: String", 1, "",
     "Gibt einen beliebigen Text zu Debugging-Zwecken aus"},
    {"OpenReport", "", "BerichtName: String", 1, "Object",
     "Bereitet einen Bericht zum anschließenden Drucken mit PrintReport vor"},
    {"PrintDocument", "", "Mode: Integer", 0, "",
     "Druckt einen mit OpenReport erstellten Bericht aus"},
    {"BaseDir", "BasisVerzeichnis", "", 0, "String",
     "Liefert das Verzeichnis in dem sich die aktuelle Projektdatei befindet"},
    {"GetCurrentPrinter", "GibAktuellenDrucker", "", 0, "String",
     "Ermittelt den aktuell eingestellten Druckernamen"},
    {"StopMedia", "MediumStop", "", 0, "",
     "Beendet das Abspielen der aktiven Mediadatei"},
    {"EndProg", "EndProg", "", 0, "",
     "Beenden der Anwendung"},
    {"PauseMedia", "MediumPause", "", 0, "",
     "Hält das Abspielen der aktiven Media-Datei an"},
    {"ImportODBC", "", "Tabelle: Integer; Datenquelle, Benutzername, Passwort, SqlAbfrage: string", 5, "Integer",
     "Datensätze aus einer ODBC-Datenquelle in eine Norvex Tabelle importieren"},
}};

// Goes through UTF-16, since the literals are UTF-8 and the records hold one byte per character.
// "FormularÖffnen" takes 15 bytes here and 14 in the record, because the Ö shrinks from two bytes
// to one.
std::string GlobalTableAnsi(const char* Text) { return NvxWideToAnsi(QString::fromUtf8(Text).toStdU16String()); }

} // namespace

// Builds the record for one member id, counted from 1. Ids up to 42 come from the table above,
// higher ones from the data window's commands, which count from 1 again: id 43 asks for command 1
// and id 101 for command 59.
THostMemberRecord GlobalCallDeclaration(int32_t Index) {
  THostMemberRecord record;
  // An id outside the range gives a default record instead of an error, so a caller has to check
  // the id itself if it must tell the two apart.
  if (Index < 1 || Index > kGlobalMemberCount) return record;
  if (Index > kGlobalProcedureCount) {
    record = nvx::forms::DataWindowDeclaration(Index - kGlobalProcedureCount);
  } else {
    // Ids start at 1 and the array at 0: id 1 is "Message" at index 0, id 42 is "ImportODBC" at
    // index 41.
    const TGlobalDecl& decl = kGlobalDecls[static_cast<size_t>(Index - 1)];
    record.Name = GlobalTableAnsi(decl.Name);
    record.GermanName = GlobalTableAnsi(decl.Alias);
    record.Parameters = GlobalTableAnsi(decl.Parameters);
    record.RequiredArgCount = decl.Count;
    record.ResultType = decl.Result;
    record.Description = GlobalTableAnsi(decl.Description);
  }
  // Set for both branches. A data window command gets its number within the global members here,
  // so its first command is stored as 43 and not as 1.
  record.Number = static_cast<uint16_t>(Index);
  // Also clears flags that the data window's declaration may have brought along.
  record.Flags = 0;
  return record;
}

// Returns the records in id order without gaps, so the record with id n stands at index n - 1.
std::vector<THostMemberRecord> GlobalCallDeclarations() {
  std::vector<THostMemberRecord> records;
  records.reserve(kGlobalMemberCount);
  for (int32_t i = 1; i <= kGlobalMemberCount; ++i) records.push_back(GlobalCallDeclaration(i));
  return records;
}

// Builds the whole list anew on each call and writes it in the host's record format; nothing is
// cached.
std::vector<uint8_t> GlobalCallRecordBytes() { return WriteHostMemberRecords(GlobalCallDeclarations()); }

} // namespace shell::frame
