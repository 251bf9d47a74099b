// The report adapter: files, tables, the run through the engine with values
// from the scripting host.

#include "forms/reporting/LmxReport.h"
#include "forms/reporting/LmxPictureView.h"

#include <algorithm>
#include <exception>

#include <QString>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "forms/report/LmxReportStream.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/NvxVariant.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/base/LmxStreamUtils.h"

namespace nvx::reporting {

using namespace nvx::report;

namespace {

std::u16string WideOfUtf8(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toStdU16String();
}

std::string Utf8OfWide(std::u16string_view Text) {
  return QString::fromStdU16String(std::u16string(Text)).toStdString();
}

// A message on one line: the report's error text separates its lines itself.
std::u16string OneLine(std::string_view Utf8) {
  std::u16string text;
  for (char16_t c : WideOfUtf8(Utf8)) {
    // Line breaks become blanks, and a blank is kept only after another character, so "A\r\n B"
    // gives "A B" and leading blanks vanish.
    if (c == u'\r' || c == u'\n') c = u' ';
    if (c != u' ' || (!text.empty() && text.back() != u' ')) text += c;
  }
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// A message box of kind error (its caption "Fehler").
void ShowReportError(const std::string& Message) {
  platform::ui::DialogService::Message(nullptr, platform::ui::TMessageKind::Error, QString::fromStdString(Message));
}

// The data sets of the tables, each with the link the stream stores for its name.
std::vector<TLmxReportDataSetRef> WithStoredLinks(std::vector<TLmxReportDataSetRef> Tables,
                                                  const std::vector<TLmxReportDataSetRef>& Stored) {
  // The given tables decide which data sets exist: a stored entry without a matching table is
  // dropped, and a table without a stored entry keeps the link it came with. If several stored
  // entries match, the last one wins.
  for (TLmxReportDataSetRef& dataSet : Tables)
    for (const TLmxReportDataSetRef& stored : Stored)
      if (NvxSameText(NvxWideToAnsi(stored.Name), NvxWideToAnsi(dataSet.Name))) {
        dataSet.Master = stored.Master;
        dataSet.MasterFields = stored.MasterFields;
        dataSet.DetailFields = stored.DetailFields;
      }
  return Tables;
}

} // namespace

// A table "Kunden" becomes "FR_Kunden". Model entries, band lookups, links and engine bindings are
// all matched by this name, so a change here must suit the names in stored reports too.
std::u16string ReportDataSetName(const dataset::TNvxTable& Table) { return u"FR_" + NvxAnsiToWide(Table.Name()); }

// ---- the engine's view of a table: record by record from the first

class ThvReport::TTableDataSet final : public ILmxReportDataSet {
public:
  // Keeps a reference to the table, which must stay alive for as long as the engine walks this
  // data set.
  TTableDataSet(dataset::TNvxTable& Table, TNvxEasyModule* Module) : table_(Table), module_(Module) {}
  void First() override {
    table_.First();
    Moved();
  }
  void Next() override {
    table_.Next();
    Moved();
  }
  bool Eof() const override { return table_.Eof(); }

private:
  // The module's cursors follow the data set's record.
  void Moved() {
    // Past the last record there is nothing to follow, so the module's cursors stay where the last
    // sync put them.
    if (module_ != nullptr && !table_.Eof()) module_->SyncDataSets();
  }
  dataset::TNvxTable& table_;
  TNvxEasyModule* module_;
};

// ---- values through the scripting host

class ThvReport::TEvaluator final : public ILmxReportEvaluator {
public:
  explicit TEvaluator(ThvReport& Owner) : owner_(Owner) {}

  // Failures do not leave this method as exceptions derived from std::exception: they come back as
  // false with a one-line Error, and Result is left unassigned.
  bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) override {
    if (owner_.module_ == nullptr) {
      Error = u"Kein Programmmodul f\u00fcr den Bericht";
      return false;
    }
    try {
      TNvxVariant value;
      // reportObject_ is -1 when no report object is registered; the module is then given 0
      // instead.
      owner_.module_->Evaluate(std::max(owner_.reportObject_, 0), Expression, value);
      Result = NvxAnsiToWide(value.ToString());
      return true;
    } catch (const dataset::ENorvexExpressionError& Failure) {
      // The engine's own message is preferred; what() serves only when that is empty.
      Error = OneLine(Failure.EngineMessage().empty() ? Failure.what() : Failure.EngineMessage());
    } catch (const EEasyRuntime& Failure) {
      Error = OneLine(Failure.ErrorText);
    } catch (const std::exception& Failure) {
      Error = OneLine(Failure.what());
    }
    return false;
  }

  // A blob field "Table.Field" of one of the report's tables.
  std::unique_ptr<ThvGraphic> Picture(std::u16string_view Expression, std::u16string& Error) override {
    // "Kunden.Foto" means field Foto of table Kunden, and plain "Foto" a field of the primary
    // table. Only the first dot splits, so "A.B.C" asks table A for the field "B.C".
    const std::string text = NvxWideToAnsi(Expression);
    const size_t dot = text.find('.');
    dataset::TNvxTable* table = dot == std::string::npos ? owner_.GetPrimaryTable() : owner_.FindTable(text.substr(0, dot));
    const std::string fieldName = dot == std::string::npos ? text : text.substr(dot + 1);
    // An unknown or closed table, a missing field and a field that is not a blob all end as null
    // here and share one error message.
    auto* field = table != nullptr && table->Active() ? dynamic_cast<platform::dataset::TBlobField*>(table->FindField(fieldName)) : nullptr;
    if (field == nullptr) {
      Error = u"Kein Bildfeld: " + std::u16string(Expression);
      return nullptr;
    }
    // An empty blob gives null with Error untouched, which sets it apart from a wrong field name.
    return LmxDatabasePicture(field->GetAsBytes());
  }

  std::unique_ptr<ThvGraphic> EmbeddedPicture(std::span<const uint8_t> Bytes, std::u16string& /*Error*/) override {
    return LmxDatabasePicture(Bytes);
  }

  void BeginDoc() override {
    TNvxEasyModule* module = owner_.module_;
    // A registration still held is kept, so a repeated call does not register a second object
    // whose predecessor could no longer be released.
    if (module == nullptr || module->Scripting == nullptr || owner_.reportObject_ >= 0) return;
    try {
      // The object's handler does nothing; what counts is the returned number, which Evaluate
      // passes on and EndDoc gives back.
      owner_.reportObject_ = module->Scripting->RegisterEasyObject(
          "Report", [](int16_t, int16_t, int16_t&, TUserStack&, bool) {});
    } catch (const std::exception&) {
      owner_.reportObject_ = -1;  // no class "Report" in this host: values are evaluated without it
    }
  }

  void BeginPage(int32_t PageIndex) override {
    if (owner_.module_ == nullptr) return;
    // Pages are counted from 0 here and from 1 in the variable: index 0 sets "Seite" to '1',
    // quotes included.
    const std::string page = "'" + std::to_string(PageIndex + 1) + "'";
    (void)NvxSetVariable(owner_.module_->SessionHandle(), "Seite", page.c_str());
  }

  void EndDoc() override {
    TNvxEasyModule* module = owner_.module_;
    if (owner_.reportObject_ >= 0 && module != nullptr && module->Scripting != nullptr)
      module->Scripting->UnregisterEasyObject(static_cast<int16_t>(owner_.reportObject_));
    // Resetting the number makes a further call harmless and lets the next BeginDoc register
    // again.
    owner_.reportObject_ = -1;
  }

private:
  ThvReport& owner_;
};

// ---- the adapter

ThvReport::ThvReport() = default;
ThvReport::~ThvReport() = default;

// Without a module, session 1 is used.
int16_t ThvReport::Session() const { return module_ != nullptr ? module_->SessionHandle() : int16_t{1}; }

// Gives the report its own table objects for the caller's tables. They are only described here,
// not opened; SetPrimaryTable opens them. The caller's tables must outlive their use here, since
// sources_ keeps plain pointers to them.
void ThvReport::SetTables(std::vector<dataset::TNvxTable*> Tables) {
  linkedTables_.clear(); // the links of the tables before
  // Linked tables and master sources can point to tables in ownTables_, so both lists are emptied
  // before those tables are destroyed.
  masterSources_.clear();
  tables_.clear();
  ownTables_.clear();
  // Nulls go before the copying, so that sources_[i] and tables_[i] belong together;
  // CurrentIndexName relies on that.
  std::erase(Tables, nullptr);
  sources_ = std::move(Tables);
  for (const dataset::TNvxTable* source : sources_) {
    auto own = std::make_unique<dataset::TNvxTable>();
    own->SetName(source->Name());
    own->SetDatabaseName(source->DatabaseName());
    own->SetTableName(source->TableName());
    own->SetReadOnly(source->ReadOnly());
    tables_.push_back(own.get());
    ownTables_.push_back(std::move(own));
  }
  if (report_ == nullptr) return;
  // The new entries carry names only. Links stored in a report are added when it is loaded, so
  // tables should be set before loading.
  report_->DataSets.clear();
  for (const dataset::TNvxTable* table : tables_) report_->DataSets.push_back({ReportDataSetName(*table)});
}

bool ThvReport::UsesTable(const void* Object) const noexcept {
  // Only addresses are compared and Object is not dereferenced, so a pointer of any type will do;
  // null is never found.
  const auto holds = [Object](const std::vector<dataset::TNvxTable*>& List) {
    return Object != nullptr && std::find(List.begin(), List.end(), Object) != List.end();
  };
  return holds(sources_) || holds(tables_);
}

// Searches the report's own tables. The linked tables of a run bear the same names but are reached
// only through RunTable.
dataset::TNvxTable* ThvReport::FindTable(std::string_view Name) const {
  for (dataset::TNvxTable* table : tables_)
    if (NvxSameText(table->Name(), Name)) return table;
  return nullptr;
}

// Looked up by name on each call, so the result follows SetTables and is null while no table bears
// the stored name.
dataset::TNvxTable* ThvReport::GetPrimaryTable() const { return FindTable(primaryTableName_); }

std::string ThvReport::CurrentIndexName() const {
  // tables_ holds no nulls, so a missing primary table ends at end() and gives an empty name.
  const auto own = std::find(tables_.begin(), tables_.end(), GetPrimaryTable());
  if (own == tables_.end()) return {};
  // The index is asked of the caller's table, because SetTables does not copy an index to the
  // report's own one.
  return sources_[static_cast<size_t>(own - tables_.begin())]->IndexName();
}

void ThvReport::SetPrimaryTable(std::string_view Name) {
  primaryTableName_ = std::string(Name);
  dataset::TNvxTable* primary = GetPrimaryTable();
  // With an unknown name the module and the model keep their former primary table, but the tables
  // below are still opened.
  if (primary != nullptr) {
    if (module_ != nullptr) module_->PrimaryTable = primary;
    if (report_ != nullptr) report_->MainDataSet = ReportDataSetName(*primary);
  }
  // A table that fails to open is reported and the rest go on; later steps skip tables that are
  // not active.
  for (dataset::TNvxTable* table : tables_) {
    try {
      if (!table->Active()) table->Open();
    } catch (const std::exception& Failure) {
      std::string text(kMsgTableOpenFailed);
      // The message text must contain "%s": without it find gives npos and replace throws
      // std::out_of_range.
      text.replace(text.find("%s"), 2, Utf8OfWide(NvxAnsiToWide(table->TableName())));
      ShowReportError(text + "\n" + Failure.what());
    }
  }
  // Cleared first, so that MasterOf does not ask the link model when the primary table is missing
  // or closed.
  linkModelSet_ = false;
  if (primary != nullptr && primary->Active()) {
    // The link model of the table's own session.
    linkModelSet_ = NvxSetPrimaryTable(primary->GetDatabase().SessionHandle(), primary->TableHandle()) >= 0;
    if (!linkModelSet_) ShowReportError(std::string(kMsgPrimaryTableRelation));
  }
  // Runs after the opening, since only active tables are handed to the module.
  BindModuleTables();
}

dataset::TNvxTable* ThvReport::RunTable(dataset::TNvxTable* Table) const {
  // During LinkTables the result may be a linked table not yet open; afterwards only open ones
  // remain in the list.
  for (const auto& [original, linked] : linkedTables_)
    if (original == Table) return linked.get();
  return Table;
}

// Rebuilds the module's list from nothing, so it can run again whenever cursors change: after the
// tables are opened and after they are linked. The primary table's cursor is added first, and
// closed tables are left out.
void ThvReport::BindModuleTables() {
  if (module_ == nullptr) return;
  dataset::TNvxTable* primary = GetPrimaryTable();
  module_->ClearTableHandles();
  module_->OwnerTables.clear();
  if (primary != nullptr && primary->Active()) {
    module_->AddTableHandle(primary->CursorHandle());
    module_->OwnerTables.push_back(primary);
  }
  for (dataset::TNvxTable* table : tables_) {
    dataset::TNvxTable* run = RunTable(table);
    if (table == primary || !run->Active()) continue;
    module_->AddTableHandle(run->CursorHandle());
    if (run != table) module_->OwnerTables.push_back(run); // its cursor follows the record walked
  }
}

bool ThvReport::MasterOf(dataset::TNvxTable& Table, dataset::TNvxTable*& Master, std::string& MasterFields,
                         std::string& DetailFields, bool& OwnLink) const {
  // There are three outcomes: true with a Master, true with a null Master when the report's own
  // link names no table of the report, and false when no usable link exists.
  Master = nullptr;
  OwnLink = false;
  const std::u16string name = ReportDataSetName(Table);
  if (report_ != nullptr) {
    for (const TLmxReportDataSetRef& dataSet : report_->DataSets) {
      // A link stored in the report takes precedence; the link model is asked only when the loop
      // finds none.
      if (!dataSet.HasLink() || !NvxSameText(NvxWideToAnsi(dataSet.Name), NvxWideToAnsi(name))) continue;
      OwnLink = true;
      for (dataset::TNvxTable* table : tables_)
        if (NvxSameText(NvxWideToAnsi(ReportDataSetName(*table)), NvxWideToAnsi(dataSet.Master))) Master = table;
      MasterFields = NvxWideToAnsi(dataSet.MasterFields);
      DetailFields = NvxWideToAnsi(dataSet.DetailFields);
      return true;
    }
  }
  // The link model can answer only after SetPrimaryTable has set it and for a table with a
  // positive handle.
  if (!linkModelSet_ || Table.TableHandle() <= 0) return false;
  char parentKeys[256] = {};
  char ownKeys[1024] = {};
  // The sizes passed are one less than the zeroed buffers, so the last byte stays a terminator.
  const int16_t parent = NvxTableGetLink(Table.TableHandle(), parentKeys, ownKeys, sizeof parentKeys - 1, sizeof ownKeys - 1);
  if (parent <= 0) return false;
  // The parent is known only by its handle. If no other open table of the report has it, Master
  // stays null and the table counts as unlinked.
  for (dataset::TNvxTable* table : tables_)
    if (table != &Table && table->Active() && table->TableHandle() == parent) Master = table;
  // The link model links the two itself (an automatic link).
  MasterFields.clear();
  DetailFields.clear();
  return Master != nullptr;
}

bool ThvReport::BandWalks(const dataset::TNvxTable& Table) const {
  if (report_ == nullptr) return false;
  const std::string name = NvxWideToAnsi(ReportDataSetName(Table));
  // Only master data bands count; tables named by no such band are not walked for records, and
  // LinkTables leaves them alone.
  for (const TLmxReportPage& page : report_->Pages)
    for (const TLmxReportBand& band : page.Bands)
      if (band.Kind == TLmxBandKind::MasterData && NvxSameText(NvxWideToAnsi(band.DataSet), name)) return true;
  return false;
}

// Works in three passes: create all linked tables, connect them to their masters, then open them.
// The first pass must be complete before the second, so that RunTable finds a master's linked
// table whatever the order in tables_.
void ThvReport::LinkTables() {
  linkedTables_.clear();
  masterSources_.clear();
  struct TLink {
    dataset::TNvxTable* Table;
    dataset::TNvxTable* Master;
    std::string MasterFields, DetailFields;
  };
  std::vector<TLink> links;
  dataset::TNvxTable* primary = GetPrimaryTable();
  for (dataset::TNvxTable* table : tables_) {
    // The primary table is walked through its own cursor, the one that ApplyOrderAndSelection has
    // set up; a second table object would not have that order and selection.
    if (table == primary || !table->Active() || !BandWalks(*table)) continue;
    TLink link{table, nullptr, {}, {}};
    bool own = false;
    if (!MasterOf(*table, link.Master, link.MasterFields, link.DetailFields, own)) continue;
    // The table is then walked without a link, all other tables being handled as usual.
    if (link.Master == nullptr) {
      ShowReportError("Bericht: Die Verknüpfung der Tabelle " + Utf8OfWide(NvxAnsiToWide(table->Name())) +
                      " nennt keine Tabelle des Berichts als Master.");
      continue;
    }
    // The link goes to a second object on the same table. The one in tables_ remains unlinked and
    // serves as the fallback if this one does not open.
    auto linked = std::make_unique<dataset::TNvxTable>();
    linked->SetName(table->Name());
    linked->SetDatabaseName(table->DatabaseName());
    linked->SetTableName(table->TableName());
    linkedTables_.emplace_back(table, std::move(linked));
    links.push_back(std::move(link));
  }
  // A table of a chain hangs from its master's linked table.
  for (const TLink& link : links) {
    // If lines hang from orders and orders from customers, the primary table, the linked lines get
    // the linked orders as master, and the linked orders get the customers table itself.
    dataset::TNvxTable& linked = *RunTable(link.Table);
    try {
      auto source = std::make_unique<platform::dataset::TDataSource>();
      source->SetDataSet(RunTable(link.Master));
      linked.SetMasterFields(link.MasterFields);
      linked.SetDetailFields(link.DetailFields);
      linked.SetMasterSource(source.get());
      // The linked table holds only a plain pointer to its source, so masterSources_ keeps the
      // source alive for the run.
      masterSources_.push_back(std::move(source));
    } catch (const std::exception& Failure) {
      ShowReportError("Bericht: Die Tabelle " + Utf8OfWide(NvxAnsiToWide(link.Table->Name())) +
                      " kann nicht verknüpft werden.\n" + Failure.what());
      // The local source ends with the try block, so the linked table must not keep pointing to
      // it.
      linked.SetMasterSource(nullptr);
    }
  }
  for (auto& [original, linked] : linkedTables_) {
    try {
      linked->Open();
    } catch (const std::exception& Failure) {
      std::string text(kMsgTableOpenFailed);
      text.replace(text.find("%s"), 2, Utf8OfWide(NvxAnsiToWide(original->TableName())));
      ShowReportError(text + "\n" + Failure.what());
    }
  }
  // A linked table that did not open is walked as the table itself.
  std::erase_if(linkedTables_, [](const auto& Pair) { return !Pair.second->Active(); });
  // The linked tables have cursors only now, and they replace those of the original tables in the
  // module.
  BindModuleTables();
}

void ThvReport::LoadFromFile(std::string_view FileName) {
  LoadFromBytes(ReadReportFile(FileName));
  // Set last, so a load that throws keeps the former file name.
  fileName_ = std::string(FileName);
}

void ThvReport::LoadFromBytes(std::span<const uint8_t> Bytes) {
  // Happens before anything is read: after a failed load the former report's pages are gone.
  if (report_ != nullptr) report_->Pages.clear();
  ThvReportFileContent content = ReadReportFileBytes(Bytes);
  // Checked before the members are replaced, so a foreign stream leaves Order, Selection and
  // OldLayout as they were. A file without a stream passes.
  if (!content.EngineStream.empty() && !LmxIsReportStream(content.EngineStream))
    throw EReportFile(std::string(kMsgForeignReportStream));
  Order = std::move(content.Order);
  Selection = std::move(content.Selection);
  OldLayout = std::move(content.OldLayout);
  // Without an attached report the order, selection and old layout are still taken over.
  if (report_ == nullptr) return;
  if (OldLayout != nullptr) {
    ConvertOldReport(*OldLayout, primaryTableName_, *report_);
  } else if (!content.EngineStream.empty()) {
    // Read into a local report first, so a damaged stream throws before the attached report's data
    // sets and settings are overwritten.
    TLmxReport read;
    LmxReadReportStream(read, content.EngineStream);
    // The tables given before loading name the data sets; without them the stream's stay.
    if (!tables_.empty()) read.DataSets = WithStoredLinks(report_->DataSets, read.DataSets);
    // The table chosen by SetPrimaryTable overrides the main data set named in the stream.
    if (GetPrimaryTable() != nullptr) read.MainDataSet = report_->MainDataSet;
    *report_ = std::move(read);
  }
}

std::vector<uint8_t> ThvReport::SaveToBytes() const {
  // With no pages there is no layout to write, and the file holds just the order and selection
  // with an empty stream.
  if (report_ == nullptr || !report_->HasPages()) return ReportFileBytes(Order, Selection, {});
  return ReportFileBytes(Order, Selection, LmxWriteReportStream(*report_));
}

void ThvReport::SaveToFile(std::string_view FileName) const { WriteReportFile(FileName, SaveToBytes()); }

// The primary table's cursor: a selection marks the matching records, which
// are then shown alone in record-number order (with "Markierung" they join
// the records marked before); without one the order names "Markierung" (the marked records),
// "Nummer" (record numbers) or an index.
void ThvReport::ApplyOrderAndSelection() {
  dataset::TNvxTable* primary = GetPrimaryTable();
  if (primary == nullptr || !primary->Active()) return;
  const int16_t cursor = primary->CursorHandle();
  // A negative result means failure; each later step runs only while result is not negative, so
  // the first error is the one reported.
  int32_t result = 0;
  if (!Selection.empty()) {
    constexpr int16_t kAddMarks = 1;
    const bool marked = Order == "Markierung";
    // The matching records in the named index's order, or the table's
    // current index's when no order is named; "Nummer": record order.
    const std::string sortIndex = marked ? std::string() : Order.empty() ? CurrentIndexName() : Order;
    if (!marked) (void)NvxCursorSetMarkedOnly(cursor, 0); // ends a former run's selection; refused when off
    // Marking starts from the record-number index with the old marks cleared. With "Markierung"
    // both steps are skipped, because the existing marks must survive.
    if (!marked) result = NvxCursorSetIndex(cursor, "Nummer", 0);
    if (result >= 0 && !marked) result = NvxCursorClearMarks(cursor);
    if (result >= 0) result = NvxCursorMarkMatching(cursor, NvxAnsiToWide(Selection).c_str(), kAddMarks, nullptr);
    // The index set above has replaced the table's own, so the wanted one is set again: with Order
    // empty and the table on index "Name", that is "Name". An empty sortIndex leaves the cursor's
    // index as it is.
    if (result >= 0 && !sortIndex.empty()) result = NvxCursorSetIndex(cursor, sortIndex.c_str(), 0);
    if (result >= 0) result = NvxCursorSetMarkedOnly(cursor, 1);
  } else if (!Order.empty()) {
    // With neither order nor selection the cursor is left unchanged and result stays 0.
    result = NvxCursorSetIndex(cursor, Order.c_str(), Order == "Markierung" ? 1 : 0);
  }
  if (result < 0) {
    char message[512] = {};
    int16_t number = 0;
    (void)NvxGetLastError(Session(), &number, message, sizeof message - 1);
    throw EReportRun(Utf8OfWide(NvxAnsiToWide("Bericht: Sortierung \"" + Order + "\" oder Selektion \"" + Selection +
                                              "\": " + message)));
  }
  // The index or the set of visible records may have changed, so the table is put on its first
  // record again.
  primary->First();
}

void ThvReport::MarkBandsToStretch() {
  // The flags are added to the model itself and stay after the run; setting them again changes
  // nothing. Page footers keep theirs, and report_ must not be null, which Prepare checks.
  for (TLmxReportPage& page : report_->Pages)
    for (TLmxReportBand& band : page.Bands)
      if (band.Kind != TLmxBandKind::PageFooter) band.Flags |= LmxBandFlag::Stretch | LmxBandFlag::Split;
}

const TLmxPreparedReport& ThvReport::Prepare() {
  if (report_ == nullptr) throw ELmxReportError("Kein Bericht angeschlossen");
  // The order of these steps matters: the primary cursor gets its records first, then the details
  // are linked, and only then are the tables bound to the engine. Both steps need the tables
  // opened by SetPrimaryTable.
  ApplyOrderAndSelection();
  LinkTables();
  MarkBandsToStretch();
  // The page total is known only after a full pass. The flag is only switched on here, so a report
  // already set to two passes keeps that.
  if (LmxReportUsesTotalPages(*report_)) report_->TwoPass = true;
  TEvaluator evaluator(*this);
  TLmxReportEngine engine(*report_, evaluator);
  // The engine is given references to these objects; holding them by pointer keeps their addresses
  // fixed while the vector grows.
  std::vector<std::unique_ptr<TTableDataSet>> dataSets;
  for (dataset::TNvxTable* table : tables_) {
    dataset::TNvxTable* run = RunTable(table);
    if (!run->Active()) continue;
    dataSets.push_back(std::make_unique<TTableDataSet>(*run, module_));
    // Bound under the original table's name, which the bands use, while the records come from the
    // linked table if there is one.
    engine.BindDataSet(ReportDataSetName(*table), *dataSets.back());
  }
  prepared_ = engine.Prepare();
  // Releases the report object if the engine's run has left it registered.
  if (reportObject_ >= 0) evaluator.EndDoc();
  // prepared_ has already been replaced here, so after this exception it holds the failed run's
  // result and not the one before.
  if (!prepared_.Errors.empty())
    throw EReportRun(Utf8OfWide(LmxReportEndMessage(LmxReportErrorText(prepared_.Errors))));
  return prepared_;
}

// Draws the result of the last Prepare without running the report again, so Prepare must come
// first and later changes to the report do not show.
void ThvReport::Print(ThvRenderer& Renderer) const { LmxRenderPrepared(prepared_, Renderer); }

} // namespace nvx::reporting
