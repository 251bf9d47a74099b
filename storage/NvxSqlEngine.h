#pragma once
// How the SQL engine joins the lower half of the engine.
//
// The sessions, tables and cursors below the SQL engine meet it in five places:
// - SQL calculations and conditions (kind 1): the SQL engine registers their
//   factories with TNvxCalculation::RegisterKind and
//   TNvxCondition::RegisterKind (storage/NvxRelationCalculations.h);
// - its result sets, which are relations (storage/NvxRelation.h): they answer
//   IsQueryResult with true and GetLevel with 5, lay their columns out one
//   after the other (NvxAssignColumnOffsets), give each column's source slot
//   and column (TNvxColumnDef::SourceSlot and SourceColumn), and keep in
//   OwnSlots the slots they read;
// - a cursor's SQL filter: a parser (INvxSqlParser) reads a search condition
//   (INvxSearchCondition), which is simplified, bound to an evaluation context
//   and handed back as a condition text of the native language;
// - a cursor's link filter: an execution plan (INvxQueryExecutionPlan) over the
//   table-link model visits the rows that hang from a master record;
// - the INSERT of a query's rows, which calls the cursor's AppendFrom and
//   relies on its result (TNvxAppendFrom below).
// The SQL names of encryption methods are foundation/NvxCrypt.h's
// NvxEncryptionMethodByName.
//
// Registration is explicit: the program calls NvxRegisterSqlEngine at
// start-up, tests register the engine they test with. Asking for a parser or
// a plan whose factory is not registered raises ENvxSqlEngineMissing.
// Register while no session exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxAdlModel;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxRelation;

// ---- the parser's exception

// A syntax error in SQL text: the engine error Code (a message number) with
// the argument Text, where it was found (Row and Column, 1-based; Position the
// column again, which receivers pass on as the error position) and the source
// line holding it. Its message reads "SQL syntax error at row <Row>, column
// <Column>: " and the engine message.
class ESqlParser : public platform::Exception {
public:
  ESqlParser(uint16_t Code, std::string Text, int32_t Row, int32_t Column, std::string LineText);

  int32_t Row() const noexcept { return row_; }
  int32_t Column() const noexcept { return column_; }
  uint16_t Code() const noexcept { return code_; }
  // The argument of the message (code page 1252).
  const std::string& Text() const noexcept { return text_; }
  const std::string& LineText() const noexcept { return lineText_; }
  int32_t Position() const noexcept { return column_; }

private:
  int32_t row_;
  int32_t column_;
  uint16_t code_;
  std::string text_;
  std::string lineText_;
};

// ---- what a cursor's filters use

// A parsed search condition.
class INvxSearchCondition {
public:
  virtual ~INvxSearchCondition() = default;
  // Simplifies the condition once after parsing.
  virtual void Simplify() = 0;
  // Binds every node for Context. Flags: 1, plus 2 for comparisons without
  // regard to case, plus 4 for prefix matching.
  virtual void WalkNodes(TNvxDbContext& Context, uint8_t Flags) = 0;
  // The condition in the native language: the terms' texts joined by " OR ".
  // Prints every text literal with NvxNativeTextLiteral and every table or
  // column name with NvxNativeName (below); a node it cannot print raises
  // ENvxEngine 187 (NvxRefuseNativeText).
  virtual std::u16string ToNativeText() const = 0;
};

// ---- printing conditions as native text
//
// The contract of every printer that turns a parsed condition into text of
// the native language (a cursor's SQL filter compiles that text): a value the
// user typed reaches the text only through these routines, so that no value
// can change the meaning of the condition around it. A literal prints as one
// text token whatever it holds (quotes, operators, brackets, line breaks);
// a name prints as one name token. A node without a faithful native form
// (a sub-query, a variable, a full-text test) is refused with
// NvxRefuseNativeText instead of being printed as something else.

// Text in single quotes, each quote inside doubled.
std::u16string NvxNativeTextLiteral(std::u16string_view Text);
// A table or column name in braces. A name that cannot be written so (empty,
// holding "}" or a control character) raises ENvxEngine 187.
std::u16string NvxNativeName(std::u16string_view Name);
// Raises ENvxEngine 187 ("not supported") naming what cannot be printed.
[[noreturn]] void NvxRefuseNativeText(std::u16string_view What);

// A parser of one SQL text; raises ESqlParser on a syntax error, ENvxEngine on
// other failures.
class INvxSqlParser {
public:
  virtual ~INvxSqlParser() = default;
  virtual void SetText(std::u16string_view Text) = 0;
  // "?" marks positional parameters (":" names variables otherwise).
  virtual void SetPositionalParams(bool On) = 0;
  // The locale's decimal separator is taken inside numbers.
  virtual void SetLocaleDecimals(bool On) = 0;
  // Reads the whole text as one search condition for Session.
  virtual std::unique_ptr<INvxSearchCondition> ParseConditionText(TNvxLocalSession& Session) = 0;
};

// The rows of several slots joined along the table-link model.
class INvxQueryExecutionPlan {
public:
  virtual ~INvxQueryExecutionPlan() = default;
  // Builds the plan from the link model over Slots in Context.
  virtual void Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots) = 0;
  // The plan's accessor of a slot; none for a slot outside the plan.
  virtual TNvxAccessor* AccessorOf(TNvxRltnIdx Slot) = 0;
  // Ties the walk to one record of a slot (the master's).
  virtual void SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo) = 0;
  // First and then Next visit exactly the rows hanging from the record given
  // to SetSlotIndex, the accessor of each slot standing on its record. True
  // while a row is there. With more than two relations a record can come twice.
  virtual bool First() = 0;
  virtual bool Next() = 0;
  // The number of relations in the plan's context.
  virtual int32_t RelationCount() const = 0;
  // Success, or the error that ended the last First or Next early (recorded
  // in the session's services); false from Next is then no end of the rows.
  virtual TNvxResult LastResult() const { return TNvxResult::Success(); }
};

// ---- what the INSERT of a query's rows relies on

// The host routine a bulk operation reports progress to: (position, total);
// any answer but 0 stops the operation.
using TNvxProgressProc = std::function<int16_t(int32_t Position, int32_t Total)>;
// Mode 1 of AppendFrom: copy the rows' values column by column.
inline constexpr int16_t kNvxAppendByColumns = 1;
// AppendFrom's map: entry i - 1 is the source column of target column i; 0 or
// less leaves the target column alone. (Named apart from the accessor's
// TNvxColumnMap of column pairs, access/accessor/NvxAccessor.h.)
using TNvxAppendColumnMap = std::vector<int16_t>;
// The cursor over a query's result implements it: appends every row into the
// relation of Target and answers how many rows it appended, or a failure with
// the error recorded (the rows appended before it stay).
class TNvxAppendFrom {
public:
  virtual ~TNvxAppendFrom() = default;
  virtual TNvxNumberResult AppendFrom(TNvxAccessor& Target, const TNvxProgressProc& Progress, int16_t Mode,
                                      const TNvxAppendColumnMap& ColumnMap) = 0;
};

// ---- result sets

// Lays the columns of a relation out one after the other from offset 0, each
// taking its Size (its null-flag byte included); the record size.
int32_t NvxAssignColumnOffsets(TNvxRelation& Relation);

// ---- registration

struct TNvxSqlEngine {
  std::unique_ptr<INvxSqlParser> (*CreateParser)() = nullptr;
  std::unique_ptr<INvxQueryExecutionPlan> (*CreateExecutionPlan)(TNvxLocalSession& Session) = nullptr;
};

class ENvxSqlEngineMissing : public platform::Exception {
public:
  ENvxSqlEngineMissing();
};

// Installs the factories; the plan's must be set (EhvPreconditionFailed
// otherwise), the parser's may follow later.
void NvxRegisterSqlEngine(const TNvxSqlEngine& Engine);
void NvxUnregisterSqlEngine() noexcept;
// An engine with a plan is registered.
bool NvxSqlEngineRegistered() noexcept;

std::unique_ptr<INvxSqlParser> NvxCreateSqlParser();
std::unique_ptr<INvxQueryExecutionPlan> NvxCreateExecutionPlan(TNvxLocalSession& Session);
