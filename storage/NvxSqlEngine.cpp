/*
 * Keeps the SQL engine's factories in one process-wide record and makes parsers and execution
 * plans through it, so that the code below needs no link to the engine itself. Registration must
 * come before the first request, and nothing here locks the record. It also builds the syntax
 * error's message and lays out result set columns.
 */
#include "storage/NvxSqlEngine.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxMessages.h"
#include "foundation/hvUtils.h"
#include "storage/NvxRelation.h"

namespace {

TNvxSqlEngine registeredSqlEngine;

template <class T>
std::unique_ptr<T> MadeBySqlEngine(std::unique_ptr<T> object) {
  hvPrecondition(object != nullptr, "the SQL engine's factory made no object");
  return object;
}

std::string SyntaxErrorMessage(uint16_t Code, std::string_view Text, int32_t Row, int32_t Column) {
  return "SQL syntax error at row " + std::to_string(Row) + ", column " + std::to_string(Column) + ": " +
         NvxAnsiToUtf8(NvxFormatEngineMessage(Code, Text));
}

} // namespace

ESqlParser::ESqlParser(uint16_t Code, std::string Text, int32_t Row, int32_t Column, std::string LineText)
    : platform::Exception(SyntaxErrorMessage(Code, Text, Row, Column)),
      row_(Row),
      column_(Column),
      code_(Code),
      text_(std::move(Text)),
      lineText_(std::move(LineText)) {}

int32_t NvxAssignColumnOffsets(TNvxRelation& Relation) {
  // Sizes 5, 9 and 3 give offsets 0, 5 and 14 and a record size of 17; a relation without columns
  // gives 0.
  int32_t offset = 0;
  for (int16_t column = 1; column <= Relation.ColumnCount(); ++column) {
    TNvxColumnDef& def = *Relation.GetColumnDef(column);
    def.Offset = offset;
    offset += def.Size;
  }
  return offset;
}

ENvxSqlEngineMissing::ENvxSqlEngineMissing()
    : platform::Exception("The SQL engine is not registered (NvxRegisterSqlEngine)") {}

void NvxRegisterSqlEngine(const TNvxSqlEngine& Engine) {
  // Checked before the assignment, so a refused engine leaves the earlier registration in place.
  hvPrecondition(Engine.CreateExecutionPlan != nullptr, "NvxRegisterSqlEngine needs the plan's factory");
  registeredSqlEngine = Engine;
}

void NvxUnregisterSqlEngine() noexcept { registeredSqlEngine = TNvxSqlEngine{}; }

bool NvxSqlEngineRegistered() noexcept { return registeredSqlEngine.CreateExecutionPlan != nullptr; }

std::unique_ptr<INvxSqlParser> NvxCreateSqlParser() {
  // Tested apart from NvxSqlEngineRegistered, which is true for an engine that has a plan factory
  // but no parser yet.
  if (registeredSqlEngine.CreateParser == nullptr) throw ENvxSqlEngineMissing();
  return MadeBySqlEngine(registeredSqlEngine.CreateParser());
}

std::unique_ptr<INvxQueryExecutionPlan> NvxCreateExecutionPlan(TNvxLocalSession& Session) {
  if (registeredSqlEngine.CreateExecutionPlan == nullptr) throw ENvxSqlEngineMissing();
  return MadeBySqlEngine(registeredSqlEngine.CreateExecutionPlan(Session));
}
