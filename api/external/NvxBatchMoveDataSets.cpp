// TNvxBatchMove: moves between two data sets, one of them the engine data
// set, through the data-set operations: append, key search, edit, delete.

#include <memory>
#include <optional>
#include <span>

#include "access/session/NvxOwnTransaction.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/external/NvxBatchMoveMappings.h"
#include "api/external/NvxBatchMoveMessages.h"
#include "api/external/NvxBatchMoveStaging.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxVariant.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDef.h"

namespace nvx::external {

using dataset::TNvxDataType;
using platform::dataset::DatabaseError;
using platform::dataset::DatabaseErrorFmt;
using platform::dataset::TDataSet;
using platform::dataset::TDataSetState;
using platform::dataset::TField;

namespace {

constexpr int16_t kLevelWithNulls = 4;
constexpr auto kEngineFailure = static_cast<int16_t>(NvxApiRaw(TNvxApiCode::EngineFailure));

// A target field and the source field it takes its value from.
struct TFieldPair {
  TField* Target;
  TField* Source;
};

// A field by "$n" (its number) or by name.
TField* FindField(const TDataSet& DataSet, std::string_view Text) {
  if (const std::optional<int32_t> number = NvxColumnNumberOf(Text)) return DataSet.FieldByNumber(*number);
  return DataSet.FindField(Text);
}

TNvxDataType EngineTypeOf(const TDataSet& DataSet, const TField& Field) {
  if (const auto* engine = dynamic_cast<const dataset::TNvxDataSet*>(&DataSet)) return engine->DataTypeOf(Field);
  return TNvxDataType::dtUnknown;
}

bool IsAutoInc(const TDataSet& DataSet, const TField& Field) {
  return EngineTypeOf(DataSet, Field) == TNvxDataType::dtAutoInc ||
         Field.DataType() == platform::dataset::TFieldType::ftAutoInc;
}

bool IsTextType(TNvxDataType Type) {
  return Type == TNvxDataType::dtString || Type == TNvxDataType::dtMemo || Type == TNvxDataType::dtWideString ||
         Type == TNvxDataType::dtWideMemo;
}

// The source data set's filter, put back however the move ends; the mapped
// target fields' read-only flags likewise.
class TMoveRestorer {
public:
  explicit TMoveRestorer(TDataSet& Source) : source_(Source), filter_(Source.Filter()), filtered_(Source.Filtered()) {}
  ~TMoveRestorer() {
    for (const auto& [field, readOnly] : readOnly_) {
      try {
        field->SetReadOnly(readOnly);
      } catch (...) {
      }
    }
    try {
      source_.SetFilter(filter_);
      source_.SetFiltered(filtered_);
    } catch (...) {
      // Restoring must not hide the move's own outcome.
    }
  }
  TMoveRestorer(const TMoveRestorer&) = delete;
  TMoveRestorer& operator=(const TMoveRestorer&) = delete;

  void MakeWritable(TField& Field) {
    readOnly_.emplace_back(&Field, Field.ReadOnly());
    Field.SetReadOnly(false);
  }

private:
  TDataSet& source_;
  std::string filter_;
  bool filtered_;
  std::vector<std::pair<TField*, bool>> readOnly_;
};

} // namespace

namespace {

// Reads a source value by the link rules: a link as its record id, a
// relation not at all (with LinksAsNumbers).
TNvxVariant ReadValue(const TDataSet& Source, const TField& Field, bool LinksAsNumbers) {
  TNvxVariant value;
  const TNvxDataType type = EngineTypeOf(Source, Field);
  if (LinksAsNumbers && type == TNvxDataType::dtRelation) {
    value.SetInteger(0, true);
    return value;
  }
  if (LinksAsNumbers && type == TNvxDataType::dtLink) {
    if (Field.IsNull()) value.SetInteger(0, true);
    else value.SetInteger(static_cast<const dataset::TNvxDataSet&>(Source).GetLinkValue(Field));
    return value;
  }
  return Field.AsVariant();
}

void WriteValue(TDataSet& Target, TField& Field, const TNvxVariant& Value, bool LinksAsNumbers) {
  auto* engine = dynamic_cast<dataset::TNvxDataSet*>(&Target);
  const TNvxDataType type = EngineTypeOf(Target, Field);
  const bool noValue = Value.IsNull() || Value.IsEmpty();
  if (engine != nullptr && noValue && IsTextType(type) && engine->TableLevel() < kLevelWithNulls) {
    // Tables below level 4 keep no nulls in text columns.
    Field.SetAsString("");
    return;
  }
  if (LinksAsNumbers && type == TNvxDataType::dtRelation) {
    Field.Clear();
    return;
  }
  if (LinksAsNumbers && type == TNvxDataType::dtLink) {
    if (noValue) Field.Clear();
    else engine->SetLinkValue(Field, static_cast<int32_t>(Value.Integer()));
    return;
  }
  Field.SetAsVariant(Value);
}

// The definitions of a tbmCopy's new table: the mapped source definitions
// under their target names, or all of the source's; names made valid
// identifiers for levels up to 3.
void BuildCopyDefinitions(const TDataSet& Source, const std::vector<std::string>& Mappings, int16_t Level,
                          dataset::TNvxFieldDefs& Result) {
  platform::dataset::TFieldDefs framework(nullptr);
  dataset::TNvxFieldDefs all(nullptr, &framework);
  if (const auto* engine = dynamic_cast<const dataset::TNvxDataSet*>(&Source))
    all.Assign(const_cast<dataset::TNvxDataSet*>(engine)->FieldDefsNvx());
  else
    all.Assign(Source.FieldDefs());
  if (Mappings.empty()) {
    Result.Assign(all);
  } else {
    for (const std::string& line : Mappings) {
      const TNvxBatchMapping mapping = NvxParseBatchMapping(line);
      if (mapping.Target.empty()) continue;
      const std::string& sourceName = mapping.HasSource ? mapping.Source : mapping.Target;
      dataset::TNvxFieldDef* sourceDef = nullptr;
      if (const std::optional<int32_t> number = NvxColumnNumberOf(sourceName)) {
        if (*number <= all.GetCount()) sourceDef = &all.GetItem(*number - 1);
      } else {
        sourceDef = all.FindFieldDef(sourceName);
      }
      if (sourceDef == nullptr) DatabaseErrorFmt(msg::kUnknownSource, sourceName);
      dataset::TNvxFieldDef& def =
          Result.Add(sourceDef->Name(), sourceDef->DataTypeNvx(), sourceDef->Required(), sourceDef->Size());
      def.Assign(*sourceDef);
      if (!NvxColumnNumberOf(mapping.Target)) def.SetName(mapping.Target);
    }
  }
  if (Level > 3) return;
  for (int32_t i = 0; i < Result.GetCount(); ++i) {
    dataset::TNvxFieldDef& def = Result.GetItem(i);
    if (dataset::NvxCheckIdentifier(def.Name()) != dataset::TNvxIdentifierCheck::Valid)
      def.SetName(dataset::NvxMakeIdentifier(def.Name()));
  }
}

} // namespace

void TNvxBatchMove::MoveDataSets(TDataSet& Source, TDataSet& Target) {
  auto* engineTarget = dynamic_cast<dataset::TNvxTable*>(&Target);
  if (Mode != TNvxBatchMode::tbmAppend && engineTarget == nullptr) DatabaseError(msg::kAppendOnly);
  if (!Source.Active()) DatabaseError(msg::kSourceNotOpen);
  if (Mode == TNvxBatchMode::tbmCopy) {
    CopyIntoNewTable(Source, *engineTarget);
    return;
  }
  if (!Target.Active()) Target.Open();
  // The records move as one transaction of the target's session, so that
  // after a crash the target holds all of them or none of them.
  auto* engine = dynamic_cast<dataset::TNvxDataSet*>(&Target);
  const int16_t session = engine != nullptr ? engine->GetDatabase().SessionHandle() : int16_t{0};
  TNvxLocalSession* local = session > 0 && NvxSessionKind(session) == kNvxLocalObject ? NvxEngLocalSession(session)
                                                                                      : nullptr;
  std::optional<TNvxOwnTransaction> whole;
  if (local != nullptr) {
    whole.emplace(*local);
    if (whole->Result().Failed()) dataset::NvxRaiseApiError(session, msg::kMovingRecords, kEngineFailure);
  }
  try {
    MoveRecords(Source, Target, Mode);
  } catch (...) {
    whole.reset(); // rolled back: the target is as it was
    try {
      if (Target.Active()) Target.Refresh();
    } catch (...) {
      // The move's own failure is the one to report.
    }
    throw;
  }
  if (whole && whole->Commit().Failed()) {
    try {
      Target.Refresh();
    } catch (...) {
    }
    dataset::NvxRaiseApiError(session, msg::kMovingRecords, kEngineFailure);
  }
}

void TNvxBatchMove::CopyIntoNewTable(TDataSet& Source, dataset::TNvxTable& Target) {
  const auto* engineSource = dynamic_cast<const dataset::TNvxDataSet*>(&Source);
  const int16_t level = engineSource != nullptr ? engineSource->TableLevel() : NvxGetNewestTableLevel();
  platform::dataset::TFieldDefs framework(nullptr);
  dataset::TNvxFieldDefs defs(nullptr, &framework);
  BuildCopyDefinitions(Source, mappings_, level, defs);
  TNvxBatchMoveStaging staging(Target, defs, level);
  try {
    MoveRecords(Source, staging.Table(), TNvxBatchMode::tbmAppend);
  } catch (...) {
    movedCount_ = 0; // the records went into the new table, which goes
    throw;
  }
  if (stopped_) {
    // A stopped copy is a cancelled one: the target keeps its records.
    movedCount_ = 0;
    return;
  }
  staging.ReplaceTarget();
}

void TNvxBatchMove::MoveRecords(TDataSet& Source, TDataSet& Target, TNvxBatchMode RunMode) {
  TMoveRestorer restorer(Source);
  // The field map, one entry per mapped target field.
  std::vector<TFieldPair> pairs;
  if (!mappings_.empty()) {
    for (const std::string& line : mappings_) {
      const TNvxBatchMapping mapping = NvxParseBatchMapping(line);
      if (mapping.Target.empty()) continue;
      TField* target = FindField(Target, mapping.Target);
      // A name made a valid identifier for an older level's copy.
      if (target == nullptr) target = Target.FindField(dataset::NvxMakeIdentifier(mapping.Target));
      if (target == nullptr) DatabaseErrorFmt(msg::kUnknownTarget, mapping.Target);
      const std::string& sourceName = mapping.HasSource ? mapping.Source : mapping.Target;
      TField* source = FindField(Source, sourceName);
      if (source == nullptr) DatabaseErrorFmt(msg::kUnknownSource, sourceName);
      if (RecalcAutoInc && IsAutoInc(Target, *target)) DatabaseErrorFmt(msg::kAssignToAutoInc, target->FieldName());
      pairs.push_back({target, source});
    }
  } else {
    const int32_t shared = std::min(Target.FieldCount(), Source.FieldCount());
    for (int32_t i = 0; i < shared; ++i) {
      TField& target = Target.Fields()[i];
      if (RecalcAutoInc && IsAutoInc(Target, target)) continue;
      pairs.push_back({&target, &Source.Fields()[i]});
    }
  }
  for (const TFieldPair& pair : pairs) restorer.MakeWritable(*pair.Target);

  Source.SetFilter(NvxUtf16ToUtf8(filter_));
  Source.SetFiltered(true);
  // A data set that cannot count (-1) is walked to its end.
  const int32_t total = Source.RecordCount();
  movedCount_ = 0;
  (void)ReportProgress(0);
  const bool byKey = RunMode == TNvxBatchMode::tbmUpdate || RunMode == TNvxBatchMode::tbmAppendUpdate ||
                     RunMode == TNvxBatchMode::tbmDelete;
  int32_t visited = 0;
  Source.First();
  try {
    while (!stopped_ && !Source.Eof() && (total < 0 || visited < total)) {
      if (byKey) {
        auto& table = static_cast<dataset::TNvxTable&>(Target);
        // The key record is built through the fields in the key state; the
        // key search ends that state.
        table.SetKey();
        for (const TFieldPair& pair : pairs)
          if (!pair.Target->IsBlob()) WriteValue(Target, *pair.Target, ReadValue(Source, *pair.Source, LinksAsNumbers),
                                                 LinksAsNumbers);
        if (table.GotoKey()) {
          if (RunMode == TNvxBatchMode::tbmDelete) table.Delete();
          else table.Edit();
        } else if (RunMode == TNvxBatchMode::tbmAppendUpdate) {
          table.Append();
        }
      } else {
        Target.Append();
      }
      if (Target.State() == TDataSetState::dsInsert || Target.State() == TDataSetState::dsEdit) {
        for (const TFieldPair& pair : pairs)
          WriteValue(Target, *pair.Target, ReadValue(Source, *pair.Source, LinksAsNumbers), LinksAsNumbers);
        Target.Post();
        ++movedCount_;
      }
      ++visited;
      (void)ReportProgress(total > 0 ? static_cast<uint8_t>(static_cast<int64_t>(visited) * 100 / total) : 0);
      Source.Next();
    }
  } catch (...) {
    if (Target.State() == TDataSetState::dsInsert || Target.State() == TDataSetState::dsEdit ||
        Target.State() == TDataSetState::dsSetKey) {
      try {
        Target.Cancel();
      } catch (...) {
      }
    }
    throw;
  }
}

} // namespace nvx::external
