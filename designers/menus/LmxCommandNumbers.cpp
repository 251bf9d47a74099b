// The data window's command numbers.
#include "designers/menus/LmxCommandNumbers.h"

#include <algorithm>
#include <array>

namespace designers {

namespace {

// The rows must stay in ascending order of Number, because FindCommandNumber searches them by
// bisection; a row out of place could make it miss entries. Gaps between numbers do no harm. The
// array size has to follow the number of rows: with too many rows it does not compile, with too
// few the rest is filled with entries numbered 0 at the end, which breaks the order. In captions
// "&" marks the shortcut letter and "&&" stands for a literal ampersand, so "Suchen &&
// &Ersetzen..." reads "Suchen & Ersetzen..." with E as its letter.
constexpr std::array<TLmxCommandNumber, 67> kCommandNumbers = {{
    {10426, "ActEditDesignForm", ""},
    {10436, "ActRunMacro", "&Makro..."},
    {10441, "ActRunStopMacro", "Makro &abbrechen"},
    {10502, "ActFileImportDataSets", "Datensätze &importieren..."},
    {10503, "ActFileExportDataSets", "Datensätze &exportieren..."},
    {10504, "ActFileTableList", "<Tabellenliste>"},
    {10505, "ActRunMacroList", "<Makroliste>"},
    {10510, "ActEditAppendRecords", "&Neue Datensätze eingeben"},
    {10511, "ActEditEditRecords", "Datensätze &ändern"},
    {10512, "ActEditDeleteRecord", "Datensatz l&öschen"},
    {10513, "ActEditCloneRecord", "&Datensatz duplizieren"},
    {10514, "ActEditDeleteMarkedRecords", "&Markierte Datensätze löschen"},
    {10515, "ActEditCopyFieldData", "&Feldinhalte kopieren..."},
    {10516, "ActSearchSwitchMark", "Markierung &umschalten"},
    {10517, "ActSearchRemoveMarks", "&Alle Markierungen entfernen"},
    {10518, "ActSearchSortMarkedRecords", "Ma&rkierte Datensätze sortieren..."},
    {10520, "ActViewSortorder", "&Sortierung..."},
    {10522, "ActSearchByCondition", "Mit &Bedingung..."},
    {10523, "ActSearchFindNext", "&Weitersuchen"},
    {10524, "ActSearchFirst", "&Anfang der Tabelle"},
    {10525, "ActSearchPrevious", "&Vorheriger Datensatz"},
    {10526, "ActSearchNext", "&Nächster Datensatz"},
    {10527, "ActSearchLast", "&Ende der Tabelle"},
    {10528, "ActSearchRecordNo", "&Satznummer..."},
    {10529, "ActSearchNextMarker", "N&ächste Markierung"},
    {10530, "ActSearchPrevMarker", "V&orherige Markierung"},
    {10531, "ActSearchMarkDuplicates", "&Doppelte Einträge markieren"},
    {10532, "ActSearchReplace", "Suchen && &Ersetzen..."},
    {10533, "ActSearchByKeyword", "Nach &Stichwörtern..."},
    {10540, "ActViewMarkedOnly", "Nur &markierte Datensätze"},
    {10541, "ActViewForm", "&Formularansicht"},
    {10545, "ActViewFirstPage", "&Erste Seite"},
    {10546, "ActViewNextPage", "&Nächste Seite"},
    {10547, "ActViewPrevPage", "&Vorherige Seite"},
    {10549, "ActViewAllRecords", "&Alle Datensätze"},
    {10551, "ActViewStatistics", "S&tatistik..."},
    {10553, "ActViewNetMonitor", "&Netzmonitor..."},
    {10554, "ActRunDial", "&Wählen..."},
    {10555, "ActEditAddLinkedRecords", "K&opplung..."},
    {10556, "ActViewLinkedRecords", "&Verknüpfte Datensätze..."},
    {10557, "ActEditAppendLinkedRecords", "Neue &verknüpfte Datensätze eingeben..."},
    {10558, "ActPrintJobList", "<Jobliste>"},
    {10561, "ActSearchIndexList", "<Indexliste>"},
    {10570, "ActEditUndoRecord", "R&ückgängig: Datensatz"},
    {10581, "ActViewLastPage", "&Letzte Seite"},
    {10706, "ActEditGetCachedValue", "Letzten Wert eintragen"},
    {11999, "ActWindowClose", "&Schließen"},
    {12000, "ActViewTableStructure", "&Tabellenstruktur..."},
    {12001, "ActFileUserSettings", "Anwendereinstellungen"},
    {12002, "ActFileExit", "Beenden"},
    {12006, "ActViewLinks", "&Verknüpfungen..."},
    {12008, "ActFileSetupPrinter", "Drucker einrichten..."},
    {12009, "ActFileSettings", "Einstellungen..."},
    {12010, "ActHelpUsage", "Hilfe verwenden"},
    {12011, "ActHelpInfo", "Info..."},
    {12012, "ActHelpInfoLMX", "Info über Norvex Studio..."},
    {12013, "ActHelpContent", "Inhalt"},
    {12015, "ActPrintFonts", "Schriftart..."},
    {24321, "ActEditUndo", "&Rückgängig"},
    {24322, "ActEditCut", "Ausschneiden"},
    {24323, "ActEditCopy", "&Kopieren"},
    {24324, "ActEditPaste", "&Einfügen"},
    {24326, "ActEditDelete", "&Löschen"},
    {24361, "ActWindowCascade", "Ü&berlappend"},
    {24362, "ActWindowTileVertical", "Übereinander"},
    {24364, "ActWindowArrangeIcons", "Symbole anordnen"},
    {24365, "ActWindowCloseAll", "&Alle Schließen"},
}};

} // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and callers
// own nothing.
std::span<const TLmxCommandNumber> LmxCommandNumbers() noexcept { return kCommandNumbers; }

// Returns a copy of the row, whose texts still point to string literals and so remain valid. The
// special numbers 0, -1, -2 and -10 have no row and give nullopt.
std::optional<TLmxCommandNumber> FindCommandNumber(int Number) noexcept {
  // Finds the first row whose number is not below the wanted one, which need not be a match: 10519
  // lands on 10520.
  const auto* found = std::lower_bound(kCommandNumbers.begin(), kCommandNumbers.end(), Number,
                                       [](const TLmxCommandNumber& Entry, int Wanted) { return Entry.Number < Wanted; });
  // The end test comes first, since a number above 24365 yields end(), which must not be
  // dereferenced; the second test rejects a mere neighbour such as 10520 for 10519.
  if (found == kCommandNumbers.end() || found->Number != Number) return std::nullopt;
  return *found;
}

bool IsToggleCommand(int Number) noexcept {
  // The table has no toggle mark, so a new toggle command must be added here as well. Numbers are
  // compared without a lookup, and unknown ones give false, as does 10540, the view of marked
  // records only.
  return Number == 10510 || Number == 10511 || Number == 10516 || Number == 10541;
}

} // namespace designers
