// Restructuring, copying, deleting and renaming tables.
//
// A restructure never risks the old table: the new structure is built and
// filled under a working name, then the two tables trade places in one swap
// that recovery finishes or undoes as a whole (NvxLocSessSwap.cpp).

#include <algorithm>
#include <cctype>

#include "access/fulltext/NvxFTIndexFile.h"
#include "access/session/NvxColumnRetype.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessFiles.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/NvxVariant.h"
#include "access/session/NvxLocSessNames.h"
#include "platform/PathResolve.h"
#include "storage/NvxColumnTypes.h"

using nvx::engine::TNvxTable;

namespace {

constexpr uint16_t kRestructureFlags = TNvxLocalSession::kRestructureOpenFlags;
constexpr uint16_t kAllButNoLockFile = 0xFBFF;
constexpr int32_t kFlushEvery = 100;

// The recorded failure of an engine exception.
TNvxResult EngineFailure(TNvxServices& Services, const ENvxEngine& Error) {
  const auto code = static_cast<int16_t>(std::abs(Error.Code()));
  return Services.Fail(code > 0 ? code : NvxErr::InvalidSearchCondition, NvxWideToAnsi(Error.Description()));
}

// Compiles a copy condition, a condition of the session's language, over the relation in Slot.
TNvxResult CompileCondition(TNvxServices& Services, TNvxRltnIdx Slot, std::u16string_view Text,
                            std::unique_ptr<TNvxCondition>& Condition) {
  Condition = TNvxCondition::CreateOfKind(kNvxNativeKind, Services, Text);
  if (Condition == nullptr) return Services.Fail(NvxErr::InvalidSearchCondition, NvxWideToAnsi(Text));
  try {
    Condition->Prepare(Slot);
  } catch (const ENvxEngine& e) {
    return EngineFailure(Services, e);
  }
  return TNvxResult::Success();
}

// Whether Record of the relation in Slot satisfies Condition; an evaluation
// error is the result.
TNvxResult TestCondition(TNvxServices& Services, TNvxCondition& Condition, TNvxRltnIdx Slot,
                         const std::vector<uint8_t>& Record, bool& Holds) {
  try {
    Holds = Condition.TestRecord(Slot, Record.data());
  } catch (const ENvxEngine& e) {
    return EngineFailure(Services, e);
  }
  return TNvxResult::Success();
}

std::string FolderOf(std::string_view FileName) { return std::string(platform::ExtractFilePath(FileName)); }

std::string WithBase(std::string_view FileName, std::string_view Base) {
  std::string dir, base, extension;
  NvxSplitPathShort(FileName, dir, base, extension);
  return dir + std::string(Base) + extension;
}

// Every file of an open table: data, long-value, index and full-text files.
std::vector<std::string> FilesOfTable(TNvxTable& Table) {
  std::vector<std::string> files{Table.FileName};
  for (int16_t slot = Table.FirstIndexSlot(); slot <= Table.LastIndexSlot(); ++slot)
    if (TNvxIndexFile* index = Table.GetIndex(static_cast<uint8_t>(slot)))
      if (!index->FileName().empty()) files.push_back(NvxWideToAnsi(index->FileName()));
  for (int16_t number = 1; number <= Table.FulltextIndexCount(); ++number)
    if (nvx::engine::TNvxFulltextIndex* index = Table.FulltextIndex(number)) files.push_back(index->FileName());
  return files;
}

// Deletes the files of a closed table: those named, and every file of its
// name. A file that stays records 155 with its name.
TNvxResult DeleteFiles(TNvxServices& Services, ThvFileSystem& Files, const std::vector<std::string>& Names) {
  TNvxResult result = TNvxResult::Success();
  for (const std::string& name : Names)
    if (Files.FileExists(name) && !Files.DeleteFile(name)) result = Services.Fail(NvxErr::CannotDeleteFile, name);
  if (!Names.empty()) nvx::session::DeleteTableFiles(Files, Names.front());
  if (result.Ok() && !Names.empty() && Files.FileExists(Names.front()))
    result = Services.Fail(NvxErr::CannotDeleteFile, Names.front());
  return result;
}

// Copies the value of one column pair into the new record: a scalar into
// the record (retyped as NvxCopyRetyped says), a long value, or a text bound
// for a memo, into LongValues for the append.
TNvxResult CopyPairedValue(TNvxRelation& Source, const uint8_t* From, const TNvxColumnPair& Pair, TNvxRelation& Target,
                           uint8_t* To, TNvxBlobDataList& LongValues, TNvxRetyped& Outcome) {
  const int16_t sourceType = Source.GetColumnType(Pair.Source);
  const int16_t targetType = Target.GetColumnType(Pair.Target);
  const bool longSource = NvxTypeFacts(sourceType).IsLong;
  const bool longTarget = NvxTypeFacts(targetType).IsLong;
  if (!longSource && !longTarget) return NvxCopyRetyped(Source, From, Pair.Source, Target, To, Pair.Target, Outcome);
  TNvxBlobData value;
  value.ColumnNo = Pair.Target;
  if (!longSource) {
    (void)Source.GetFieldAsWideString(From, Pair.Source, value.WideText);
    value.Text = NvxWideToAnsi(value.WideText);
  } else if (sourceType == ctBlob) {
    if (const TNvxResult read = Source.GetBlobData(From, Pair.Source, value.Text); read.Failed()) return read;
  } else if (sourceType == ctWideMemo) {
    if (const TNvxResult read = Source.GetBlobWideText(From, Pair.Source, value.WideText); read.Failed()) return read;
    value.Text = NvxWideToAnsi(value.WideText);
  } else {
    if (const TNvxResult read = Source.GetMemoText(From, Pair.Source, false, -1, value.Text); read.Failed()) return read;
    value.WideText = NvxAnsiToWide(value.Text);
  }
  if (longTarget) {
    LongValues.push_back(std::move(value));
    return TNvxResult::Success();
  }
  // An empty memo is no value: the column stays NULL.
  if (value.WideText.empty()) return TNvxResult::Success();
  if (targetType == ctLink) {
    // A text names the linked record by its display text.
    TNvxVariant text;
    text.SetString(std::move(value.WideText));
    return Target.SetFieldFromVariant(To, Pair.Target, text);
  }
  // A memo into a text column keeps what the column holds.
  if (const TNvxResult stored = Target.SetFieldFromWideText(To, Pair.Target, false, value.WideText); stored.Failed())
    return stored;
  std::u16string kept;
  (void)Target.GetFieldAsWideString(To, Pair.Target, kept);
  if (kept != value.WideText) Outcome = TNvxRetyped::Changed;
  return TNvxResult::Success();
}

// The first column of an index that no pair carries over, else 0.
int16_t DroppedIndexColumn(const TNvxIndexFile& Index, const TNvxColumnPairs& Pairs) {
  constexpr int32_t kVariablePart = 0x4000; // a language variable's number, not a column
  if (Index.IsExpressionIndex()) return 0;
  for (int32_t part = 1; part <= Index.PartCount(); ++part) {
    const int32_t word = NvxIndexDescPart(Index.Description(), part).Column & kNvxIndexColumnMask;
    if ((word & kVariablePart) != 0) continue;
    if (std::none_of(Pairs.begin(), Pairs.end(), [&](const TNvxColumnPair& Pair) { return Pair.Source == word; }))
      return static_cast<int16_t>(word);
  }
  return 0;
}

// Old column names and the new names they get (letters compared without case).
using TRenames = std::vector<std::pair<std::string, std::string>>;

TRenames RenamedColumns(TNvxRelation& Old, TNvxRelation& New, const TNvxColumnPairs& Pairs) {
  TRenames renames;
  for (const TNvxColumnPair& pair : Pairs) {
    std::string oldName, newName;
    Old.GetColumnName(pair.Source, oldName);
    New.GetColumnName(pair.Target, newName);
    if (oldName != newName) renames.emplace_back(std::move(oldName), std::move(newName));
  }
  return renames;
}

// Replaces, in one pass, every identifier of Text that a column was renamed from.
std::string RenameIdentifiers(const std::string& Text, const TRenames& Renames) {
  const auto isWordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  std::string out;
  for (size_t i = 0; i < Text.size();) {
    if (!isWordChar(Text[i])) {
      out += Text[i++];
      continue;
    }
    size_t end = i;
    while (end < Text.size() && isWordChar(Text[end])) ++end;
    const std::string word = Text.substr(i, end - i);
    const auto renamed = std::find_if(Renames.begin(), Renames.end(),
                                      [&](const auto& Rename) { return NvxCompareShort(word, Rename.first) == 0; });
    out += renamed != Renames.end() ? renamed->second : word;
    i = end;
  }
  return out;
}

// The relation tables (full names) of a table's Relation columns.
std::vector<std::string> RelationTablesOf(TNvxTable& Table) {
  std::vector<std::string> tables;
  for (int16_t column = 1; column <= Table.ColumnCount(); ++column) {
    if (Table.GetColumnType(column) != ctRelation) continue;
    std::string name;
    Table.GetColumnName(column, name);
    tables.push_back(FolderOf(Table.FileName) + Table.GetRelationTableName(name));
  }
  return tables;
}

bool Lists(const std::vector<std::string>& Names, std::string_view Name) {
  return std::any_of(Names.begin(), Names.end(), [&](const std::string& Each) { return NvxCompareShort(Each, Name) == 0; });
}

// What a restructure does with relation tables. A Relation column that keeps
// its name keeps its relation table; one that is renamed takes its old
// relation table along under the new name (in place of the empty one made for
// the new table); those of dropped columns go.
struct TRelationTablePlan {
  std::vector<std::pair<std::string, std::string>> Renamed; // old name, new name
  std::vector<std::string> Fresh;                           // made for the new table
  std::vector<std::string> Dropped;                         // of old columns no longer used
};

TNvxResult PlanRelationTables(TNvxServices& Services, TNvxTable& Old, TNvxTable& New, const TNvxColumnPairs& Pairs,
                              TRelationTablePlan& Plan) {
  const std::vector<std::string> oldTables = RelationTablesOf(Old);
  const std::vector<std::string> newTables = RelationTablesOf(New);
  for (const std::string& table : newTables)
    if (!Lists(oldTables, table)) Plan.Fresh.push_back(table);
  std::vector<std::string> kept;
  for (const TNvxColumnPair& pair : Pairs) {
    if (Old.GetColumnType(pair.Source) != ctRelation) continue;
    std::string oldName, newName;
    Old.GetColumnName(pair.Source, oldName);
    New.GetColumnName(pair.Target, newName);
    std::string from = FolderOf(Old.FileName) + Old.GetRelationTableName(oldName);
    std::string to = FolderOf(Old.FileName) + New.GetRelationTableName(newName);
    kept.push_back(from);
    if (NvxCompareShort(from, to) == 0) continue;
    // Names traded with another relation column: one column's links would
    // overwrite or take away the other's.
    if (!Lists(Plan.Fresh, to)) return Services.Fail(NvxErr::DuplicateIdentifier, NvxExtractBaseNameShort(to));
    if (Lists(newTables, from)) return Services.Fail(NvxErr::DuplicateIdentifier, NvxExtractBaseNameShort(from));
    Plan.Renamed.emplace_back(std::move(from), std::move(to));
  }
  for (const std::string& table : oldTables)
    if (!Lists(kept, table) && !Lists(newTables, table)) Plan.Dropped.push_back(table);
  return TNvxResult::Success();
}

// Carries out the plan once the new table is in place.
TNvxResult MoveRelationTables(TNvxLocalSession& Session, const TRelationTablePlan& Plan) {
  TNvxResult result = TNvxResult::Success();
  const auto note = [&](TNvxResult Step) {
    if (Step.Failed() && result.Ok()) result = Step;
  };
  for (const auto& [from, to] : Plan.Renamed) {
    // The empty relation table made for the new column gives way to the old one.
    if (Session.TableFileExists(to))
      if (const TNvxResult deleted = Session.DeleteTable(to, {}, 0); deleted.Failed()) {
        note(deleted);
        continue;
      }
    note(Session.RenameTable(from, to, {}));
  }
  for (const std::string& table : Plan.Dropped)
    if (Session.TableFileExists(table)) note(Session.DeleteTable(table, {}, 0));
  return result;
}

// Gives the session back the collation it had when an open of a table of
// another collation (one being deleted, or moved aside) took it over.
class TCollationKeeper {
public:
  explicit TCollationKeeper(TNvxServices& Services) : services_(Services), name_(Services.CollationName()) {}
  ~TCollationKeeper() { Restore(); }
  TCollationKeeper(const TCollationKeeper&) = delete;
  TCollationKeeper& operator=(const TCollationKeeper&) = delete;

  // Unloads the session's driver when Table uses another collation, so that
  // it may open (an open that is not tolerant fails with 147 otherwise).
  void Admit(TNvxTable& Table) {
    const std::string& own = Table.DataFile()->CollationName();
    if (services_.CollationName() != (own.empty() ? std::string(TNvxServices::kBuiltInCollation) : own))
      services_.ResetCollation();
  }
  void Restore() {
    if (services_.CollationName() == name_) return;
    services_.ResetCollation();
    (void)services_.SetCollation(name_);
  }

private:
  TNvxServices& services_;
  const std::string name_;
};

// Brings the slot's old state back unless disarmed.
struct TRestoreOnFailure {
  std::function<void()> Restore;
  bool Armed = true;
  ~TRestoreOnFailure() {
    if (Armed) Restore();
  }
};

} // namespace

// ---------------------------------------------------------------------------
// Column pairs

bool TNvxLocalSession::FieldsCompatible(TNvxRltnIdx SourceSlot, int16_t SourceColumn, TNvxRltnIdx TargetSlot,
                                        int16_t TargetColumn) {
  TNvxRelation* source = RelationBySlot(SourceSlot);
  TNvxRelation* target = RelationBySlot(TargetSlot);
  if (source == nullptr || target == nullptr || source->GetColumnDef(SourceColumn) == nullptr ||
      target->GetColumnDef(TargetColumn) == nullptr)
    return false;
  const int16_t sourceType = source->GetColumnType(SourceColumn);
  const int16_t targetType = target->GetColumnType(TargetColumn);
  // Relation columns pair only with Relation columns.
  if ((sourceType == ctRelation) != (targetType == ctRelation)) return false;
  return NvxTypeClassesPair(NvxTypeFacts(sourceType).Class, NvxTypeFacts(targetType).Class);
}

void TNvxLocalSession::MatchingColumns(TNvxRltnIdx TargetSlot, TNvxRltnIdx SourceSlot, bool IncludeAutoNumber,
                                       TNvxColumnPairs& Pairs) {
  TNvxRelation* source = RelationBySlot(SourceSlot);
  TNvxRelation* target = RelationBySlot(TargetSlot);
  if (source == nullptr || target == nullptr) return;
  for (int16_t column = 1; column <= source->ColumnCount(); ++column) {
    if (source->GetColumnType(column) == ctRecordId && !IncludeAutoNumber) continue;
    std::string name;
    source->GetColumnName(column, name);
    const int16_t match = target->ColumnByName(name);
    if (match > 0 && FieldsCompatible(SourceSlot, column, TargetSlot, match)) Pairs.push_back({column, match});
  }
}

// ---------------------------------------------------------------------------
// Copying records

TNvxResult TNvxLocalSession::CopyRecords(TNvxRltnIdx SourceSlot, TNvxRltnIdx TargetSlot,
                                         const TNvxCopyProgress& Progress, std::u16string_view Condition,
                                         const TNvxColumnPairs& Pairs, TNvxCopyCount& Count) {
  Count = {};
  TNvxRelation* sourcePtr = RelationBySlot(SourceSlot);
  TNvxRelation* targetPtr = RelationBySlot(TargetSlot);
  if (sourcePtr == nullptr || targetPtr == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, "");
  TNvxRelation& source = *sourcePtr;
  TNvxRelation& target = *targetPtr;
  const bool keepIds = std::any_of(Pairs.begin(), Pairs.end(), [&](const TNvxColumnPair& Pair) {
    return target.HasRecordIdColumn() && Pair.Target == target.RecordIdColumn();
  });
  std::unique_ptr<TNvxCondition> condition;
  if (!Condition.empty())
    if (const TNvxResult compiled = CompileCondition(*services_, SourceSlot, Condition, condition);
        compiled.Failed())
      return compiled;

  target.SuspendNotifications(false);
  struct TResume {
    TNvxRelation& Target;
    ~TResume() { Target.SuspendNotifications(true); }
  } resume{target};
  const TNvxRelationLock readLock(source, TNvxRelationLock::TKind::Read);
  if (!readLock.Held()) return readLock.Result();
  const TNvxRelationLock writeLock(target, TNvxRelationLock::TKind::Write);
  if (!writeLock.Held()) return writeLock.Result();
  if (keepIds && target.GetLastRecordId() < source.GetLastRecordId())
    if (auto* table = target.EngineTable())
      if (const TNvxResult raised = table->SetLastRecordId(source.GetLastRecordId()); raised.Failed()) return raised;

  const int32_t total = source.GetRecordCount();
  const int32_t step = std::max(1, total / 100);
  const auto askProgress = [&](int32_t Done) { return Progress && Progress(Done, total) == 1; };
  Cancel = false;
  if (askProgress(0)) Cancel = true;
  std::vector<uint8_t> from(static_cast<size_t>(source.GetRecordSize()));
  std::vector<uint8_t> to(static_cast<size_t>(target.GetRecordSize()));
  TNvxResult result = TNvxResult::Success();
  int32_t done = 0;
  for (TNvxNumberResult n = source.FirstRecord(); n.Ok() && !Cancel; n = source.NextRecord(n.Value())) {
    result = source.ReadRecord(n.Value(), from.data());
    bool wanted = true;
    if (result.Ok() && condition != nullptr) result = TestCondition(*services_, *condition, SourceSlot, from, wanted);
    // Every record starts empty: a column whose source holds no value stays
    // NULL instead of keeping what the record before it left in the buffer.
    if (result.Ok() && wanted) {
      std::fill(to.begin(), to.end(), uint8_t{0});
      result = target.InitNewRecord(to.data());
    }
    TNvxBlobDataList longValues;
    for (size_t i = 0; i < Pairs.size() && result.Ok() && wanted; ++i) {
      TNvxRetyped outcome = TNvxRetyped::Same;
      result = CopyPairedValue(source, from.data(), Pairs[i], target, to.data(), longValues, outcome);
      if (result.Failed()) {
        // A value the target column cannot take: named, so the caller sees which.
        // A text that reads as no value of the column is a type mismatch,
        // whose message shows the columns and the record.
        std::string sourceName, targetName;
        source.GetColumnName(Pairs[i].Source, sourceName);
        target.GetColumnName(Pairs[i].Target, targetName);
        if (result == TNvxResult::Error(NvxErr::NumberExpected)) result = TNvxResult::Error(NvxErr::TypeMismatch);
        services_->SetError(static_cast<int16_t>(-result.Raw()),
                            sourceName + " -> " + targetName + " (" + std::to_string(n.Value()) + ")");
      } else if (outcome == TNvxRetyped::Changed) {
        ++Count.Changed;
      }
    }
    if (result.Ok() && wanted && keepIds) result = target.NoteRecordId(to.data());
    if (result.Ok() && wanted) {
      const TNvxNumberResult appended = target.AppendRecord(to.data(), longValues);
      if (appended.Ok()) {
        if (++Count.Written % kFlushEvery == 0) result = target.Flush(false);
      } else if (appended.Raw() == -NvxErr::RecordsMustBeUnique) {
        ++Count.Refused;
      } else {
        result = TNvxResult::FromRaw(appended.Raw());
      }
    }
    if (result.Failed()) break;
    ++done;
    if (RestructureHook) RestructureHook(TNvxRestructureStage::RecordCopied);
    if (done % step == 0 && askProgress(done)) Cancel = true;
    if (UserAborted()) Cancel = true;
  }
  const TNvxResult flushed = target.Flush(true);
  if (result.Ok()) result = flushed;
  if (result.Ok() && Cancel) result = services_->Fail(NvxErr::OperationAborted, "");
  if (result.Ok() && Progress) (void)Progress(total, total);
  Cancel = false;
  return result;
}

// ---------------------------------------------------------------------------
// Restructuring

std::string TNvxLocalSession::RestructureWorkingName(std::string_view FileName) {
  return WithBase(FileName, "~" + NvxExtractBaseNameShort(FileName));
}

std::string TNvxLocalSession::RestructureBackupName(std::string_view FileName) {
  return WithBase(FileName, NvxExtractBaseNameShort(FileName) + "~");
}

TNvxResult TNvxLocalSession::ReopenSlot(TNvxRltnIdx Slot, uint16_t Flags, bool Tolerant) {
  TNvxRelation& relation = *RelationBySlot(Slot);
  relation.SetFlags(Flags);
  if (const TNvxResult opened = relation.Open(Tolerant); opened.Failed()) return opened;
  if (auto* table = relation.EngineTable())
    if (const TNvxResult linked = OpenRelationTables(*table, Flags); linked.Failed() && !Tolerant) return linked;
  ResolveLinkColumns();
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CarryIndexes(TNvxTable& Old, TNvxTable& New, const TNvxColumnPairs& Pairs,
                                          int32_t Capacity) {
  const bool lowLevel = New.GetLevel() <= 3;
  const TRenames renames = RenamedColumns(Old, New, Pairs);
  for (int16_t slot = Old.FirstIndexSlot(); slot <= Old.LastIndexSlot(); ++slot) {
    const auto indexSlot = static_cast<uint8_t>(slot);
    TNvxIndexFile* index = Old.EnsureIndexOpen(indexSlot) ? Old.GetIndex(indexSlot) : nullptr;
    if (index == nullptr) continue;
    const std::string name = NvxWideToAnsi(index->Name());
    if (Old.GetIndexKind(name) != TNvxRelation::kIndexKindUser) continue;
    if (const int16_t dropped = DroppedIndexColumn(*index, Pairs); dropped > 0) {
      // The index would name a column the new table lacks: the caller learns which index holds it.
      std::string column;
      Old.GetColumnName(dropped, column);
      return services_->Fail(NvxErr::BadDefinitionForIndex, NvxExtractBaseNameShort(name) + ": " + column);
    }
    std::string definition;
    Old.GetIndexDescText(indexSlot, true, definition, 1, false);
    definition = RenameIdentifiers(definition, renames);
    const std::string newName = lowLevel ? NvxExtractBaseNameShort(name) + ".$$i" : name;
    if (const TNvxResult made = New.CreateIndex(newName, definition, {}, Capacity, index->IsUnique()); made.Failed())
      return made;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CarryFulltextIndexes(TNvxTable& Old, TNvxTable& New, const TNvxColumnPairs& Pairs,
                                                  const TNvxCopyProgress& Progress) {
  if (New.GetLevel() <= 3) return TNvxResult::Success();
  for (int16_t number = 1; number <= Old.FulltextIndexCount(); ++number) {
    auto* index = dynamic_cast<nvx::engine::TNvxFTIndexFile*>(Old.FulltextIndex(number));
    if (index == nullptr) continue;
    // The indexed columns by their new names; a column no longer there
    // keeps its old name, which the new table refuses.
    std::string columns;
    for (const int16_t column : index->Columns()) {
      const auto pair = std::find_if(Pairs.begin(), Pairs.end(), [&](const auto& Pair) { return Pair.Source == column; });
      std::string name;
      if (pair != Pairs.end()) New.GetColumnName(pair->Target, name);
      else Old.GetColumnName(column, name);
      columns += (columns.empty() ? "" : ",") + name;
    }
    const auto progress = [&](int32_t Done, int32_t Total) {
      if (Progress && Progress(Done, Total) == 1) Cancel = true;
    };
    if (const int16_t made = New.CreateFulltextIndex(index->Name(), columns, progress, index->DictionaryName());
        made < 0)
      return TNvxResult::FromRaw(made);
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::AlterTable(TNvxRltnIdx Slot, const TNvxAlteration& Alteration) {
  auto* old = EngineTableBySlot(Slot);
  if (old == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(Slot));
  constexpr uint16_t kNeeded = kNvxOpenInsert | kNvxOpenModify | kNvxOpenIndex;
  if ((old->OpenFlags() & kNeeded) != kNeeded) return services_->Fail(NvxErr::NoRestructureRight, old->Name());
  if (CountRegisteredRelations() + 2 > kNvxLastSlot) return services_->Fail(NvxErr::TooManyOpenTables, "");

  const std::string fileName = old->FileName;
  const uint16_t flags = old->OpenFlags();
  const std::string working = RestructureWorkingName(fileName);
  if (const TNvxResult closed = CloseRelation(Slot, true, false); closed.Failed()) return closed;
  // With no other table open the session's collation driver goes, so that
  // the new table (or, after a failure, the old one) may take another.
  const auto unloadCollationWhenAlone = [this] {
    if (CountRegisteredRelations() == 1) services_->ResetCollation();
  };
  TNvxRltnIdx newSlot = 0;
  TRelationTablePlan relationTables;
  TRestoreOnFailure restore{[&] {
    // What failed stays the error reported: closing and reopening must not replace it.
    const auto code = static_cast<int16_t>(-services_->ErrorCode());
    const std::string argument = services_->ErrorArg();
    if (newSlot > 0) (void)CloseRelation(newSlot, true, true);
    for (const std::string& table : relationTables.Fresh)
      if (TableFileExists(table)) (void)DeleteTable(table, {}, 0);
    (void)CloseRelation(Slot, true, false);
    unloadCollationWhenAlone();
    (void)ReopenSlot(Slot, flags, true);
    if (code != 0) services_->SetError(code, argument);
  }};
  if (const TNvxResult reopened = ReopenSlot(Slot, kRestructureFlags, true); reopened.Failed()) return reopened;
  if (RelationBySlot(Slot) != old || !old->IsOpen())
    return services_->Fail(NvxErr::InvalidTableNameOrNumber, fileName);

  std::u16string key = Alteration.Key;
  if (key.empty() && Alteration.Encryption != temNone) key = old->Password;
  if (TableFileExists(working))
    if (const TNvxResult deleted = DeleteTable(working, key, 0); deleted.Failed()) return deleted;
  unloadCollationWhenAlone();

  TNvxNewTable definition;
  definition.Name = working;
  definition.Collation = Alteration.Collation;
  definition.OldTable = old;
  definition.CandidateKeys = Alteration.CandidateKeys;
  definition.Checks = Alteration.Checks;
  definition.ForeignKeys = Alteration.ForeignKeys;
  definition.Specs = Alteration.Specs;
  definition.Capacity = Alteration.Capacity;
  definition.Level = Alteration.Level;
  definition.Key = key;
  definition.Encryption = Alteration.Encryption;
  if (const TNvxResult created = CreateTable(definition); created.Failed()) return created;
  const TNvxResult opened = OpenTable(working, key, true, false, false, kRestructureFlags);
  if (opened.Failed()) return opened;
  newSlot = opened.Value();
  TNvxTable* const freshTable = EngineTableBySlot(newSlot);
  if (freshTable == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, working);
  TNvxTable& fresh = *freshTable;

  // Every column that names a source must be able to take its values: a
  // pair that cannot is reported before anything is copied.
  TNvxColumnPairs pairs;
  for (size_t i = 0; i < Alteration.Specs.size(); ++i) {
    const int16_t source = Alteration.Specs[i].SourceColumn;
    if (source <= 0) continue;
    const auto target = static_cast<int16_t>(i + 1);
    if (!FieldsCompatible(Slot, source, newSlot, target)) {
      std::string sourceName;
      old->GetColumnName(source, sourceName);
      return services_->Fail(NvxErr::TypeMismatch, sourceName + " -> " + Alteration.Specs[i].Name);
    }
    pairs.push_back({source, target});
  }
  if (const TNvxResult planned = PlanRelationTables(*services_, *old, fresh, pairs, relationTables); planned.Failed())
    return planned;
  if (const TNvxResult indexed = CarryIndexes(*old, fresh, pairs, Alteration.Capacity); indexed.Failed())
    return indexed;
  TNvxCopyCount count;
  if (const TNvxResult copied = CopyRecords(Slot, newSlot, Alteration.Progress, {}, pairs, count); copied.Failed())
    return copied;
  if (count.Refused > 0)
    return services_->Fail(NvxErr::RecordsMustBeUnique, std::to_string(count.Refused) + " / " + old->Name());
  if (const TNvxResult carried = CarryFulltextIndexes(*old, fresh, pairs, Alteration.Progress); carried.Failed())
    return carried;
  if (Cancel.exchange(false)) return services_->Fail(NvxErr::OperationAborted, "");

  bool committed = false;
  const TNvxResult swapped = SwapRestructured(*old, newSlot, committed);
  if (!committed) return swapped; // the old table is back in place
  restore.Armed = false;

  // The new table is in place: the slot's object opens it.
  (void)CloseRelation(newSlot, true, true);
  const TNvxResult moved = MoveRelationTables(*this, relationTables);
  defaultContext_->RemoveSlot(Slot);
  old->FileName = fileName;
  old->Password = key;
  if (const TNvxResult reopened = ReopenSlot(Slot, flags, false); reopened.Failed()) return reopened;
  if (TNvxAccessorPtr accessor = NvxCreatePositionedAccessor(*this, Slot, kRestructuredAccessorName))
    defaultContext_->AddAccessor(std::move(accessor));
  BindChecks(*old, Slot);
  if (swapped.Failed()) return swapped;
  if (moved.Failed()) return moved;
  return TNvxResult::Value(static_cast<int16_t>(std::min<int32_t>(count.Changed, INT16_MAX)));
}


// ---------------------------------------------------------------------------
// Deleting and renaming

TNvxResult TNvxLocalSession::DeleteTable(std::string_view Name, std::u16string_view Key, uint8_t RelationMode,
                                         const std::vector<int16_t>& Keep) {
  TNvxRltnIdx slot = SlotByName(Name);
  if (const TNvxResult unchanged = CheckNoTransactionChanges(slot); unchanged.Failed()) return unchanged;
  std::string reopenName;
  uint16_t reopenFlags = 0;
  if (slot > 0 && !RelationBySlot(slot)->IsExclusive()) {
    reopenName = RelationBySlot(slot)->Name();
    if (auto* table = EngineTableBySlot(slot)) reopenName = table->FileName;
    reopenFlags = RelationBySlot(slot)->OpenFlags();
    if (const TNvxResult closed = CloseRelation(slot, true, true); closed.Failed()) return closed;
    slot = 0;
  }
  if (slot == 0) {
    // Exclusive: refused while another session or process has the table open.
    // The open is tolerant, so a table of another collation opens too; the
    // session keeps the collation it had.
    TCollationKeeper collation(*services_);
    const TNvxResult opened = OpenTable(Name, Key, true, true, true, kAllButNoLockFile);
    collation.Restore();
    if (opened.Failed()) {
      if (!reopenName.empty()) (void)OpenTable(reopenName, Key, true, true, true, reopenFlags);
      return opened;
    }
    slot = opened.Value();
  }
  return DeleteTableFiles(slot, RelationMode, Keep);
}

TNvxResult TNvxLocalSession::DeleteTableFiles(TNvxRltnIdx Slot, uint8_t RelationMode,
                                              const std::vector<int16_t>& Keep) {
  auto* table = EngineTableBySlot(Slot);
  if (table == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, std::to_string(Slot));
  if (!table->IsExclusive()) return services_->Fail(NvxErr::TableStillInUse, table->Name());
  if (const TNvxResult unchanged = CheckNoTransactionChanges(Slot); unchanged.Failed()) return unchanged;
  ThvFileSystem* files = table->GetFileSystem(0);
  if (files == nullptr) return services_->Fail(NvxErr::FileNotFoundOrAccessDenied, table->FileName);
  std::vector<std::string> tableFiles = FilesOfTable(*table);
  // A received table's stored index list must not reach a file outside the database.
  std::erase_if(tableFiles, [this](const std::string& File) { return !PassesPathRule(File); });
  std::vector<std::string> relationTables;
  if (RelationMode != 0)
    for (int16_t column = 1; column <= table->ColumnCount(); ++column) {
      if (table->GetColumnType(column) != ctRelation) continue;
      if (RelationMode != 1 && std::find(Keep.begin(), Keep.end(), column) != Keep.end()) continue;
      std::string name;
      table->GetColumnName(column, name);
      relationTables.push_back(FolderOf(table->FileName) + table->GetRelationTableName(name));
    }
  if (Slot != userTablesSlot_ && Slot != userColumnsSlot_)
    if (const TNvxResult unregistered = UnregisterTable(*table); unregistered.Failed()) return unregistered;
  table->IsTemporary = false;
  if (const TNvxResult closed = CloseRelation(Slot, true, true); closed.Failed()) return closed;
  TNvxResult result = DeleteFiles(*services_, *files, tableFiles);
  for (const std::string& relationTable : relationTables)
    if (const TNvxResult deleted = DeleteTable(relationTable, {}, 0); deleted.Failed()) result = deleted;
  return result;
}

TNvxResult TNvxLocalSession::RenameSystemRows(std::string_view OldName, std::string_view NewName,
                                              std::string_view NewFileName) {
  if (!hasSystemTables_) return TNvxResult::Success();
  const auto rename = [&](TNvxRltnIdx Slot, int16_t Column, bool FirstOnly) -> TNvxResult {
    TNvxTable* rows = SystemTable(Slot);
    if (rows == nullptr) return TNvxResult::Success();
    const TNvxRelationLock lock(*rows, TNvxRelationLock::TKind::Write);
    if (!lock.Held()) return lock.Result();
    std::vector<uint8_t> record(static_cast<size_t>(rows->GetRecordSize()));
    for (TNvxNumberResult n = rows->FirstRecord(); n.Ok(); n = rows->NextRecord(n.Value())) {
      std::u16string text;
      if (rows->ReadRecord(n.Value(), record.data()).Failed() || !rows->GetWideStringField(record.data(), Column, text) ||
          !SameTableName(NvxWideToAnsi(text), OldName))
        continue;
      std::vector<uint8_t> changed = record;
      TNvxResult set = rows->SetFieldFromWideText(changed.data(), Column, false, NvxAnsiToWide(NewName));
      // The listed file name follows too: the database opens its tables by it.
      if (set.Ok() && FirstOnly)
        set = rows->SetFieldFromWideText(changed.data(), kFileNameColumn, false,
                                         NvxAnsiToWide(StoredTableFileName(NewFileName)));
      if (set.Failed()) return set;
      if (const TNvxResult modified = rows->ModifyRecord(changed.data(), record.data(), n.Value(), {});
          modified.Failed())
        return modified;
      if (FirstOnly) break;
    }
    return TNvxResult::Success();
  };
  if (const TNvxResult tables = rename(userTablesSlot_, kNameColumn, true); tables.Failed()) return tables;
  return rename(userColumnsSlot_, kColumnTableColumn, false);
}

TNvxResult TNvxLocalSession::RenameTable(std::string_view OldName, std::string_view NewName, std::u16string_view Key) {
  // The new name keeps the table's folder, but a name that would leave the database is refused, not cut.
  std::string newFile;
  if (const TNvxResult named = TableFileName(NewName, newFile); named.Failed()) return named;
  if (SlotByName(NewName) > 0) return services_->Fail(NvxErr::TableNameAlreadyOpen, NvxTableNameOfFile(NewName));
  if (TableFileExists(NewName)) return services_->Fail(NvxErr::TableFileExists, NvxTableNameOfFile(NewName));
  TNvxRltnIdx slot = SlotByName(OldName);
  if (const TNvxResult unchanged = CheckNoTransactionChanges(slot); unchanged.Failed()) return unchanged;
  std::string reopenName;
  uint16_t reopenFlags = 0;
  if (slot > 0 && !RelationBySlot(slot)->IsExclusive()) {
    auto* table = EngineTableBySlot(slot);
    if (table == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, OldName);
    reopenName = table->FileName;
    reopenFlags = table->OpenFlags();
    if (const TNvxResult closed = CloseRelation(slot, true, true); closed.Failed()) return closed;
    slot = 0;
  }
  const auto reopen = [&](std::string_view Name) {
    if (!reopenName.empty()) (void)OpenTable(Name, Key, true, false, true, reopenFlags);
  };
  if (slot == 0) {
    const TNvxResult opened = OpenTable(OldName, Key, true, false, true, kAllButNoLockFile);
    if (opened.Failed()) {
      reopen(reopenName);
      return opened;
    }
    slot = opened.Value();
  }
  auto* table = EngineTableBySlot(slot);
  if (table == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, OldName);
  const std::string oldName = table->Name();
  TNvxResult result = table->Flush(true);
  if (result.Ok()) result = table->RenameTable(NvxTableNameOfFile(NewName));
  if (result.Ok()) result = RenameSystemRows(oldName, NvxTableNameOfFile(NewName), table->FileName);
  const std::string nowNamed = table->FileName;
  const TNvxResult closed = CloseRelation(slot, true, true);
  if (result.Ok()) result = closed;
  reopen(nowNamed);
  return result;
}
