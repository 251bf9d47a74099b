/*
 * Turns parsed table and index definitions back into SQL text and gives the commands that run them
 * a few derived values, such as check definitions and column details. The small helpers above the
 * classes each return a fragment that carries its own leading or trailing space, or nothing at
 * all, so callers can join them without testing. CREATE TABLE and ALTER TABLE share the option and
 * constraint rendering but start from different defaults. Each constructor sets the same defaults
 * that its GetSqlText later compares against, and the two must stay in step.
 */
#include "sql/statement/NvxSqlDefinitionCommands.h"

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlNames.h"

namespace {

// The one action code that ActionText writes out; any other code gives no text.
constexpr uint8_t kCascade = 3;
// CREATE TABLE starts from the first value and ALTER TABLE from the second. An option still at its
// starting value is left out of the text.
constexpr uint8_t kEncryptionDefault = 0;
constexpr uint8_t kEncryptionNone = 1;

std::u16string NameText(std::string_view Name) { return NvxSqlNameText(NvxAnsiToWide(Name)); }

std::u16string NameList(const std::vector<std::string>& Names) {
  std::u16string text;
  // The separator depends on whether text has been written yet, so {a, b} gives "a, b" and an
  // empty list gives an empty string.
  for (const std::string& name : Names) text += (text.empty() ? u"" : u", ") + NameText(name);
  return text;
}

// The SQL name of an encryption method (one that NvxEncryptionMethodByName reads back).
std::u16string EncryptionName(uint8_t Method) {
  switch (Method) {
    case 0: return u"Default";
    case 1: return u"None";
    case 2: return u"Protection";
    case 3: return u"Classic";
    case 5: return u"Blowfish";
    case 6: return u"AES";
    // A code without a name above, such as 4, is written as its decimal number.
    default: return NvxAnsiToWide(std::to_string(Method));
  }
}

// " LEVEL n ENCRYPTION x PASSWORD 'p' LANGUAGE 'l'", each only when it is not the default.
std::u16string OptionsText(const TNvxSqlTableOptions& Options, int16_t DefaultLevel, uint8_t DefaultEncryption) {
  std::u16string text;
  // Each option brings its own leading space, so the result can directly follow the table name.
  // With a default level of 4, level 3 gives " LEVEL 3" and level 4 gives nothing.
  if (Options.Level != DefaultLevel) text += u" LEVEL " + NvxAnsiToWide(std::to_string(Options.Level));
  if (Options.Encryption != DefaultEncryption) text += u" ENCRYPTION " + EncryptionName(Options.Encryption);
  if (!Options.Password.empty()) text += u" PASSWORD " + NvxSqlTextLiteral(Options.Password);
  if (!Options.Language.empty()) text += u" LANGUAGE " + NvxSqlTextLiteral(NvxAnsiToWide(Options.Language));
  return text;
}

std::u16string ConstraintName(const std::string& Name) {
  // The trailing space lets the constraint's keyword follow directly; an unnamed constraint adds
  // nothing.
  return Name.empty() ? std::u16string() : u"CONSTRAINT " + NameText(Name) + u" ";
}

std::u16string ActionText(std::u16string_view Event, uint8_t Action) {
  return Action == kCascade ? u" ON " + std::u16string(Event) + u" CASCADE" : std::u16string();
}

} // namespace

// ---------------------------------------------------------------------------
// Constraints

std::unique_ptr<TNvxCheckDef> TNvxSqlTableConstraints::CheckDef(int32_t Index, TNvxServices& Services,
                                                                 int16_t Level) const {
  const TNvxSqlCheckConstraint& check = *Checks[static_cast<size_t>(Index)];
  const bool native = Level >= 1 && Level <= 4;
  // The condition is rendered to text and then built again from that text. Text and kind must
  // therefore come from the same choice: level 4 takes the native form for both, level 5 the SQL
  // form for both.
  const std::u16string text = native ? check.Condition()->ToNativeText() : check.Condition()->ToSqlText();
  std::unique_ptr<TNvxCondition> condition =
      TNvxCondition::CreateOfKind(native ? kNvxNativeKind : kNvxSqlKind, Services, text);
  // A null condition means that the text could not be turned into one of the chosen kind. The
  // error carries the text that was tried.
  if (!condition) NvxRaiseSqlError(NvxErr::FeatureNotSupported, text);
  return std::make_unique<TNvxCheckDef>(check.Name, std::move(condition));
}

std::vector<std::u16string> TNvxSqlTableConstraints::GetSqlTexts() const {
  std::vector<std::u16string> texts;
  for (const TNvxCandidateKeyDef* key : Keys)
    texts.push_back(ConstraintName(key->Name()) + (key->IsPrimary() ? u"PRIMARY KEY (" : u"UNIQUE (") +
                    NameList(key->Fields()) + u")");
  for (const TNvxForeignKeyDef* key : ForeignKeys) {
    std::u16string text = ConstraintName(key->Name()) + u"FOREIGN KEY (" + NameList(key->ChildFields()) +
                          u") REFERENCES " + NameText(key->ParentTableName());
    // A foreign key may name just the parent table; the parenthesised list is then dropped rather
    // than written empty.
    if (!key->ParentFields().empty()) text += u" (" + NameList(key->ParentFields()) + u")";
    // A key on a that refers to p (b) and cascades deletes only ends in REFERENCES p (b) ON DELETE
    // CASCADE, as the update part is empty.
    texts.push_back(text + ActionText(u"DELETE", key->DeleteAction()) + ActionText(u"UPDATE", key->UpdateAction()));
  }
  for (const auto& check : Checks)
    texts.push_back(ConstraintName(check->Name) + u"CHECK (" + check->Condition()->ToSqlText() + u")");
  return texts;
}

// ---------------------------------------------------------------------------
// CREATE TABLE

TNvxSqlCreateTableCommand::TNvxSqlCreateTableCommand(TNvxLocalSession* Session) : TNvxSqlCommand(Session) {
  // These must equal the defaults passed to OptionsText in GetSqlText, or an untouched option
  // would appear in the text.
  Options.Level = kDefaultLevel;
  Options.Encryption = kEncryptionDefault;
}

void TNvxSqlCreateTableCommand::FillColumnInfo(int32_t Column, TNvxColumnInfoRec& Info) const {
  // Column 1 is ColumnDefinitions[0], so the number must lie between 1 and ColumnCount().
  ColumnDefinitions[static_cast<size_t>(Column - 1)]->FillColumnInfo(Info);
}

std::u16string TNvxSqlCreateTableCommand::GetSqlText() const {
  std::u16string text = u"CREATE TABLE " + NameText(TableName()) +
                        OptionsText(Options, kDefaultLevel, kEncryptionDefault) + u" (";
  // Columns and constraints are collected in one string so that they share the comma rule. A table
  // with constraints but no columns thus gets no leading comma.
  std::u16string items;
  for (const auto& column : ColumnDefinitions) items += (items.empty() ? u"" : u", ") + column->GetSqlText();
  for (const std::u16string& constraint : Constraints.GetSqlTexts())
    items += (items.empty() ? u"" : u", ") + constraint;
  return text + items + u")";
}

// ---------------------------------------------------------------------------
// ALTER TABLE

TNvxSqlAlterTableCommand::TNvxSqlAlterTableCommand(TNvxLocalSession* Session) : TNvxSqlCommand(Session) {
  // Level 0 means that the statement gave no LEVEL. CheckDef depends on this to fall back to the
  // table's own level.
  Options.Level = 0;
  Options.Encryption = kEncryptionNone;
}

void TNvxSqlAlterTableCommand::AddAction(std::string OldName, std::unique_ptr<TNvxSqlColumnDefinition> Definition) {
  // Both vectors are indexed together and must grow together, so a drop still pushes an entry, a
  // null definition.
  OldNames.push_back(std::move(OldName));
  NewDefinitions.push_back(std::move(Definition));
}

std::string TNvxSqlAlterTableCommand::NewName(int32_t Index) const {
  const auto& definition = NewDefinitions[static_cast<size_t>(Index)];
  // A drop has no definition and answers with an empty name.
  return definition ? definition->Name : std::string();
}

uint8_t TNvxSqlAlterTableCommand::NewType(int32_t Index) const {
  const auto& definition = NewDefinitions[static_cast<size_t>(Index)];
  // Type 0 is the answer for a drop as well as for a rename; NewName tells them apart, being empty
  // for the drop.
  return definition ? definition->SqlType : 0;
}

std::unique_ptr<TNvxCheckDef> TNvxSqlAlterTableCommand::CheckDef(int32_t Index, TNvxServices& Services,
                                                                 int16_t TableLevel) const {
  // With no LEVEL written and a table at level 3, the check is built for level 3. A written LEVEL
  // 5 is used instead, whatever the table has.
  return Constraints.CheckDef(Index, Services, Options.Level != 0 ? Options.Level : TableLevel);
}

std::u16string TNvxSqlAlterTableCommand::GetSqlText() const {
  std::vector<std::u16string> actions;
  for (size_t i = 0; i < OldNames.size(); ++i) {
    const TNvxSqlColumnDefinition* definition = NewDefinitions[i].get();
    // The order of these tests matters. An empty old name means ADD and its definition is used at
    // once, so it must exist. The null test for DROP has to come before SqlType is read, and type
    // 0 marks a rename. What remains is MODIFY, which prints only the definition, whose name is
    // the column's name.
    if (OldNames[i].empty()) actions.push_back(u"ADD " + definition->GetSqlText());
    else if (definition == nullptr) actions.push_back(u"DROP " + NameText(OldNames[i]));
    else if (definition->SqlType == 0) actions.push_back(u"RENAME " + NameText(OldNames[i]) + u" TO " + NameText(definition->Name));
    else actions.push_back(u"MODIFY " + definition->GetSqlText());
  }
  // Constraint changes follow the column changes, with added constraints before dropped ones.
  for (const std::u16string& constraint : Constraints.GetSqlTexts()) actions.push_back(u"ADD " + constraint);
  for (const std::string& dropped : DroppedConstraints) actions.push_back(u"DROP CONSTRAINT " + NameText(dropped));
  std::u16string text = u"ALTER TABLE " + NameText(TableName()) + OptionsText(Options, 0, kEncryptionNone);
  // The first action follows the table name or options after a space, the others after a comma:
  // ALTER TABLE t DROP a, RENAME b TO c.
  for (size_t i = 0; i < actions.size(); ++i) text += (i > 0 ? u", " : u" ") + actions[i];
  return text;
}

// ---------------------------------------------------------------------------
// Indexes and DROP

std::string TNvxSqlCreateIndexCommand::GetIndexText() const {
  std::string text;
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    const TNvxSqlSortSpecification& field = Fields.Item(i);
    // Ascending a and descending b give {a},-{b}.
    text += (i > 0 ? "," : "") + std::string(field.Ascending ? "" : "-") + "{" + field.Name + "}";
  }
  return text;
}

std::u16string TNvxSqlCreateIndexCommand::GetSqlText() const {
  return std::u16string(Unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + NameText(IndexName) + u" ON " +
         NameText(TableName()) + u" (" + Fields.GetSqlText() + u")";
}

std::u16string TNvxSqlCreateFulltextIndexCommand::GetSqlText() const {
  std::u16string columns;
  for (const std::string& column : Columns) columns += (columns.empty() ? u"" : u", ") + NvxAnsiToWide(column);
  // CREATE and UPDATE are independent flags; when both are set the text ends in CREATE UPDATE.
  return u"CREATE FULLTEXTINDEX " + NameText(IndexName) + u" ON " + NameText(TableName()) + u" (" + columns +
         u") DICTIONARY " + NvxAnsiToWide(DictionaryName) + (CreateDictionary ? u" CREATE" : u"") +
         (UpdateDictionary ? u" UPDATE" : u"");
}

std::u16string TNvxSqlUpdateIndexCommand::GetSqlText() const {
  return std::u16string(Fulltext ? u"UPDATE FULLTEXTINDEX " : u"UPDATE INDEX ") + NameText(TableName()) + u"." +
         (IndexName == "*" ? u"*" : NameText(IndexName));
}

std::u16string TNvxSqlDropCommand::GetSqlText() const {
  // The index name alone decides between the two forms; the table name is needed in both.
  if (IsIndexDrop()) return u"DROP INDEX " + NameText(TableName()) + u"." + NameText(IndexName);
  return u"DROP TABLE " + NameText(TableName());
}
