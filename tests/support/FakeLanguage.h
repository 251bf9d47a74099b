#pragma once
// A stand-in for the language core, for tests of the engine before the real
// compiler and evaluator exist. It understands two things and no more:
//
// - field lists: "Name, Vorname" (CompileInSession gives the engine's field
//   list code: 185, slot, 16-bit column, items separated by 44); as index
//   descriptions (CompileIndexKey, CompileShortIndexKey) each field may carry a
//   leading "-" (descending) or "+" and a trailing ":n" key length, and
//   "(name)" or "(@name)" is an expression key of one column's value;
// - conditions: "column op literal" joined by "and" / "or" ("und" / "oder"),
//   "and" binding closer; op one of = <> < <= > >=; literals integers, reals
//   with ".", and texts in single or double quotes (a doubled quote stands for
//   one). Texts compare by the built-in collation without regard to case.
//
// Columns are those of the default slot, looked up through FakeTables. An
// unknown column is an ordinary compile error (engine error 50). Anything else
// it does not understand (expressions, functions, link paths, assignment
// lists, other index expressions, value kinds other than numbers and texts) fails
// the running test and returns an error, so that no test passes on a guess.
//
// Compiled conditions are the fake's own code (marked, in postfix order); the
// engine must treat condition code as opaque, so this shows where it does not.
//
// While installed it is also the native kind (0) of table calculations and
// conditions: a calculation is one column of its relation, a condition the
// conditions above; both compile through the session's coder and run through
// its evaluator, so a test sets the services' coder and evaluator first.
// FakeSqlKinds registers the same classes as the SQL kind (1).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace nvxtest {

// What the fake language reads of the tables.
class FakeTables {
public:
  virtual ~FakeTables() = default;
  // The 1-based number of the column Name of the relation in Slot; 0 when none.
  virtual int16_t ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) = 0;
  // The engine column type code and the size in bytes of a column.
  virtual int16_t ColumnType(TNvxRltnIdx Slot, int16_t Column) = 0;
  virtual int16_t ColumnSize(TNvxRltnIdx Slot, int16_t Column) = 0;
  // The longest key of the relation's indexes.
  virtual int32_t MaxKeyLength(TNvxRltnIdx /*Slot*/) { return 32767; }
  // A column's value in Record (a record of the relation), or in the
  // relation's current record when Record is null. False when there is no
  // current record.
  virtual bool ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) = 0;
};

// Tables held in memory: columns with a name, type and size, and rows of values.
class FakeTableSet : public FakeTables {
public:
  struct ColumnDef {
    std::string Name;
    int16_t Type = 1; // string
    int16_t Size = 21;
  };

  void AddTable(TNvxRltnIdx Slot, std::vector<ColumnDef> Columns);
  // Appends a row; its values in column order. Returns its 0-based number.
  size_t AddRow(TNvxRltnIdx Slot, std::vector<TNvxVariant> Values);
  // The row that counts as the current record; -1 for none.
  void SetCurrentRow(TNvxRltnIdx Slot, int64_t Row);
  // A record handle for EvaluateForRecord: stands for the row.
  const uint8_t* RecordOf(TNvxRltnIdx Slot, size_t Row) const;

  int16_t ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) override;
  int16_t ColumnType(TNvxRltnIdx Slot, int16_t Column) override;
  int16_t ColumnSize(TNvxRltnIdx Slot, int16_t Column) override;
  bool ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) override;

private:
  struct Table {
    TNvxRltnIdx Slot = 0;
    std::vector<ColumnDef> Columns;
    std::vector<std::vector<TNvxVariant>> Rows;
    int64_t CurrentRow = -1;
  };
  Table& TableOf(TNvxRltnIdx Slot);
  const Table& TableOf(TNvxRltnIdx Slot) const;

  std::vector<Table> tables_;
};

// Tables read from relations: the relation installed for a slot answers for
// it (columns by name, types, sizes) and values are read from the record
// buffer given, or without one from the relation's own record buffer.
class FakeRelationTables : public FakeTables {
public:
  void Install(TNvxRltnIdx Slot, TNvxRelation& Relation) { relations_[Slot] = &Relation; }

  int16_t ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) override;
  int16_t ColumnType(TNvxRltnIdx Slot, int16_t Column) override;
  int16_t ColumnSize(TNvxRltnIdx Slot, int16_t Column) override;
  // The key limit of the relation's level.
  int32_t MaxKeyLength(TNvxRltnIdx Slot) override;
  bool ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) override;

private:
  TNvxRelation& RelationOf(TNvxRltnIdx Slot);

  std::map<TNvxRltnIdx, TNvxRelation*> relations_;
};

// Registers the fake as the language core while it lives (and unregisters it
// after). Errors are recorded in the services that ServicesOf gives for a
// session handle, when it gives any.
class FakeLanguage {
public:
  using ServicesLookup = std::function<TNvxServices*(int16_t SessionHandle)>;

  explicit FakeLanguage(FakeTables& Tables, ServicesLookup ServicesOf = {});
  ~FakeLanguage();
  FakeLanguage(const FakeLanguage&) = delete;
  FakeLanguage& operator=(const FakeLanguage&) = delete;

  // The class id the fake gives the class "Exception".
  static constexpr uint16_t kExceptionClassId = 1000;

  // The tables of the installed fake; std::logic_error when none is installed.
  static FakeTables& InstalledTables();
};

// Registers the fake's calculations and conditions as the SQL kind while it
// lives (IsSql answers true); the fake language must be installed.
class FakeSqlKinds {
public:
  FakeSqlKinds();
  ~FakeSqlKinds();
  FakeSqlKinds(const FakeSqlKinds&) = delete;
  FakeSqlKinds& operator=(const FakeSqlKinds&) = delete;
};

// Registers the fake's kinds (called by FakeLanguage and FakeSqlKinds).
void RegisterFakeKinds(uint8_t Kind);
void UnregisterFakeKinds(uint8_t Kind) noexcept;

} // namespace nvxtest
