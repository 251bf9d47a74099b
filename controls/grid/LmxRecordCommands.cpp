// The record commands of programs as members of a language class.
#include "controls/grid/LmxRecordCommands.h"

#include "controls/core/LmxLanguage.h"

namespace controls {

namespace {

// One command as plain C strings, so that the whole table can be constexpr; RecordCommandDecls
// turns each row into a declaration.
struct TRecordCommandRow {
  const char* Name;
  // The German name. It repeats Name where there is no separate one (GetStars, IsStar) and is
  // empty for CurrentRecNo and Attach.
  const char* Alias;
  // The parameter list in the language's own notation: semicolons part the groups, commas the
  // names that share a type. "Selection: String; Action, Prompt: Integer" is three parameters.
  const char* Parameters;
  // How many arguments a call must give. BySelection lists three and needs one; RemoveAllStars
  // lists one and needs none.
  uint16_t Required;
  const char* Result;
  const char* Description;
};

// In identifier order (1201 + position).
constexpr TRecordCommandRow kRecordCommandRows[] = {
    {"RowNum", "AnzahlZeilen", "", 0, "Integer", "Liefert die Anzahl der angezeigten Datensätze im Datenfenster"},
    {"GetStars", "GetStars", "var Stars: Integer[]", 1, "Integer",
     "Speichert die Satznummer der mit einer Oberflächenmarkierung (Sternchen) versehenen Datensätze im übergebenen "
     "Feld"},
    {"PutStars", "PutStars", "Stars: Integer[]", 1, "Integer",
     "Markiert im aktuellen Datenfenster die Datensätze deren Nummern im übergebenen Feld enthalten sind"},
    {"ShowRec", "DatensatzAnzeigen", "RecNo: Integer", 1, "Integer",
     "Zeigt im aktiven Datenfenster den Datensatz mit der übergebenen Satznummer an"},
    {"RemoveAllStars", "AlleMarkierungenEntfernen", "Validation: Integer", 0, "",
     "Alle sichtbaren Markierungen im aktiven Datenfenster werden entfernt"},
    {"DeleteStars", "MarkierteDatensätzeLöschen", "Validation, Transaction: Integer", 0, "",
     "Löscht alle markierten Datensätze des aktuellen Datenfensters"},
    {"SetSortOrder", "Sortierung", "IndexName: String; Mode: Integer", 1, "Integer",
     "Setzt die Reihenfolge der Datensätze im aktuellen Datenfenster"},
    {"TopOfTable", "AnfangDerTabelle", "", 0, "",
     "Im aktuellen Datenfenster wird der erste Datensatz bezüglich der gerade eingestellten Sortierung angezeigt"},
    {"PrevRecord", "VorherigerDatensatz", "", 0, "",
     "Zeigt im aktuellen Datenfenster den vorherigen Datensatz bezüglich der gerade eingestellten Sortierung"},
    {"NextRecord", "NächsterDatensatz", "", 0, "",
     "Zeigt im aktuellen Datenfenster den nächsten Datensatz bezüglich der gerade gesetzten Sortierung an"},
    {"BottomOfTable", "EndeDerTabelle", "", 0, "",
     "Im aktuellen Datenfenster wird der letzte Datensatz bezüglich der gerade eingestellten Sortierung angezeigt"},
    {"PrevStar", "VorherigeMarkierung", "", 0, "",
     "Zeigt im aktuellen Datenfenster den vorherigen markierten Datensatz an"},
    {"NextStar", "NächsteMarkierung", "", 0, "",
     "Zeigt im aktuellen Datenfenster den nächsten markierten Datensatz an."},
    {"PutStar", "MarkierungSetzen", "", 0, "",
     "Die sichtbare Markierung des aktuellen Datensatzes im aktiven Datenfenster wird gesetzt"},
    {"RemoveStar", "MarkierungEntfernen", "", 0, "",
     "Die sichtbare Markierung des aktuellen Datensatzes im aktiven Datenfenster wird entfernt"},
    {"IsStar", "IsStar", "", 0, "Integer",
     "Prüft, ob der aktuelle Datensatz im aktiven Datensatz sichtbar markiert ist"},
    {"StarNum", "StarNum", "", 0, "Integer",
     "Liefert die Anzahl der sichtbaren Markierungen im aktuellen Datenfenster"},
    {"CurrentRecNo", "", "", 0, "Integer", "Liefert die Datensatznummer des gerade angezeigten Datensatzes"},
    {"Attach", "", "", 0, "",
     "Setzt die Einstellungen des aktiven Datenfensters auf die Werte der zugehörigen Tabelle"},
    {"DeleteRecord", "DatensatzLöschen", "Validation: Integer", 0, "",
     "Löscht den aktuellen Datensatz im aktuellen Datenfenster"},
    {"BySelection", "MitBedingung", "Selection: String; Action, Prompt: Integer", 1, "Integer",
     "Sucht im aktuellen Datenfenster nach Datensätzen, die die Bedingung erfüllen"},
};

} // namespace

// The list is built on the first call and kept until the program ends, so callers may hold the
// reference. It is shared and const: a class that needs more members copies it, as
// DataGridMemberDecls does.
const std::vector<TLmxMemberDecl>& RecordCommandDecls() {
  static const std::vector<TLmxMemberDecl> decls = [] {
    std::vector<TLmxMemberDecl> list;
    // A command's identifier comes from its row's position alone: RowNum is 1201, and BySelection,
    // the 21st row, is 1221. A row put in the middle would renumber all rows after it, so a new
    // command belongs at the end, together with a higher kLmxLastRecordCommandMember.
    uint16_t number = kLmxFirstRecordCommandMember;
    for (const TRecordCommandRow& row : kRecordCommandRows) {
      TLmxMemberDecl decl{number++, row.Name, row.Result};
      decl.Parameters = row.Parameters;
      decl.RequiredArgCount = row.Required;
      // The commands are declared as methods; ViewPage of the page control, by contrast, leaves
      // this field at its default.
      decl.Property = false;
      decl.Alias = row.Alias;
      decl.Description = row.Description;
      list.push_back(std::move(decl));
    }
    return list;
  }();
  return decls;
}

// Returns a fresh list with the common members first. The commands are copied behind them with
// their numbers unchanged, so the shared table stays as it is for its other users.
std::vector<TLmxMemberDecl> DataGridMemberDecls() {
  std::vector<TLmxMemberDecl> members = CommonControlMembers();
  const std::vector<TLmxMemberDecl>& commands = RecordCommandDecls();
  members.insert(members.end(), commands.begin(), commands.end());
  return members;
}

void DeclareDataGridClass(ILmxScriptHost& Scripting) {
  // The earlier declaration has to go before the name is registered again. The list passed next is
  // the complete one, common members included, not an addition to what the class had.
  Scripting.UnregisterEasyClass("DataGrid");
  Scripting.RegisterEasyClass("DataGrid", "Control", DataGridMemberDecls());
}

} // namespace controls
