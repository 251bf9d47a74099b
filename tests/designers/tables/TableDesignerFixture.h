#pragma once
// A real database in a temporary folder for the table designer's tests:
// tables made through the data-set table, filled, and read back by fresh
// components (what is on disk, not what the designer's component holds);
// the designer driven as a person would (buttons, keys, leaving inputs).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/support/TempDir.h"

namespace designers::tabletest {

// One column as a test describes it and reads it back.
struct TTestColumn {
  std::string Name;
  nvx::dataset::TNvxDataType Type;
  int32_t Size = 0;
  bool operator==(const TTestColumn&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TTestColumn& Column) {
  return Out << Column.Name << ':' << static_cast<int>(Column.Type) << ':' << Column.Size;
}

// The size as the designer and the engine keep it: strings only.
inline int32_t ComparableSize(const nvx::dataset::TNvxFieldDef& Def) {
  const nvx::dataset::TNvxDataType type = Def.DataTypeNvx();
  return type == nvx::dataset::TNvxDataType::dtString || type == nvx::dataset::TNvxDataType::dtWideString ? Def.Size()
                                                                                                            : 0;
}

inline std::vector<TTestColumn> ColumnsOf(nvx::dataset::TNvxFieldDefs& Defs) {
  std::vector<TTestColumn> columns;
  for (int32_t i = 0; i < Defs.GetCount(); ++i) {
    const nvx::dataset::TNvxFieldDef& def = Defs.GetItem(i);
    columns.push_back({def.Name(), def.DataTypeNvx(), ComparableSize(def)});
  }
  return columns;
}

// Leaving an input: what makes an editor store its value.
inline void LeaveInput(QWidget* Input) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(Input, &out);
}

// Types Text into an emptied edit and leaves it.
inline void TypeIntoAndLeave(QLineEdit* Edit, const QString& Text) {
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
  LeaveInput(Edit);
}

inline void ClickButton(QAbstractButton* Button) { QTest::mouseClick(Button, Qt::LeftButton); }

class TableDesignerTest : public testing::Test {
protected:
  TableDesignerTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~TableDesignerTest() override {
    tables_.clear();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    location_ = dir.File("db");
    privateDir_ = dir.File("private");
    std::filesystem::create_directories(location_);
    std::filesystem::create_directories(privateDir_);
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(location_);
    database_->SetPrivateDir(privateDir_);
  }

  // A table component of the database; the fixture owns it.
  nvx::dataset::TNvxTable& NewTable(const std::string& Name, const std::u16string& Key = {}) {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(Name);
    table->TableKey = Key;
    tables_.push_back(std::move(table));
    return *tables_.back();
  }

  // Makes table Name with Columns (level 3 unless said), then Records records
  // whose first string column holds "Wert n".
  nvx::dataset::TNvxTable& MakeTable(const std::string& Name, const std::vector<TTestColumn>& Columns, int32_t Records,
                                     int16_t Level = 3, TNvxEncryptionMethod Method = temDefault,
                                     const std::u16string& Key = {}) {
    nvx::dataset::TNvxTable& table = NewTable(Name, Key);
    for (const TTestColumn& column : Columns) table.FieldDefsNvx().Add(column.Name, column.Type, false, column.Size);
    table.SetTableLevel(Level);
    table.EncryptionByte = Method;
    table.CreateTable();
    if (Records > 0) {
      std::string textColumn;
      for (const TTestColumn& column : Columns)
        if (column.Type == nvx::dataset::TNvxDataType::dtString && textColumn.empty()) textColumn = column.Name;
      table.Open();
      for (int32_t i = 1; i <= Records; ++i) {
        table.Append();
        table.FieldByName(textColumn).SetAsString("Wert " + std::to_string(i));
        table.Post();
      }
      table.Close();
    }
    table.FieldDefsNvx().Clear();
    table.FieldDefs().Clear();
    return table;
  }

  // A fresh component's view of the stored table.
  struct TStored {
    std::vector<TTestColumn> Columns;
    int16_t Level = 0;
    uint8_t Method = 0;
    int32_t Records = 0;
  };
  TStored Stored(const std::string& Name, const std::u16string& Key = {}) {
    nvx::dataset::TNvxTable& reader = NewTable(Name, Key);
    reader.Open();
    TStored stored{ColumnsOf(reader.FieldDefsNvx()), reader.TableLevel(), reader.EncryptionByte, reader.RecordCount()};
    reader.Close();
    return stored;
  }

  // The values of a column in record order, read by a fresh component.
  std::vector<std::string> Values(const std::string& Name, const std::string& Column,
                                  const std::u16string& Key = {}) {
    nvx::dataset::TNvxTable& reader = NewTable(Name, Key);
    reader.Open();
    std::vector<std::string> values;
    for (reader.First(); !reader.Eof(); reader.Next()) values.push_back(reader.FieldByName(Column).GetAsString());
    reader.Close();
    return values;
  }

  bool Exists(const std::string& Name) { return NewTable(Name).GetExists(); }

  nvxtest::TempDir dir;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::string location_;
  std::string privateDir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::vector<std::unique_ptr<nvx::dataset::TNvxTable>> tables_;
};

} // namespace designers::tabletest
