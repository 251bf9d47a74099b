/*
 * Works out, by comparison alone, what a restructure would change and phrases each difference as a
 * German text row. NvxListTableChanges walks the old columns by position, finds each one's
 * counterpart through its column number and lets NvxColumnDifferences compare the pair. Rows for
 * new columns and then for the table's settings follow, so the order of the list is fixed. Neither
 * function keeps state between calls.
 */
#include "designers/tables/NvxTableChanges.h"

#include "api/dataset/NvxFieldDefs.h"
#include "designers/tables/NvxTableProperties.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxFieldDef;

namespace {

bool HasSize(TNvxDataType Type) { return Type == TNvxDataType::dtString || Type == TNvxDataType::dtWideString; }

bool HasPrecision(TNvxDataType Type) { return Type == TNvxDataType::dtFloat; }

// The comparison is done on QString, so letters outside ASCII are folded as well.
bool SameTextIgnoringCase(const std::string& A, const std::string& B) {
  return platform::ui::AnsiToQString(A).compare(platform::ui::AnsiToQString(B), Qt::CaseInsensitive) == 0;
}

// A null result means that a changed specification gives no row for this type.
const char* SpecificationChange(TNvxDataType Type) {
  switch (Type) {
  case TNvxDataType::dtEnum: return "%1 Auswahloptionen geändert.";
  case TNvxDataType::dtAutoInc: return "%1 Anzeigeinformation der AutoNummer-Spalte geändert.";
  case TNvxDataType::dtLink:
  case TNvxDataType::dtRelation: return "%1 Verknüpfung geändert.";
  default: return nullptr;
  }
}

} // namespace

// Each text carries the old name, even for a renamed column, so that the user recognises the
// column. One column can give several rows: string 20 to wide string 30 gives "Datentyp geändert"
// and "vergrößert".
std::vector<QString> NvxColumnDifferences(const TNvxFieldDef& Old, const TNvxFieldDef& New) {
  std::vector<QString> rows;
  const QString name = platform::ui::AnsiToQString(Old.Name());
  const auto add = [&rows, &name](const char* Text) { rows.push_back(QString::fromUtf8(Text).arg(name)); };
  const TNvxDataType oldType = Old.DataTypeNvx(), newType = New.DataTypeNvx();
  // Case counts here, unlike in the specification and the formula: "kunde" to "Kunde" is a rename.
  if (Old.Name() != New.Name()) add("%1 umbenannt.");
  if (oldType != newType) add("%1 Datentyp geändert.");
  if (HasSize(oldType) && HasSize(newType)) {
    if (New.Size() < Old.Size()) add("%1 verkleinert.");
    if (New.Size() > Old.Size()) add("%1 vergrößert.");
  }
  // Specification and flags are compared only within one type; across types the row for the data
  // type stands for them.
  if (oldType == newType) {
    const char* specification = SpecificationChange(oldType);
    if (specification != nullptr && !SameTextIgnoringCase(Old.Specification(), New.Specification()))
      add(specification);
    if (Old.Required() != New.Required() || (oldType == TNvxDataType::dtAutoInc && Old.IsSpecial() != New.IsSpecial()))
      add(oldType == TNvxDataType::dtAutoInc ? "%1 Eindeutigkeit-Eigenschaft der AutoNummer-Spalte geändert."
                                             : "%1 Eigenschaft Null-Unterscheidung geändert.");
  }
  if (!SameTextIgnoringCase(Old.CalcExpression(), New.CalcExpression())) add("%1 Berechnungsformel geändert.");
  if (HasPrecision(oldType) && HasPrecision(newType) && Old.Precision() != New.Precision())
    add("%1 Nachkommastellen geändert.");
  return rows;
}

std::vector<TNvxChangeRow> NvxListTableChanges(nvx::dataset::TNvxFieldDefs& Old, nvx::dataset::TNvxFieldDefs& New,
                                               const TNvxTableState& Table, const TNvxTableProperties& Properties) {
  std::vector<TNvxChangeRow> rows;
  // n is the old position, counted from 1, and the column number a definition in New carries if it
  // came from there. If the old columns are A, B, C and nothing in New has number 2, the row is "B
  // gelöscht." with position 2.
  for (int32_t n = 1; n <= Old.GetCount(); ++n) {
    const TNvxFieldDef& old = Old.GetItem(n - 1);
    const TNvxFieldDef* now = nullptr;
    for (int32_t i = 0; i < New.GetCount() && now == nullptr; ++i)
      if (New.GetItem(i).ColumnNo() == n) now = &New.GetItem(i);
    const QString column = QString::number(n);
    if (now == nullptr) {
      rows.push_back({column, u"%1 gelöscht."_qs.arg(platform::ui::AnsiToQString(old.Name()))});
      continue;
    }
    for (QString& text : NvxColumnDifferences(old, *now)) rows.push_back({column, std::move(text)});
  }
  // Column number 0 marks a definition without an old position, that is, a new column.
  for (int32_t i = 0; i < New.GetCount(); ++i)
    if (New.GetItem(i).ColumnNo() == 0)
      rows.push_back({QString(), u"%1 neu."_qs.arg(platform::ui::AnsiToQString(New.GetItem(i).Name()))});
  if (Table.Level != Properties.TableLevel()) rows.push_back({QString(), u"Version der Tabelle geändert."_qs});
  if (Table.Method != Properties.SecurityLevel() || Table.Key != Properties.Key())
    rows.push_back({QString(), u"Passwort oder Schlüssel geändert."_qs});
  if (Table.LangDriver != Properties.LangDriver()) rows.push_back({QString(), u"Sprachtreiber geändert."_qs});
  // The list is thus never empty, and the user still has something to confirm.
  if (rows.empty()) {
    rows.push_back({QString(), u"Keine Änderungen"_qs});
    rows.push_back({QString(), u"Die Tabelle wird ohne Änderung reorganisiert."_qs});
  }
  return rows;
}

} // namespace designers
