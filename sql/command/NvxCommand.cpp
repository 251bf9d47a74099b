#include "sql/command/NvxCommand.h"

#include "access/session/NvxLocSess.h"
#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/statement/NvxSqlQuery.h"

namespace {

// Hands the statement's variables to every simple factor and query.
class TInitNodesVisitor final : public TNvxSyntaxNodeVisitor {
public:
  explicit TInitNodesVisitor(TNvxSqlVariableList& Variables) : variables_(Variables) {}
  void Visit(TNvxFactor& Factor) override {
    if (auto* simple = dynamic_cast<TNvxSimpleFactor*>(&Factor)) simple->SetVariableList(&variables_);
  }
  void Visit(TNvxSqlCommand& Command) override {
    if (auto* query = dynamic_cast<TNvxSqlQuery*>(&Command)) query->SetVariables(&variables_);
  }

private:
  TNvxSqlVariableList& variables_;
};

// Value expressions compare texts without case; conditions (Bind) with it.
constexpr uint8_t kExpressionBindMode = NvxSqlBind::IgnoreCase;

} // namespace

TNvxCommand::TNvxCommand(TNvxLocalSession& Session, std::unique_ptr<TNvxSqlCommand> Command)
    : session_(Session), command_(std::move(Command)) {}

TNvxCommand::~TNvxCommand() = default;

TNvxServices& TNvxCommand::Services() const { return session_.Services(); }

void TNvxCommand::SetContext(std::unique_ptr<TNvxDbContext> Context) { context_ = std::move(Context); }

int32_t TNvxCommand::Prepare() {
  int32_t result = subCommands_ ? subCommands_->Prepare() : 0;
  if (result < 0) return result;
  result = NvxGuardedCommandStep(Services(), [&] {
    UseSubResults();
    return DoPrepare();
  });
  if (result < 0) return result;
  result = NvxGuardedCommandStep(Services(), [&] {
    TNvxDbContext* context = GetContext();
    if (context != nullptr) command_->BindExpressions(*context, kExpressionBindMode);
    return 0;
  });
  if (result < 0) return result;
  return NvxGuardedCommandStep(Services(), [&] { return DefineResult(); });
}

int32_t TNvxCommand::Bind() {
  try {
    if (TNvxDbContext* context = GetContext()) command_->BindConditions(*context, 0);
  } catch (const ENvxEngine& e) {
    Services().SetError(e.Code(), NvxWideToAnsi(e.Description()));
    return NvxSqlCode::BindEngineError;
  } catch (const ESqlParser& e) {
    Services().SetError(static_cast<int16_t>(e.Code()), e.Text());
    return NvxSqlCode::BindEngineError;
  } catch (const std::exception& e) {
    Services().SetError(NvxErr::UnknownError, e.what());
    return NvxSqlCode::BindOtherError;
  }
  return subCommands_ ? subCommands_->Bind() : 0;
}

int32_t TNvxCommand::Execute() { return subCommands_ ? subCommands_->Execute() : 0; }

void TNvxCommand::Unprepare() {
  if (subCommands_) subCommands_->Unprepare();
  subCommands_.reset();
  context_.reset();
}

void TNvxCommand::InitVariables(TNvxSqlVariableList& Variables) {
  TInitNodesVisitor visitor(Variables);
  command_->Accept(visitor);
  if (subCommands_) subCommands_->InitVariables(Variables);
}

int32_t TNvxCommand::AddSubQuery(std::unique_ptr<TNvxSqlQuery> Query) {
  if (!subCommands_) subCommands_ = std::make_unique<TNvxCommandList>();
  Query->SetParentCommand(command_.get());
  subCommands_->Add(std::make_unique<TNvxQuery>(session_, std::move(Query)));
  return subCommands_->Count() - 1;
}
