#pragma once
// The report properties dialog "Bericht-Eigenschaften": the selection (a
// condition on the primary table) and the sort order, chosen from a list of
// entries (caption and detail): the existing order (""), the marked records
// ("Markierung") and the primary table's indexes.

#include <optional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace designers {

struct TLmxSortEntry {
  QString Caption;
  QString Detail;
};

class TLmxReportPropertiesDialog : public QDialog {
public:
  explicit TLmxReportPropertiesDialog(QWidget* Parent = nullptr);

  void SetSelection(const QString& Text);
  QString Selection() const;
  void SetSortEntries(const std::vector<TLmxSortEntry>& Entries);
  // Selects every entry whose caption equals Caption (any case) in turn: the last one stays.
  void SelectSortOrder(const QString& Caption);
  // The selected entry's caption, or nothing when none is selected.
  std::optional<QString> SortOrder() const;
  int Execute();

  QLineEdit* SelectionEdit = nullptr;
  QTreeWidget* SortList = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
};

// The fixed sort entries before the indexes.
std::vector<TLmxSortEntry> LmxStandardSortEntries();

} // namespace designers
