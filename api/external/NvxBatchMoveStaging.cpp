#include "api/external/NvxBatchMoveStaging.h"

#include <string>
#include <string_view>

#include "api/dataset/NvxDatabase.h"
#include "api/session/NvxEngSession.h"
#include "platform/AsciiCase.h"

namespace nvx::external {

namespace {

constexpr size_t kNameStemLength = 24;

// Splits "folder/name.dat" into "folder/" and "name".
std::pair<std::string, std::string> FolderAndStem(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view stem = Path.substr(start);
  if (stem.size() >= 4 && platform::SameTextIgnoringAsciiCase(stem.substr(stem.size() - 4), ".dat"))
    stem.remove_suffix(4);
  return {std::string(Path.substr(0, start)), std::string(stem.substr(0, kNameStemLength))};
}

// A name beside Target that no table of the session has.
std::string FreeStagingName(int16_t Session, std::string_view Target) {
  const auto [folder, stem] = FolderAndStem(Target);
  for (int32_t n = 1;; ++n) {
    const std::string name = folder + stem + "_copy" + std::to_string(n);
    if (NvxTableExists(Session, name.c_str()) != 1) return name;
  }
}

// True when every field of a ";"-list is one of Defs.
bool HasAllFields(const dataset::TNvxFieldDefs& Defs, std::string_view Fields) {
  while (!Fields.empty()) {
    const size_t semicolon = Fields.find(';');
    if (Defs.IndexOf(Fields.substr(0, semicolon)) < 0) return false;
    if (semicolon == std::string_view::npos) break;
    Fields.remove_prefix(semicolon + 1);
  }
  return true;
}

std::string FileNameOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

} // namespace

TNvxBatchMoveStaging::TNvxBatchMoveStaging(dataset::TNvxTable& Target, const dataset::TNvxFieldDefs& Defs,
                                           int16_t Level)
    : target_(Target) {
  target_.OpenDatabase();
  const int16_t session = target_.GetDatabase().SessionHandle();
  table_.SetDatabaseName(target_.DatabaseName());
  table_.SetTableName(FreeStagingName(session, target_.TableName()));
  table_.SetTableLevel(Level);
  table_.TableKey = target_.TableKey;
  table_.EncryptionByte = target_.EncryptionByte;
  table_.FieldDefsNvx().Assign(Defs);
  CopyFittingIndexes(Defs);
  table_.CreateTable();
  created_ = true;
  table_.Open();
}

TNvxBatchMoveStaging::~TNvxBatchMoveStaging() {
  if (!created_ || replaced_) return;
  try {
    table_.Close();
    table_.DeleteTable();
  } catch (...) {
    // The copy's own failure is the one to report; a table left over by a
    // failed delete carries a name of its own and is never the target.
  }
}

void TNvxBatchMoveStaging::CopyFittingIndexes(const dataset::TNvxFieldDefs& Defs) {
  if (!target_.Active()) return;
  platform::dataset::TIndexDefs& indexes = target_.IndexDefs();
  indexes.Update();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const platform::dataset::TIndexDef& index = indexes.Items(i);
    if (index.Options().Contains(platform::dataset::TIndexOption::ixExpression)) continue;
    if (index.Fields().empty() || !HasAllFields(Defs, index.Fields())) continue;
    table_.IndexDefs().Add(index.Name(), index.Fields(), index.Options()).SetDescFields(index.DescFields());
    keptIndexes_.push_back(target_.NormalizeIndexName(index.Name()));
  }
}

void TNvxBatchMoveStaging::ReplaceTarget() {
  table_.Close();
  target_.Close();
  if (target_.GetExists()) target_.DeleteTable();
  table_.RenameTable(FileNameOf(target_.TableName()));
  replaced_ = true;
  const std::string order = target_.NormalizeIndexName(target_.IndexName());
  bool kept = order.empty();
  for (const std::string& name : keptIndexes_) kept = kept || platform::SameTextIgnoringAsciiCase(name, order);
  if (!kept) target_.SetIndexName("");
  target_.Open();
}

} // namespace nvx::external
