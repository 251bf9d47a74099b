#pragma once
// The statements that define tables and indexes: CREATE TABLE, ALTER TABLE,
// CREATE [UNIQUE] INDEX, CREATE FULLTEXTINDEX, UPDATE [FULLTEXT]INDEX and
// DROP. They carry what the parser read for the commands that run them; each
// renders SQL text that the parser reads back as the same statement.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxCommon.h"
#include "sql/statement/NvxSqlColumnDefinition.h"
#include "sql/statement/NvxSqlCommand.h"
#include "sql/statement/NvxSqlSortSpecification.h"
#include "storage/NvxRelationCalculations.h"

// Options of CREATE TABLE and ALTER TABLE.
struct TNvxSqlTableOptions {
  int16_t Level = 0;
  uint8_t Encryption = 0; // a TNvxEncryptionMethod value
  std::string Language;
  std::u16string Password;
};

// The keys, foreign keys and checks of CREATE TABLE and ALTER TABLE.
class TNvxSqlTableConstraints {
public:
  TNvxNamedDefList<TNvxCandidateKeyDef> Keys;
  TNvxNamedDefList<TNvxForeignKeyDef> ForeignKeys;
  std::vector<std::unique_ptr<TNvxSqlCheckConstraint>> Checks;

  int32_t CheckCount() const noexcept { return static_cast<int32_t>(Checks.size()); }
  // The engine's check of Checks[Index]: a native condition for levels 1 to
  // 4, an SQL condition for the others.
  std::unique_ptr<TNvxCheckDef> CheckDef(int32_t Index, TNvxServices& Services, int16_t Level) const;
  // Each constraint's text ("CONSTRAINT n PRIMARY KEY (a, b)"), in the order
  // keys, foreign keys, checks.
  std::vector<std::u16string> GetSqlTexts() const;
};

class TNvxSqlCreateTableCommand final : public TNvxSqlCommand {
public:
  static constexpr int16_t kDefaultLevel = 4;
  explicit TNvxSqlCreateTableCommand(TNvxLocalSession* Session);

  TNvxSqlTableOptions Options;
  int32_t Capacity = 1'000'000;
  std::vector<std::unique_ptr<TNvxSqlColumnDefinition>> ColumnDefinitions;
  TNvxSqlTableConstraints Constraints;

  int32_t ColumnCount() const noexcept { return static_cast<int32_t>(ColumnDefinitions.size()); }
  // Column is 1-based.
  void FillColumnInfo(int32_t Column, TNvxColumnInfoRec& Info) const;
  std::unique_ptr<TNvxCheckDef> CheckDef(int32_t Index, TNvxServices& Services) const {
    return Constraints.CheckDef(Index, Services, Options.Level);
  }
  std::u16string GetSqlText() const override;
};

class TNvxSqlAlterTableCommand final : public TNvxSqlCommand {
public:
  explicit TNvxSqlAlterTableCommand(TNvxLocalSession* Session);

  TNvxSqlTableOptions Options;
  // One entry per column action: add (empty name, definition), drop (name,
  // none), modify (name, definition of that name), rename (old name, a
  // definition with the new name and type 0).
  std::vector<std::string> OldNames;
  std::vector<std::unique_ptr<TNvxSqlColumnDefinition>> NewDefinitions;
  std::vector<std::string> DroppedConstraints;
  TNvxSqlTableConstraints Constraints;

  void AddAction(std::string OldName, std::unique_ptr<TNvxSqlColumnDefinition> Definition);
  int32_t OldNameCount() const noexcept { return static_cast<int32_t>(OldNames.size()); }
  std::string NewName(int32_t Index) const;
  uint8_t NewType(int32_t Index) const;
  // The check's kind follows TableLevel, the level of the table altered
  // (a LEVEL written in the statement wins).
  std::unique_ptr<TNvxCheckDef> CheckDef(int32_t Index, TNvxServices& Services, int16_t TableLevel) const;
  std::u16string GetSqlText() const override;
};

class TNvxSqlCreateIndexCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  std::string IndexName;
  bool Unique = false;
  TNvxSqlSortSpecificationList Fields;

  // The fields joined by ",", each "{name}" with "-" before a descending one.
  std::string GetIndexText() const;
  std::u16string GetSqlText() const override;
};

class TNvxSqlCreateFulltextIndexCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  std::string IndexName;
  std::vector<std::string> Columns;
  std::string DictionaryName;
  bool CreateDictionary = false;
  bool UpdateDictionary = false;

  std::u16string GetSqlText() const override;
};

class TNvxSqlUpdateIndexCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  // "*" for all indexes of the table.
  std::string IndexName;
  bool Fulltext = false;

  std::u16string GetSqlText() const override;
};

class TNvxSqlDropCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  // Empty for DROP TABLE.
  std::string IndexName;
  bool IsIndexDrop() const noexcept { return !IndexName.empty(); }

  std::u16string GetSqlText() const override;
};
