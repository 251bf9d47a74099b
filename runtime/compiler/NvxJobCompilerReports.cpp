// The job compiler: report jobs. Sections, the data section's main loop,
// sub-reports and the data statements (relation, filter, selection,
// setaccess, sortby, aggregates).
//
//   report / letter        the job's kind, first line only
//   prolog .. epilog       op 2 ends the section before; the section table
//                          gets the position behind it
//   data                   op 8 with the main loop's record, completed at
//                          "epilog" or at the end (continue position: the
//                          op 2 that ends the data section)
//   sub cond / endsub key  op 8 with the sub-report's record; its body; op 2
//   group expr             "G_Neu=expr" defined as a formula variable whose
//                          number the report block keeps

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobWords.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxServices.h"

namespace K = NvxJobKind;
namespace Section = NvxJobSection;

namespace {

// Section::None doubles as the answer "not a section line": CompileReportStatement then goes on to
// its own switch. A new section kind needs a case here, or it ends up there unhandled.
uint8_t SectionOf(uint8_t Kind) {
  switch (Kind) {
  case K::Prolog: return Section::Prolog;
  case K::Header: return Section::Header;
  case K::Footer: return Section::Footer;
  case K::Group:
  case K::GroupHeader: return Section::Group;
  case K::GroupFooter: return Section::GroupFooter;
  case K::Data: return Section::Data;
  case K::Epilog: return Section::Epilog;
  default: return Section::None;
  }
}

// CompileDataStatement is the caller, and it gets five kinds from CompileReportStatement, so the
// default case stands for sortby.
uint8_t OpcodeOf(uint8_t Kind) {
  switch (Kind) {
  case K::Relation: return NvxJobOp::SetRelations;
  case K::Filter: return NvxJobOp::SetFilter;
  case K::Selection: return NvxJobOp::SetSelection;
  case K::SetAccess: return NvxJobOp::SetAccessPath;
  default: return NvxJobOp::SetIndex;
  }
}

// The only table of a set; Empty when it has none, 0 when several.
TNvxRltnIdx OnlyTable(const TNvxRltnSet& Set, TNvxRltnIdx Empty) {
  TNvxRltnIdx found = 0;
  for (TNvxRltnIdx slot = 1; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(Set, slot)) continue;
    // Slots count from 1, which leaves 0 free to mean several tables. With members 3 and 5 the
    // walk stops at 5 and returns 0; with 3 alone it returns 3.
    if (found != 0) return 0;
    found = slot;
  }
  return found != 0 ? found : Empty;
}

} // namespace

bool TNvxJobCompiler::ReportStatementTakesDynamic(uint8_t Kind) noexcept {
  return Kind == K::Relation || Kind == K::Filter || Kind == K::Selection || Kind == K::SetAccess || Kind == K::Sub;
}

// Returns false only for a kind that is no report statement. A statement that was recognised but
// failed still gives true, so the outcome has to be read from the failure state.
bool TNvxJobCompiler::CompileReportStatement(uint8_t Kind, std::string_view Argument, int32_t Column, bool Dynamic,
                                             std::string_view Text) {
  if (const uint8_t section = SectionOf(Kind); section != Section::None) {
    CompileSection(section, Argument, Column, Text);
    return true;
  }
  switch (Kind) {
  case K::Report:
  case K::Letter: CompileReportKind(Kind == K::Report, Text); return true;
  case K::Sub: CompileSub(Argument, Column, Dynamic); return true;
  case K::EndSub: CompileEndSub(Argument, Column, Text); return true;
  case K::Relation:
  case K::Filter:
  case K::Selection:
  case K::SetAccess:
  case K::SortBy: CompileDataStatement(Kind, Argument, Column, Dynamic); return true;
  case K::Aggregates: CompileAggregates(Argument, Column); return true;
  default: return false;
  }
}

// Sets the state that the other report methods build on and must run before the first line is
// compiled. section_ at None marks a plain job until a first line or a section says otherwise, and
// mainLoopAt_ at 0 means no loop record is waiting.
void TNvxJobCompiler::StartReportCompile(int32_t BodyStart) {
  sections_ = TNvxJobSections{};
  sections_[Section::Body] = BodyStart;
  section_ = Section::None;
  reportSections_ = false;
  codeLineSeen_ = false;
  noteTables_ = true;
  subReports_.clear();
  mainLoopAt_ = 0;
  selectionTables_ = TNvxRltnSet{};
  printOut_.ResetJobFlags();
  // Only a form letter starts a page per record; plain jobs and jobs of
  // sections without a first line are reports.
  printOut_.SetReportFlag(NvxReportByte::Report, true);
}

void TNvxJobCompiler::CompileReportKind(bool Report, std::string_view Text) {
  if (codeLineSeen_ || includeDepth_ > 0) return Fail(NvxErr::ReportSectionsOutOfOrder, Text, 1);
  printOut_.SetReportFlag(NvxReportByte::Report, Report);
  reportSections_ = true;
  // A letter stays at None. Its tables are therefore noted by NoteTables from the start, data
  // statements are refused until a section that allows them opens, and without any section
  // FinishReport treats it like a plain job.
  if (Report) section_ = Section::Body;
}

void TNvxJobCompiler::CompileSection(uint8_t Number, std::string_view Argument, int32_t Column,
                                     std::string_view Text) {
  if (!blocks_.empty()) return Fail(NvxErr::BlockNotClosed, BlockName(blocks_.back().Kind), 1);
  if (!subReports_.empty()) {
    // The error is reported at the line of the innermost open sub, not at the section line that
    // revealed it.
    unit_.LineNo = subReports_.back().LineNo;
    return Fail(NvxErr::SubreportEndNotFound, "", 1);
  }
  // Section numbers must rise strictly, so a section can neither repeat nor follow a later one;
  // leaving one out is fine. Includes cannot open sections.
  if (includeDepth_ > 0 || Number <= section_) return Fail(NvxErr::ReportSectionsOutOfOrder, Text, 1);
  if (Number != Section::Group) {
    int32_t pos = Column;
    std::string rest;
    if (const int16_t e = NvxCheckStatementRest(Text, pos, rest)) return Fail(e, rest, pos);
  }
  // Taken before the Stop is written, because the main loop's continue position is that Stop
  // itself. The section table entry below is read after it and so points behind the Stop.
  const int32_t sectionEnd = code_.WritePosition();
  Emit(code_.Op(NvxJobOp::Stop));
  if (Failed()) return;
  if (section_ == Section::Data) CompleteMainLoop(sectionEnd);
  sections_[Number] = code_.WritePosition();
  section_ = Number;
  reportSections_ = true;
  if (Number == Section::Group) return CompileGroupExpression(Argument, Column);
  if (Number != Section::Data) return;
  // The main loop's record is completed when the data section ends.
  mainLoopAt_ = code_.WritePosition();
  // Reserves one opcode byte plus the fixed part of the record, to be overwritten in place by
  // PatchLoopRecord. CompleteMainLoop leaves the record's condition empty, and giving it one would
  // need more room than is kept here.
  const std::vector<uint8_t> placeholder(static_cast<size_t>(1 + kNvxDataLoopFixedSize));
  Emit(code_.Raw(placeholder));
}

void TNvxJobCompiler::CompileGroupExpression(std::string_view Argument, int32_t Column) {
  if (Argument.find_first_not_of(' ') == std::string_view::npos) return;
  coder_->DefaultSlot = PrimarySlot;
  int16_t error = 0;
  TNvxRltnSet tables{};
  const int32_t number = coder_->DefineSourceVariable(0, "G_Neu=" + std::string(Argument), error, tables);
  if (error != 0 || number <= 0) {
    // The coder counts positions in the prefixed text, so the six characters of the prefix come
    // off. An error at 9 with the argument in column 12 gives 3 and is reported in column 14. An
    // error inside the prefix is clamped to the argument's first character.
    const int32_t at = std::max<int32_t>(session_.Services().ErrorPos() - 6, 1); // behind "G_Neu="
    return Fail(error != 0 ? error : int16_t{NvxErr::TooManyVariables}, session_.Services().ErrorArg(),
                Column + at - 1);
  }
  NvxSetReportInt16(printOut_.ReportBlock(), NvxReportByte::GroupVariable, static_cast<int16_t>(number));
}

void TNvxJobCompiler::CompleteMainLoop(int32_t ContinuePosition) {
  // Makes the call harmless when no data section is open: FinishReport calls it for every job with
  // sections, also after an epilog has already completed the record. A real record never sits at
  // 0, since a Stop precedes it.
  if (mainLoopAt_ == 0) return;
  TNvxDataLoopRecord record;
  record.BodyTables = usedSlots_;
  record.ConditionTables = selectionTables_;
  record.ContinuePosition = ContinuePosition;
  record.LoopSlot = PrimarySlot;
  record.MainLoop = true;
  record.DynamicCondition = true;
  record.JobSelection = true;
  PatchLoopRecord(mainLoopAt_, record);
  mainLoopAt_ = 0;
}

// Overwrites without moving any code, so the encoded record must be as long as the bytes first
// emitted at that position. Whatever determines its length, such as the condition, has to be
// settled before the first emit.
void TNvxJobCompiler::PatchLoopRecord(int32_t RecordAt, const TNvxDataLoopRecord& Record) {
  std::vector<uint8_t> bytes = Record.Encode();
  bytes.insert(bytes.begin(), NvxJobOp::DataLoop);
  code_.Overwrite(RecordAt, bytes);
}

// OpenSubsBefore is the number of subs open when the unit began, so a nested unit answers only for
// those it opened itself. Nested units get no closing Stop and leave the main loop to the
// outermost one.
void TNvxJobCompiler::FinishReport(int32_t BodyStart, bool Nested, size_t OpenSubsBefore) {
  if (!Failed() && subReports_.size() > OpenSubsBefore) {
    unit_.LineNo = subReports_.back().LineNo;
    Fail(NvxErr::SubreportEndNotFound, "", 1);
  }
  if (Nested || Failed()) return;
  const int32_t jobEnd = code_.WritePosition();
  Emit(code_.Op(NvxJobOp::Stop));
  if (Failed()) return;
  if (section_ != Section::None) return CompleteMainLoop(jobEnd);
  // A plain job: its body is the data section when it reads table fields,
  // else the prolog; it runs after the first page start.
  sections_[Section::Body] = 0;
  // Needs a primary table as well as noted fields. A module is never wrapped, and its body goes
  // into the prolog entry. BodyStart remains the entry point in both cases.
  if (!ModuleMode && PrimarySlot != 0 && !RltnSetIsEmpty(usedSlots_)) {
    WrapInDataLoop(BodyStart);
    sections_[Section::Data] = BodyStart;
  } else {
    sections_[Section::Prolog] = BodyStart;
  }
}

void TNvxJobCompiler::NoteTables(const TNvxRltnSet& Slots) {
  if (!noteTables_) return;
  // Tables go to the innermost open sub alone and are not passed on to the subs around it or to
  // the main loop. Outside subs, only the data section and a job still without sections count, as
  // the latter may yet become a data loop.
  if (!subReports_.empty()) return RltnSetAdd(subReports_.back().Record.BodyTables, Slots);
  if (section_ == Section::None || section_ == Section::Data) RltnSetAdd(usedSlots_, Slots);
}

void TNvxJobCompiler::CountFooterLine() {
  if (section_ != Section::Footer) return;
  TNvxReportBlock& block = printOut_.ReportBlock();
  const int16_t lines = NvxReportInt16(block, NvxReportByte::FooterReserve);
  NvxSetReportInt16(block, NvxReportByte::FooterReserve, static_cast<int16_t>(lines + 1));
}

void TNvxJobCompiler::CompileSub(std::string_view Argument, int32_t Column, bool Dynamic) {
  if (!reportSections_ && !ModuleMode) return Fail(NvxErr::ReportSectionsOutOfOrder, "sub", 1);
  if (static_cast<int32_t>(subReports_.size()) >= kNvxMaxSubReports) return Fail(NvxErr::OutOfMemory, "", Column);
  TSubReport sub;
  sub.LineNo = unit_.LineNo;
  // A first-level sub-report of a module, the prolog or the epilog walks its
  // table as the job's main loop.
  sub.Record.MainLoop =
      subReports_.empty() && (ModuleMode || section_ == Section::Prolog || section_ == Section::Epilog);
  if (Argument.find_first_not_of(' ') != std::string_view::npos) {
    // The sub is not on the stack yet, so noting would add the condition's tables to the enclosing
    // loop's body tables. They are kept in ConditionTables instead, and only for a condition
    // compiled now, not for a dynamic one.
    noteTables_ = false;
    std::string code;
    if (Dynamic) {
      sub.Record.DynamicCondition = CompileStatements(Argument, Column, code);
    } else if (CompileCondition(Argument, Column, code)) {
      sub.Record.ConditionTables = coder_->Relations;
    }
    noteTables_ = true;
    if (Failed()) return;
    if (code.size() > kNvxMaxLoopCondition) return Fail(NvxErr::LongerThan255Characters, "", Column);
    sub.Record.Condition = std::move(code);
  }
  // The condition is already in the record here, so the bytes have their final length;
  // CompileEndSub later fills in the values known only after the body. Pushing the sub afterwards
  // directs the body's tables to it.
  sub.RecordAt = code_.WritePosition();
  std::vector<uint8_t> bytes = sub.Record.Encode();
  bytes.insert(bytes.begin(), NvxJobOp::DataLoop);
  Emit(code_.Raw(bytes));
  if (!Failed()) subReports_.push_back(std::move(sub));
}

void TNvxJobCompiler::CompileEndSub(std::string_view Argument, int32_t Column, std::string_view Text) {
  if (subReports_.empty()) return Fail(NvxErr::CommandNotAllowedHere, Text, 1);
  TSubReport sub = std::move(subReports_.back());
  subReports_.pop_back();
  Emit(code_.Op(NvxJobOp::Stop));
  if (Failed()) return;
  TNvxDataLoopRecord& record = sub.Record;
  // Lies behind the Stop that ends the body, unlike the main loop's continue position, which is
  // the Stop itself.
  record.ContinuePosition = code_.WritePosition();
  // One body table becomes the loop table, none gives the primary table, and several give 0. A
  // sort key cannot be compiled against 0, so the key branch must find a slot or fail.
  record.LoopSlot = OnlyTable(record.BodyTables, PrimarySlot);
  std::string key(Argument);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  if (!key.empty()) {
    record.Sorted = true;
    TNvxRltnIdx keySlot = static_cast<TNvxRltnIdx>(record.LoopSlot);
    if (keySlot == 0 && flags_.TrapErrors && RltnSetContains(record.BodyTables, PrimarySlot))
      keySlot = session_.LinkModel().PrimarySlot();
    if (keySlot == 0) return Fail(NvxErr::BadIndexDefinition, key, Column);
    TNvxShortIndexFieldList shortKey{};
    if (const int16_t e = coder_->CompileShortIndexKey(key, keySlot, shortKey); e < 0)
      return Fail(static_cast<int16_t>(-e), key, Column);
    std::copy(shortKey.begin(), shortKey.end(), record.SortKey.begin());
    TNvxIndexFieldList description{};
    IndexFieldsFromShort(description, shortKey);
    record.SortKeyLength = static_cast<int16_t>(NvxIndexKeyLength(description));
    record.LoopSlot = keySlot;
  }
  PatchLoopRecord(sub.RecordAt, record);
}

void TNvxJobCompiler::CompileDataStatement(uint8_t Kind, std::string_view Argument, int32_t Column, bool Dynamic) {
  if (section_ != Section::Body && section_ != Section::Prolog && section_ != Section::Epilog)
    return Fail(NvxErr::CommandNotAllowedInSection, "", 1);
  const uint8_t opcode = OpcodeOf(Kind);
  // The expression is evaluated at run time and its text handed to the same opcode, so none of the
  // checks below apply to it.
  if (Dynamic) {
    std::string expression;
    if (!CompileStatements(Argument, Column, expression)) return;
    EmitString(NvxJobOp::EvaluateText, expression);
    return Emit(code_.Op(opcode));
  }
  std::string text(Argument);
  if (Kind == K::Selection) {
    // Checked once; its tables join the main loop's condition tables.
    if (text.size() > kNvxMaxLoopCondition) return Fail(NvxErr::LongerThan255Characters, "", Column);
    std::string code;
    // The compiled condition serves only as a check and to collect tables; what is emitted is the
    // source text. Noting is off so that these tables count as condition tables, not body tables.
    noteTables_ = false;
    const bool compiled = CompileCondition(Argument, Column, code);
    noteTables_ = true;
    if (!compiled) return;
    RltnSetAdd(selectionTables_, coder_->Relations);
  } else if (Kind == K::SortBy) {
    // The mark is dropped from the emitted text too, not just for the check. The compiled key is
    // discarded.
    if (!text.empty() && text.front() == '!') text.erase(0, 1);
    TNvxShortIndexFieldList key{};
    if (coder_->CompileShortIndexKey(text, PrimarySlot, key) < 0) return Fail(NvxErr::BadIndexDefinition, text, Column);
  }
  EmitString(NvxJobOp::SetText, text);
  Emit(code_.Op(opcode));
}

void TNvxJobCompiler::CompileAggregates(std::string_view Argument, int32_t Column) {
  std::vector<std::string> items;
  size_t start = 0;
  // For "a,bc" the items start at offsets 0 and 2, and start then becomes 5, past the size of 4.
  // The <= lets an empty argument or a trailing comma still yield a last, empty item.
  while (start <= Argument.size()) {
    const size_t comma = std::min(Argument.find(',', start), Argument.size());
    std::string code;
    if (!CompileStatements(Argument.substr(start, comma - start), Column + static_cast<int32_t>(start), code)) return;
    items.push_back(std::move(code));
    start = comma + 1;
  }
  // Emitted only after every item has compiled, so a bad item leaves no half-written list. The
  // empty string closes the list.
  Emit(code_.Op(NvxJobOp::Aggregates));
  for (const std::string& item : items) Emit(code_.String(item));
  Emit(code_.String(""));
}
