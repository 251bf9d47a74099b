#pragma once
// A new project: the dialog that chooses where its tables live, and the
// project file made for that choice.

#include <string>

#include <QDialog>

class QLineEdit;
class QRadioButton;

enum class TLmxDatabaseChoice { Directory, SingleFile, Existing };

class TLmxDataBaseTypeDialog : public QDialog {
public:
  explicit TLmxDataBaseTypeDialog(QWidget* Parent = nullptr);

  TLmxDatabaseChoice Choice() const;
  // The database location of a project file (code page 1252) by the choice:
  // the project's folder, the project file with ".nvxd", or the edit's text.
  std::string DatabaseLocation(const std::string& ProjectFile) const;

  QRadioButton* DirectoryButton = nullptr;
  QRadioButton* SingleFileButton = nullptr;
  QRadioButton* ExistingButton = nullptr;
  QLineEdit* LocationEdit = nullptr;
};

// Writes a new project file (its name gets ".nvx") over the database at
// Location, created when it is a single-file database that does not exist
// yet; WithTables adds a family per table of that database. False after a
// message when it cannot be written.
bool LmxCreateProjectFile(QWidget* Parent, const std::string& FileName, const std::string& Location, bool WithTables);
