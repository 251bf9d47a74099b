// INSERT, UPDATE and DELETE; CREATE TABLE and ALTER TABLE with their column
// definitions, data types and constraints; CREATE [UNIQUE] INDEX, CREATE
// FULLTEXTINDEX, UPDATE [FULLTEXT]INDEX and DROP.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxErrors.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/statement/NvxSqlDataCommands.h"

namespace {

using T = TNvxSqlToken;
namespace S = NvxSqlType;

// Action codes for the ON DELETE and ON UPDATE clauses of a foreign key. kNoAction is also what a
// key starts with when it has no such clause.
constexpr uint8_t kCascade = 3;
constexpr uint8_t kNoAction = 0;

bool IsNameToken(T Token) { return Token == T::Identifier || Token == T::Name; }

// A column reference written alone (the targets of INSERT and UPDATE).
bool IsPlainColumn(const TNvxExpression& Expression) {
  // Targets are read with ParseExpression, which accepts far more than a column, so this check
  // rejects the rest. A signed column such as "-a" is refused too.
  const TNvxFactor* factor = Expression.SingleFactor();
  return factor != nullptr && factor->IsColumn() && factor->Sign == TNvxSign::None;
}

} // namespace

// ---------------------------------------------------------------------------
// Rows

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseInsert() {
  // The rows come from a SELECT, directly or after VALUES, or from one bracketed list of values.
  // The column list is optional in each form.
  auto insert = std::make_unique<TNvxSqlInsertCommand>(Session);
  Expect(T::Into);
  insert->SetTableName(ParseTableName());
  TNvxSqlAssignments& assignments = insert->Assignments();
  const bool listed = Accept(T::LeftBracket);
  if (listed) {
    for (;;) {
      // A column is parsed before any closing bracket is looked for, so an empty pair of brackets
      // is an error.
      std::unique_ptr<TNvxExpression> column = ParseExpression();
      if (!IsPlainColumn(*column)) ErrorExpected(T::Name);
      assignments.AddColumn(std::move(column));
      if (Accept(T::RightBracket)) break;
      Expect(T::Comma);
    }
  }
  if (IsToken(T::Select)) {
    auto query = ParseQuery();
    // The link back to the command is a plain pointer and is set before the query is moved into
    // it. It stays valid when insert is returned, because only the unique_ptr moves, not the
    // object.
    query->SetParentCommand(insert.get());
    insert->SetQuery(std::move(query));
    return insert;
  }
  // Without a column list the statement could still have continued with a bracket, so that is the
  // token named in the error. With a list, the next line asks for VALUES.
  if (!listed && !IsToken(T::Values)) ErrorExpected(T::LeftBracket);
  Expect(T::Values);
  if (IsToken(T::Select)) {
    auto query = ParseQuery();
    query->SetParentCommand(insert.get());
    insert->SetQuery(std::move(query));
    return insert;
  }
  // VALUES needs its list: a statement without a source would fail only when run.
  Expect(T::LeftBracket);
  int32_t count = 0;
  do {
    // Tested before the value is parsed: with columns (a, b) and VALUES (1, 2, 3), count is 2 at
    // the third value and the error names that token. Without a column list the number of values
    // is not limited here.
    if (listed && count == assignments.ColumnCount()) Error(NvxErr::MoreValuesThanColumns, TokenName());
    assignments.AddValue(ParseExpression());
    ++count;
  } while (Accept(T::Comma));
  Expect(T::RightBracket);
  return insert;
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseUpdate() {
  auto update = std::make_unique<TNvxSqlUpdateCommand>(Session);
  update->SetTableName(ParseTableName());
  Expect(T::Set);
  do {
    // A comparison is not part of an expression, so for "a = 5" this reads only a and leaves the
    // equal sign for Expect. Each round adds one column and one value, which keeps the two lists
    // in step.
    std::unique_ptr<TNvxExpression> column = ParseExpression();
    if (!IsPlainColumn(*column)) ErrorExpected(T::Name);
    update->Assignments().AddColumn(std::move(column));
    Expect(T::Equal);
    update->Assignments().AddValue(ParseExpression());
  } while (Accept(T::Comma));
  // WHERE is optional; without it no condition is set on the command.
  if (Accept(T::Where)) update->SetCondition(ParseSearchCondition());
  return update;
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseDelete() {
  auto command = std::make_unique<TNvxSqlDeleteCommand>(Session);
  Expect(T::From);
  command->SetTableName(ParseTableName());
  if (Accept(T::Where)) command->SetCondition(ParseSearchCondition());
  return command;
}

// ---------------------------------------------------------------------------
// Tables

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseCreateTable() {
  auto create = std::make_unique<TNvxSqlCreateTableCommand>(Session);
  create->SetTableName(ParseTableName());
  // Table options stand between the table name and the column list, and must be read before the
  // bracket is expected.
  ParseTableOptions(create->Options);
  Expect(T::LeftBracket);
  for (;;) {
    // Testing for the bracket here as well as after an entry lets an empty list pass, and also a
    // comma just before the closing bracket.
    if (Accept(T::RightBracket)) break;
    // A name starts a column definition; otherwise the entry has to be a constraint, with or
    // without CONSTRAINT and a name in front.
    if (IsNameToken(Token)) {
      create->ColumnDefinitions.push_back(ParseColumnDefinition());
    } else {
      std::string name;
      const bool named = Accept(T::Constraint);
      if (named) {
        if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
        name = TokenName();
        NextToken();
      }
      // Checked here because ParseTableConstraint treats whatever is not CHECK, FOREIGN or PRIMARY
      // as UNIQUE. The token named in the error depends on whether a constraint name was already
      // read.
      if (!IsToken(T::Check) && !IsToken(T::Foreign) && !IsToken(T::Primary) && !IsToken(T::Unique))
        ErrorExpected(named ? T::Primary : T::Identifier);
      ParseTableConstraint(create->Constraints, name);
    }
    if (Accept(T::RightBracket)) break;
    Expect(T::Comma);
  }
  return create;
}

void TNvxSqlStatementParser::ParseTableOptions(TNvxSqlTableOptions& Options) {
  // Options may come in any order, and a repeated one replaces the earlier value. The first token
  // that starts no option ends the loop unread.
  for (;;) {
    if (Accept(T::Encryption)) {
      if (!IsToken(T::Identifier) && !IsToken(T::String)) ErrorExpected(T::String);
      const std::optional<TNvxEncryptionMethod> method = NvxEncryptionMethodByName(TokenName());
      if (!method) ErrorUnknownWord(TokenText);
      Options.Encryption = static_cast<uint8_t>(*method);
      NextToken();
    } else if (Accept(T::Language)) {
      CheckToken(T::String);
      Options.Language = TokenName();
      NextToken();
    } else if (Accept(T::Level)) {
      CheckToken(T::Number);
      // Limited to the largest int16_t before the cast, so 40000 is stored as 32767 and does not
      // turn negative.
      Options.Level = static_cast<int16_t>(std::min(TokenInteger(), 32767));
      NextToken();
    } else if (Accept(T::Password)) {
      CheckToken(T::String);
      Options.Password = TokenText;
      NextToken();
    } else {
      break;
    }
  }
  // Checked after the loop because PASSWORD may come before or after ENCRYPTION. Methods from 2
  // upwards need a password, and a password is refused with any lower method. ALTER TABLE reads
  // its options here too, so the same rule holds there.
  constexpr uint8_t kFirstKeyedMethod = 2;
  if (Options.Encryption >= kFirstKeyedMethod && Options.Password.empty()) ErrorExpected(T::Password);
  if (!Options.Password.empty() && Options.Encryption < kFirstKeyedMethod) ErrorExpected(T::Encryption);
}

std::unique_ptr<TNvxSqlColumnDefinition> TNvxSqlStatementParser::ParseColumnDefinition() {
  CheckName();
  const std::string name = TokenName();
  NextToken();
  // ParseDataType builds the definition without a name and also reads NOT NULL, so the name is
  // filled in afterwards and DEFAULT has to follow NOT NULL.
  std::unique_ptr<TNvxSqlColumnDefinition> definition = ParseDataType();
  definition->Name = name;
  if (Accept(T::Default)) definition->SetDefault(ParseExpression());
  return definition;
}

std::unique_ptr<TNvxSqlColumnDefinition> TNvxSqlStatementParser::ParseDataType() {
  CheckToken(T::Identifier);
  const uint8_t type = SqlTypeOfName(TokenName());
  // SqlTypeOfName gives 0 for a word that is no type; ParseAlterTable uses the same 0 to mark a
  // rename.
  if (type == 0) ErrorExpected(T::DataType);
  NextToken();
  auto definition = std::make_unique<TNvxSqlColumnDefinition>(std::string(), type);
  switch (type) {
    case S::Decimal:
      // The word PRECISION is optional and changes nothing; without a number in brackets the
      // precision stays 4.
      Accept(T::Precision);
      definition->Precision = 4;
      if (Accept(T::LeftBracket)) {
        if (IsToken(T::Number)) definition->Precision = TokenInteger();
        NextToken();
        Expect(T::RightBracket);
      }
      break;
    case S::Char:
    case S::VarChar:
    case S::WChar:
    case S::VarWChar:
      // Character types have no default size, so the bracketed length is required.
      Expect(T::LeftBracket);
      CheckToken(T::Number);
      definition->Size = TokenInteger();
      NextToken();
      Expect(T::RightBracket);
      break;
    case S::Time:
      definition->Precision = 3;
      Accept(T::Precision);
      if (Accept(T::LeftBracket)) {
        CheckToken(T::Number);
        const int32_t precision = TokenInteger();
        // A value outside 2 to 4 is ignored without an error: TIME(2) gives 2, TIME(7) keeps 3.
        if (precision >= 2 && precision <= 4) definition->Precision = precision;
        NextToken();
        Expect(T::RightBracket);
      }
      break;
    case S::AutoInc:
      // The brackets may hold a string, a number or both, in that order and with an optional
      // comma: ('x', 5) sets Specification to x and Precision to 5, while ('x') leaves Precision
      // at 1. Empty brackets are refused.
      definition->Precision = 1;
      if (Accept(T::LeftBracket)) {
        if (!IsToken(T::Number) && !IsToken(T::String)) ErrorExpected(T::String);
        if (IsToken(T::String)) {
          definition->Specification = TokenName();
          NextToken();
          Accept(T::Comma);
        }
        if (!IsToken(T::Number) && !IsToken(T::RightBracket)) ErrorExpected(T::Number);
        if (IsToken(T::Number)) {
          definition->Precision = TokenInteger();
          NextToken();
        }
        Expect(T::RightBracket);
      }
      break;
    case S::Link:
    case S::Relation:
      Expect(T::LeftBracket);
      if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
      // Specification takes the one name given in brackets, which is required for both types.
      definition->Specification = TokenName();
      NextToken();
      Expect(T::RightBracket);
      break;
    case S::Enum:
      Expect(T::LeftBracket);
      while (IsNameToken(Token)) {
        // The names are joined with commas whether or not commas stood between them, so (Red,
        // Green) and (Red Green) both give "Red,Green".
        if (!definition->Specification.empty()) definition->Specification += ",";
        definition->Specification += TokenName();
        NextToken();
        Accept(T::Comma);
      }
      Expect(T::RightBracket);
      break;
    default: break;
  }
  if (type == S::AutoInc) {
    // For this type Nullable records whether UNIQUE was written, and NOT NULL is not read. Code
    // that uses the flag has to look at the type first.
    definition->Nullable = Accept(T::Unique);
  } else if (Accept(T::Not)) {
    Expect(T::Null);
    definition->Nullable = false;
  }
  return definition;
}

std::vector<std::string> TNvxSqlStatementParser::ParseNameList() {
  std::vector<std::string> names;
  Expect(T::LeftBracket);
  // At least one name is required, since a name is checked before any comma or closing bracket.
  do {
    if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
    names.push_back(TokenName());
    NextToken();
  } while (Accept(T::Comma));
  Expect(T::RightBracket);
  return names;
}

// Reads one constraint and adds it to the check, foreign key or candidate key collection. Any
// CONSTRAINT prefix has been consumed by the caller, which passes an empty Name when there was
// none.
void TNvxSqlStatementParser::ParseTableConstraint(TNvxSqlTableConstraints& Constraints, const std::string& Name) {
  if (Accept(T::Check)) {
    auto check = std::make_unique<TNvxSqlCheckConstraint>(Name);
    Expect(T::LeftBracket);
    check->SetCondition(ParseSearchCondition());
    Expect(T::RightBracket);
    Constraints.Checks.push_back(std::move(check));
    return;
  }
  if (Accept(T::Foreign)) {
    Expect(T::Key);
    // The key starts with no action for both events and is filled in as its clauses are read.
    auto key = std::make_unique<TNvxForeignKeyDef>(Name, std::string_view(), std::string_view(), std::string_view(),
                                                   kNoAction, kNoAction);
    for (const std::string& column : ParseNameList()) key->AddChildField(column);
    Expect(T::References);
    if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
    key->SetParentTableName(TokenName());
    NextToken();
    // The column list after the parent table is optional; without it no parent field is added to
    // the key.
    if (IsToken(T::LeftBracket))
      for (const std::string& column : ParseNameList()) key->AddParentField(column);
    while (Accept(T::On)) {
      // Remembered before the token is consumed, because the action that follows has to go to the
      // matching setter. ON clauses may come in either order.
      const bool onDelete = IsToken(T::Delete);
      if (!onDelete && !IsToken(T::Update)) ErrorExpected(T::Delete);
      NextToken();
      // Cascade is assumed until NO ACTION is read: "ON DELETE CASCADE" sets 3, "ON UPDATE NO
      // ACTION" sets 0.
      uint8_t action = kCascade;
      if (!Accept(T::Cascade)) {
        if (!Accept(T::No)) ErrorExpected(T::Cascade);
        Expect(T::Action);
        action = kNoAction;
      }
      if (onDelete) key->SetDeleteAction(action);
      else key->SetUpdateAction(action);
    }
    Constraints.ForeignKeys.Add(std::move(key));
    return;
  }
  const bool primary = IsToken(T::Primary);
  if (primary) {
    NextToken();
    Expect(T::Key);
  } else {
    Expect(T::Unique);
  }
  // PRIMARY KEY and UNIQUE build the same kind of key and differ only in the primary flag.
  auto key = std::make_unique<TNvxCandidateKeyDef>(Name, primary, std::string_view());
  for (const std::string& column : ParseNameList()) key->AddField(column);
  Constraints.Keys.Add(std::move(key));
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseAlterTable() {
  auto alter = std::make_unique<TNvxSqlAlterTableCommand>(Session);
  if (Token == T::EndOfStatement) ErrorExpected(T::Name);
  const std::string table = TokenName();
  CheckTablePath(table);
  alter->SetTableName(table);
  NextToken();
  ParseTableOptions(alter->Options);
  // AddAction encodes the change in its two arguments. An empty name with a definition adds a
  // column, a name with nullptr drops it, a name with a full definition modifies it, and a name
  // with a definition of type 0 renames it to the name in that definition.
  for (;;) {
    if (Accept(T::Add)) {
      std::string name;
      if (Accept(T::Constraint)) {
        if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
        name = TokenName();
        NextToken();
      }
      Accept(T::Column);
      if (IsToken(T::Check) || IsToken(T::Foreign) || IsToken(T::Primary) || IsToken(T::Unique))
        ParseTableConstraint(alter->Constraints, name);
      else if (IsNameToken(Token))
        alter->AddAction(std::string(), ParseColumnDefinition());
      else
        ErrorExpected(T::Identifier);
    } else if (Accept(T::Drop)) {
      if (Accept(T::Constraint)) {
        if (!IsNameToken(Token)) ErrorExpected(T::Identifier);
        alter->DroppedConstraints.push_back(TokenName());
      } else {
        Accept(T::Column);
        CheckName();
        alter->AddAction(TokenName(), nullptr);
      }
      // Both branches above leave the dropped name as the current token, and it is consumed here.
      NextToken();
    } else if (Accept(T::Modify)) {
      Accept(T::Column);
      CheckName();
      const std::string name = TokenName();
      // The name is copied but not consumed, because ParseColumnDefinition starts by reading it
      // again.
      alter->AddAction(name, ParseColumnDefinition());
    } else if (Accept(T::Rename)) {
      Accept(T::Column);
      CheckName();
      const std::string old = TokenName();
      NextToken();
      Expect(T::To);
      CheckName();
      alter->AddAction(old, std::make_unique<TNvxSqlColumnDefinition>(TokenName(), 0));
      NextToken();
    } else {
      break;
    }
    // A comma has to separate the actions; without one the loop ends and the next token stays
    // unread.
    if (!Accept(T::Comma)) break;
  }
  return alter;
}

// ---------------------------------------------------------------------------
// Indexes and DROP

void TNvxSqlStatementParser::ParseIndexTarget(std::string& IndexName, TNvxSqlCommand& Command) {
  // Reads "name ON table (" for both kinds of index and stops just inside the bracket. The caller
  // must read the columns and the closing bracket.
  CheckName();
  IndexName = TokenName();
  NextToken();
  Expect(T::On);
  CheckName();
  Command.SetTableName(TokenName());
  CheckTablePath(Command.TableName());
  NextToken();
  Expect(T::LeftBracket);
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseCreateIndex(bool Unique) {
  auto create = std::make_unique<TNvxSqlCreateIndexCommand>(Session);
  create->Unique = Unique;
  ParseIndexTarget(create->IndexName, *create);
  // Commas between the fields are optional, because the loop goes on for as long as a name or a
  // string follows.
  while (IsNameToken(Token) || IsToken(T::String)) {
    create->Fields.Add(ParseSortSpecification());
    Accept(T::Comma);
  }
  Expect(T::RightBracket);
  return create;
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseCreateFulltextIndex() {
  auto create = std::make_unique<TNvxSqlCreateFulltextIndexCommand>(Session);
  ParseIndexTarget(create->IndexName, *create);
  // Unlike the fields of a plain index, these columns must be Identifier tokens, and a missing
  // comma ends the list.
  while (IsToken(T::Identifier)) {
    create->Columns.push_back(TokenName());
    NextToken();
    if (!Accept(T::Comma)) break;
  }
  Expect(T::RightBracket);
  Expect(T::Dictionary);
  CheckToken(T::Identifier);
  create->DictionaryName = TokenName();
  NextToken();
  // Both words are optional but must come in this order: after "UPDATE", a following "CREATE"
  // would stay unread.
  create->CreateDictionary = Accept(T::Create);
  create->UpdateDictionary = Accept(T::Update);
  return create;
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseUpdateIndex() {
  auto update = std::make_unique<TNvxSqlUpdateIndexCommand>(Session);
  // On entry the current token is still the index keyword. It is tested here and consumed by the
  // next line.
  update->Fulltext = IsToken(T::FulltextIndex);
  NextToken();
  update->SetTableName(ParseTableName());
  Expect(T::Dot);
  // "*" may take the place of an index name; its token is stored in IndexName in the same way.
  if (!IsToken(T::Asterisk)) CheckName();
  update->IndexName = TokenName();
  NextToken();
  return update;
}

std::unique_ptr<TNvxSqlCommand> TNvxSqlStatementParser::ParseDrop() {
  auto drop = std::make_unique<TNvxSqlDropCommand>(Session);
  // Both index keywords lead to the same command, which does not record which one was written.
  // DROP TABLE, further down, sets no IndexName.
  if (Accept(T::Index) || Accept(T::FulltextIndex)) {
    drop->SetTableName(ParseTableName());
    Expect(T::Dot);
    CheckName();
    drop->IndexName = TokenName();
    NextToken();
    return drop;
  }
  Expect(T::Table);
  drop->SetTableName(ParseTableName());
  return drop;
}
