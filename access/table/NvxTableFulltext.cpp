// The engine table's full-text indexes: adding, opening, creating, rebuilding
// and dropping them. The upkeep on record changes is in NvxTableRecords.cpp,
// the search in NvxTable.cpp.

#include <algorithm>

#include "access/fulltext/NvxFTIndexFile.h"
#include "access/table/NvxTable.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/PathResolve.h"
#include "storage/NvxColumnKinds.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxRelationList.h"

namespace nvx::engine {

namespace {

// What CreateFulltextIndex returns for its own refusals and for a failed build; the cause is in
// the recorded error. Only a refused write lock returns its own code instead.
constexpr int16_t kCreationFailed = -18;
// The index was built and listed but could not be opened afterwards; its file stays.
constexpr int16_t kNotReady = -32;
constexpr int32_t kFlushKeywords = 100000;
// A build's keyword buffer is also written once it holds half the page
// cache's budget (at least this much), so that a build of any size stays
// within a bound of memory.
constexpr size_t kMinFlushBytes = size_t{1} << 20;
constexpr int32_t kProgressStep = 1000;

// Gives null for a null pointer and for an index of another class alike, so callers need a single
// test.
TNvxFTIndexFile* AsIndexFile(TNvxFulltextIndex* Index) { return dynamic_cast<TNvxFTIndexFile*>(Index); }

// Runs Body; an engine exception becomes minus its code (its error set).
template <class TBody>
int16_t Guarded(TNvxRelation& Table, TBody&& Body) {
  // A code that Body returns passes through unchanged, so callers treat a returned failure and a
  // thrown one the same way.
  try {
    return Body();
  } catch (const ENvxEngine& e) {
    return Table.Fail(e.Code(), NvxWideToAnsi(e.Description())).Raw();
  } catch (const platform::Exception& e) {
    return Table.Fail(NvxErr::UnknownError, e.what()).Raw();
  }
}

} // namespace

// The name travels as part of the extension: "Text" becomes "!Text" followed by
// kFulltextExtension. The path therefore follows FileName, which FileRenames relies on when it
// switches that for a moment.
std::string TNvxTable::FulltextFileName(std::string_view Name) const {
  return FileNameWithExtension("!" + std::string(Name) + std::string(kFulltextExtension));
}

// Numbers start at 1. Null means either a number out of range or a position that is empty; the
// vector keeps ownership of what is returned.
TNvxFulltextIndex* TNvxTable::FulltextIndex(int16_t Number) const {
  if (Number < 1 || Number > FulltextIndexCount()) return nullptr;
  return fulltextIndexes_[static_cast<size_t>(Number - 1)].get();
}

// Makes the object only, not its file, and returns its number.
int16_t TNvxTable::AddFulltextIndex(std::string_view Name) {
  auto index = std::make_unique<TNvxFTIndexFile>(
      std::string(Name), std::make_unique<TNvxClientStorage>(GetPageManager(), Services().Handle(), &TableFileSystem()));
  index->SetFileName(FulltextFileName(Name));
  index->SetTreeLevel(GetLevel());
  index->SetOpenMode(IsReadOnly(), false);
  // An empty position is filled before the list grows, which leaves the other numbers alone: with
  // positions 1 and 3 taken and 2 empty, the new index becomes number 2.
  const auto empty = std::find(fulltextIndexes_.begin(), fulltextIndexes_.end(), nullptr);
  if (empty != fulltextIndexes_.end()) {
    *empty = std::move(index);
    return static_cast<int16_t>(empty - fulltextIndexes_.begin() + 1);
  }
  fulltextIndexes_.push_back(std::move(index));
  return static_cast<int16_t>(fulltextIndexes_.size());
}

bool TNvxTable::FulltextIndexReady(int16_t Number) {
  TNvxFulltextIndex* index = FulltextIndex(Number);
  if (index == nullptr) return false;
  // The code is dropped because OpenFulltextIndex also returns 0 when it does nothing; IsOpen is
  // what decides.
  if (!index->IsOpen()) (void)OpenFulltextIndex(Number);
  return index->IsOpen();
}

int16_t TNvxTable::OpenFulltextIndex(int16_t Number) {
  TNvxFTIndexFile* index = AsIndexFile(FulltextIndex(Number));
  if (index == nullptr || index->IsOpen()) return 0;
  return Guarded(*this, [&]() -> int16_t {
    index->OpenFile();
    std::string definition;
    // The file gives column numbers, and the definition text is put together from the current
    // names: columns called Title and Body give "Title,Body".
    for (const int16_t column : index->Columns()) {
      // A number outside the table's columns means the index does not belong to this table. The
      // file is closed before the error is raised, and Guarded turns the error into the returned
      // code.
      if (column < 1 || column > ColumnCount()) {
        index->Close();
        NvxRaiseEngineError(NvxErr::BadDefinitionForIndex, NvxAnsiToWide(index->Name()));
      }
      std::string name;
      GetColumnName(column, name);
      definition += (definition.empty() ? "" : ",") + name;
    }
    index->Definition = definition;
    const int16_t dictionary = OpenFulltextDictionary(Number);
    // An index without its dictionary is not left open, so FulltextIndexReady reports false for
    // it.
    if (dictionary < 0) index->Close();
    return dictionary;
  });
}

int16_t TNvxTable::OpenFulltextDictionary(int16_t Number) {
  TNvxFTIndexFile* index = AsIndexFile(FulltextIndex(Number));
  if (index == nullptr) return 0;
  const std::string& name = index->DictionaryName();
  // A dictionary table that already has a slot is used as it is. Otherwise OpenTableHook, if set,
  // opens it with this table's own open flags. A slot of 0 or less means not found.
  TNvxRltnIdx slot = Services().SlotByNameHook ? Services().SlotByNameHook(name) : 0;
  if (slot <= 0 && OpenTableHook) slot = OpenTableHook(name, OpenFlags());
  TNvxRelation* dictionary =
      slot > 0 ? NvxRelationList().GetRelation(static_cast<int16_t>(Services().Handle()), slot) : nullptr;
  if (dictionary == nullptr) return Fail(NvxErr::ParentTableNotOpened, name).Raw();
  return Guarded(*this, [&]() -> int16_t {
    index->SetDictionary(std::make_unique<TNvxFTDictionary>(*dictionary));
    return 0;
  });
}

// Turns the definition text into column numbers, the reverse of what OpenFulltextIndex does. The
// index gets its columns only after every name was found, so a wrong name leaves the old ones in
// place.
int16_t TNvxTable::BindFulltextColumns(int16_t Number) {
  TNvxFTIndexFile* index = AsIndexFile(FulltextIndex(Number));
  if (index == nullptr) return 0;
  std::vector<int16_t> columns;
  std::string_view rest = index->Definition;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string part(rest.substr(0, comma));
    // After the last name the rest is empty and the loop ends. A trailing comma does the same:
    // "Title," gives one column, not an empty second one.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // Trims blanks on both sides, " Title " to "Title". A part of blanks alone becomes empty: the
    // first erase removes it all, and in the second npos + 1 wraps to 0.
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    const int16_t column = ColumnIndexOfName(part);
    if (column < 1) return Fail(NvxErr::NotAColumn, part).Raw();
    columns.push_back(column);
  }
  index->SetColumns(std::move(columns));
  return 0;
}

void TNvxTable::RemoveFulltextPosition(int16_t Number) {
  // An empty position within the range is still removed; only a number outside it is ignored.
  if (FulltextIndex(Number) == nullptr && (Number < 1 || Number > FulltextIndexCount())) return;
  // Later indexes move down by one: with number 2 of 3 removed, the former 3 is now 2. Numbers
  // held from before the call must be looked up again.
  fulltextIndexes_.erase(fulltextIndexes_.begin() + (Number - 1));
}

// The name, file and duplicate checks come before the lock and before anything is made, so those
// refusals have nothing to undo. After that each step runs only if the one before returned 0, and
// a single branch cleans up.
int16_t TNvxTable::CreateFulltextIndex(std::string_view Name, std::string_view Columns,
                                       const TNvxFulltextProgress& Progress, std::string_view DictionaryName) {
  if (!platform::IsPlainFileName(Name)) {
    SetError(NvxErr::IllegalFileName, Name);
    return kCreationFailed;
  }
  const std::string fileName = FulltextFileName(Name);
  if (TableFileSystem().FileExists(fileName)) {
    SetError(NvxErr::IndexFileExists, fileName);
    return kCreationFailed;
  }
  if (FulltextIndexOf(Name) > 0 || FindIndex(Name).Ok()) {
    SetError(NvxErr::IndexAlreadyOpen, Name);
    return kCreationFailed;
  }
  if (const TNvxResult locked = WriteLock(); locked.Failed()) return locked.Raw();
  const int16_t number = AddFulltextIndex(Name);
  TNvxFTIndexFile& index = *AsIndexFile(FulltextIndex(number));
  index.Definition = std::string(Columns);
  index.SetDictionaryName(std::string(DictionaryName));
  // Tells the cleanup whether the file is this call's own; a failure before or in CreateFile
  // deletes nothing.
  bool fileMade = false;
  int16_t result = BindFulltextColumns(number);
  if (result == 0) {
    result = Guarded(*this, [&]() -> int16_t {
      index.CreateFile();
      fileMade = true;
      return 0;
    });
  }
  if (result == 0) result = OpenFulltextDictionary(number);
  if (result == 0) result = RebuildFulltextIndex(number, Progress);
  if (result == 0) {
    // Stored only after a complete build, so a failed one never enters the list.
    StoreIndexList();
  } else {
    // Closed before its file is deleted, and removed last, because index refers to an object that
    // the list owns and destroys with the position.
    index.Close();
    if (fileMade) (void)TableFileSystem().DeleteFile(fileName);
    RemoveFulltextPosition(number);
  }
  (void)WriteUnlock();
  if (result != 0) return kCreationFailed;
  return FulltextIndexReady(number) ? int16_t{0} : kNotReady;
}

int16_t TNvxTable::RebuildFulltextIndex(int16_t Number, const TNvxFulltextProgress& Progress) {
  TNvxFTIndexFile* index = AsIndexFile(FulltextIndex(Number));
  if (index == nullptr || (!index->IsOpen() && !FulltextIndexReady(Number)) || index->Dictionary() == nullptr)
    return Fail(NvxErr::IndexNotPresent, "").Raw();
  // CreateFulltextIndex already holds the write lock when it calls here, so each method pairs its
  // own WriteLock with a WriteUnlock.
  if (const TNvxResult locked = WriteLock(); locked.Failed()) return locked.Raw();
  const int16_t result = Guarded(*this, [&]() -> int16_t {
    index->ClearIndex();
    index->ClearKeywordBuffer();
    const int32_t count = GetRecordCount();
    if (Progress) Progress(0, count);
    std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
    TNvxBlobDataList texts, longValues;
    // With a cache limit of 64 MiB the buffer may grow to 32 MiB; with 1 MiB the minimum of 1 MiB
    // applies instead of half. A negative limit is raised to 0 first, as the cast to size_t would
    // make it enormous.
    const size_t flushBytes = std::max(kMinFlushBytes, static_cast<size_t>(std::max<int64_t>(GetPageManager()->CacheLimit(), 0)) / 2);
    for (int32_t recordNo = 1; recordNo <= count; ++recordNo) {
      if (const TNvxResult read = ReadRecord(recordNo, record.data()); read.Failed())
        return static_cast<int16_t>(read.Raw());
      CollectFulltextTexts(record.data(), texts);
      // Each record is added in two passes under the same number, first its texts and then its
      // long values.
      index->UpdateRecordWords(texts, recordNo);
      if (const TNvxResult collected = CollectBlobData(record.data(), true, longValues, {}, false);
          collected.Failed())
        return static_cast<int16_t>(collected.Raw());
      index->UpdateRecordWords(longValues, recordNo);
      // Either bound is enough: many short keywords reach the count first, fewer long ones the
      // bytes. The tree is flushed along with the buffer.
      if (index->KeywordCount() > kFlushKeywords || index->KeywordBufferBytes() > flushBytes) {
        index->FlushKeywordBuffer();
        if (const int16_t flushed = index->Flush(); flushed != 0) return flushed;
      }
      // For 2500 records the calls report 0, 1000, 2000 and, after the last flush, 2500.
      if (Progress && recordNo % kProgressStep == 0) Progress(recordNo, count);
    }
    // Writes what gathered since the last bound was passed; for a small table that is the whole
    // index.
    index->FlushKeywordBuffer();
    if (const int16_t flushed = index->Flush(); flushed != 0) return flushed;
    if (Progress) Progress(count, count);
    return 0;
  });
  // Keywords left over from a failed build must not reach the index with a later flush.
  if (result != 0) index->ClearKeywordBuffer();
  (void)WriteUnlock();
  return result;
}

// One read lock spans all the rebuilds. An index that fails does not keep the following ones from
// being rebuilt, and no result is reported.
void TNvxTable::RebuildFulltextIndexes() {
  if (ReadLock().Failed()) return;
  for (int16_t number = 1; number <= FulltextIndexCount(); ++number)
    if (FulltextIndex(number) != nullptr) (void)RebuildFulltextIndex(number, {});
  (void)ReadUnlock();
}

int16_t TNvxTable::DropFulltextIndex(int16_t Number) {
  TNvxFulltextIndex* index = FulltextIndex(Number);
  if (index == nullptr) return Fail(NvxErr::IndexNotPresent, "").Raw();
  if (const TNvxResult locked = LockExclusive(); locked.Failed()) return locked.Raw();
  // Both names are copied out now, since RemoveFulltextPosition destroys the index before the list
  // is searched.
  const std::string fileName = index->FileName();
  const std::string listedName = index->Name() + std::string(kFulltextExtension);
  index->Close();
  (void)TableFileSystem().DeleteFile(fileName);
  RemoveFulltextPosition(Number);
  std::vector<std::string>& listed = DataFile()->IndexNames();
  // The data file lists the index with its extension, so the comparison uses that form. The
  // shortened list is then written while the exclusive lock is still held.
  listed.erase(std::remove_if(listed.begin(), listed.end(),
                              [&](const std::string& Name) { return NvxCompareShort(Name, listedName) == 0; }),
               listed.end());
  WriteIndexList();
  (void)UnlockExclusive();
  return 0;
}

TNvxResult TNvxTable::WordIndexSearch(std::string_view ColumnName, std::u16string_view SearchText, int16_t Mode,
                                      TNvxFulltextResult& Result) {
  int16_t column = 0;
  // A named column counts only if its type is ctRelation. Without a name the first column of that
  // type is taken, and 0 stands for none found.
  if (!ColumnName.empty()) {
    column = ColumnIndexOfName(ColumnName);
    if (column >= 1 && GetColumnType(column) != ctRelation) column = 0;
  } else {
    for (int16_t c = 1; c <= ColumnCount() && column == 0; ++c)
      if (GetColumnType(c) == ctRelation) column = c;
  }
  const auto* relation = NvxAdlColumnDef(GetColumnDef(column));
  if (column < 1 || relation == nullptr)
    return Fail(NvxErr::IndexNotPresent, ColumnName.empty() ? std::string_view("<full-text index>") : ColumnName);
  const auto handle = static_cast<int16_t>(Services().Handle());
  std::array<int16_t, 10> links{};
  links[0] = TRelationList::GlobalNumber(handle, static_cast<int16_t>(relation->TargetSlot));
  // One bit more than there are records, so that the highest record number, which equals the
  // count, is still a valid position.
  TNvxBitArray bits(GetRecordCount() + 1, false);
  const int32_t found =
      NvxFulltextSearch(handle, static_cast<TNvxRltnIdx>(RelationNumber()), static_cast<TNvxRltnIdx>(relation->PartnerSlot),
                        SearchText, bits, 0, links, u"", u"_0123456789");
  if (found < 0) return TNvxResult::FromRaw(static_cast<int16_t>(found));
  // Mode 1 replaces the result with the records found, mode 6 keeps only those that were in it
  // already. With any other mode Result stays as it was and the call still succeeds.
  if (Mode == 1) Result.AssignBits(bits);
  else if (Mode == 6) Result.AndBits(bits);
  return TNvxResult::Success();
}

} // namespace nvx::engine
