// Settings lines of jobs, applied at compile and at run time.

#include "runtime/interpreter/NvxJobSettingsApply.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/NvxCodePage.h"
#include "runtime/jobsyntax/NvxJobFontDefinition.h"
#include "runtime/jobsyntax/NvxJobSettings.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

namespace {

constexpr int32_t kPageNumberVariable = 5;

// The page number is held twice, in the job's flags and in the system variable at
// kSystemVariableBase plus kPageNumberVariable. Both are written here so that code reading either
// one sees the same number.
void SetPageNumber(TNvxJobSettingsTarget& T, int32_t Value) {
  T.Flags.PageNumber = Value;
  TNvxVariant number;
  number.SetInteger(Value);
  (void)T.PrintOut.Services().Variables().SetValue(
      static_cast<uint16_t>(TNvxVariables::kSystemVariableBase + kPageNumberVariable), number);
}

// A target without a session counts as not aborted, so a missing session alone does not cut a line
// short.
bool Aborted(const TNvxJobSettingsTarget& T) { return T.Session != nullptr && T.Session->Aborted != 0; }

// One setting; false when it stops the line (ST).
bool Apply(const TNvxJobSettingItem& Item, bool CompileTime, TNvxJobSettingsTarget& T, TNvxSettingsOutcome& Out) {
  namespace S = NvxJobSetting;
  TNvxPrintOut& p = T.PrintOut;
  // The value arrives unsigned. The margins, the unit and the steps cast it to int16_t, so 65535
  // reaches them as -1, while PL, PW, CP and VL pass it on as it is.
  const uint16_t v = Item.Value;
  const bool flag = v != 0;
  const bool run = !CompileTime;
  switch (Item.Number) {
  case S::PA:
    if (run) {
      // The flag is cleared first, so the callback already finds PageStarted false. NewPage is
      // tested because calling an empty std::function throws.
      p.SetReportFlag(NvxReportByte::PageStarted, false);
      if (T.NewPage) T.NewPage();
    }
    break;
  case S::EC: T.Flags.TrapErrors = flag; break;
  case S::MT: p.SetTopMargin(static_cast<int16_t>(v), CompileTime); break;
  case S::PO: p.SetLeftMargin(static_cast<int16_t>(v), CompileTime); break;
  case S::PL: p.SetPageLength(v, CompileTime); break;
  case S::PW: p.SetPageWidth(v, CompileTime); break;
  // Not held back at compile time, so the compile pass also sets the page number and its system
  // variable.
  case S::PN: SetPageNumber(T, v); break;
  case S::FF: p.PageSettings()[NvxPageSetting::FF] = flag ? 1 : 0; break;
  case S::CP:
    // Breaks the page only when one has begun and the print-out reports that v does not fit; the
    // tests run left to right, so NeedsNewPage is not asked before a page has begun.
    if (run && p.ReportFlag(NvxReportByte::PageBegun) && p.NeedsNewPage(v) && T.NewPage) T.NewPage();
    break;
  case S::NL:
    if (run) T.Flags.SuppressNextLineEnd = true;
    break;
  case S::ST:
    if (run) {
      // Marking the session aborted makes later tests of that flag end too, such as the one before
      // an output line. Out.Stop tells the caller even when there is no session, and returning
      // false leaves the rest of the line unread.
      if (T.Session != nullptr) T.Session->Aborted = 1;
      Out.Stop = true;
      return false;
    }
    break;
  case S::GP: p.SetReportFlag(NvxReportByte::GP, flag); break;
  case S::HE: p.SetReportFlag(NvxReportByte::HE, flag); break;
  case S::AK: T.Flags.AK = flag; break;
  case S::NB:
    if (run) T.Flags.CheckUserAbort = !flag;
    break;
  // Stored inverted: DE 0 writes byte 1 and any other value writes 0. NvxReadJobSetting turns it
  // round again, so both must change together.
  case S::DE: p.PageSettings()[NvxPageSetting::DE] = v == 0 ? 1 : 0; break;
  case S::RW: p.PageSettings()[NvxPageSetting::RW] = static_cast<uint8_t>(v); break;
  case S::GC:
    if (run) p.SetReportFlag(NvxReportByte::GC, flag);
    break;
  case S::HL:
    // Zero is passed on as -1, which keeps HL 0 distinct from a rule with a real value.
    if (run) p.HorizontalRule(flag ? v : -1);
    break;
  case S::AB:
    if (CompileTime) {
      // Must be computed before LineEnds is overwritten, since it compares the new value with the
      // old state. With LineEnds false, AB 0 gives true; with LineEnds already true, it gives
      // false.
      Out.LineEndsTurnedOn = !flag && !T.Flags.LineEnds;
      T.Flags.LineEnds = !flag;
    }
    break;
  case S::PS:
    if (run) p.SetReportFlag(NvxReportByte::PS, flag);
    break;
  // Accepted without effect; without these cases the names would reach the default branch and be
  // refused as errors.
  case S::DF:
  case S::DB:
    break;
  case S::MR: p.SetRightMargin(static_cast<int16_t>(v), CompileTime); break;
  case S::MB: p.SetBottomMargin(static_cast<int16_t>(v), CompileTime); break;
  case S::MM: p.SetUnit(static_cast<int16_t>(v)); break;
  case S::HF:
    if (run) p.SetReportFlag(NvxReportByte::HF, flag);
    break;
  case S::FL:
    if (run) p.SetReportFlag(NvxReportByte::FL, flag);
    break;
  case S::EV:
    if (run) p.EndVerticalRules();
    break;
  case S::DY:
    if (run) {
      // The step is kept in the page settings and also handed to the print-out. Changing one
      // without the other would let the two differ; DX below follows the same rule.
      NvxWriteInt16(p.PageSettings(), NvxPageSetting::DY, static_cast<int16_t>(v));
      p.SetVerticalStep(static_cast<int16_t>(v));
    }
    break;
  case S::DX:
    if (run) {
      NvxWriteInt16(p.PageSettings(), NvxPageSetting::DX, static_cast<int16_t>(v));
      p.SetHorizontalStep(static_cast<int16_t>(v));
    }
    break;
  case S::VL:
    if (run) p.VerticalRuleAt(v);
    break;
  case S::HT:
    if (CompileTime) T.Flags.TagConversion = flag;
    break;
  case S::SV:
    // The flag is kept even without a solver, and it is the flag, not the solver, that
    // NvxReadJobSetting reads back.
    T.Flags.StrictTyping = flag;
    if (T.Solver != nullptr) (void)T.Solver->SetStrictTyping(flag);
    break;
  default:
    // Settings earlier in the line stay applied: in ".PL 66, XX 1" the page length is already set
    // when XX is refused. ErrorPosition points at the refused item.
    Out.Error = NvxErr::CommandNotAllowedHere;
    Out.ErrorArgument = Item.Name;
    Out.ErrorPosition = Item.Position;
    return false;
  }
  return true;
}

} // namespace

// Takes the settings one by one from the reader and applies each before reading the next, so a
// later setting sees the effects of an earlier one. The loop ends when the reader has no more
// items, when Apply returns false, or at run time when the session is aborted.
TNvxSettingsOutcome NvxApplyJobSettings(std::string_view Line, bool CompileTime, TNvxJobSettingsTarget& Target) {
  TNvxSettingsOutcome outcome;
  TNvxSettingsLineReader reader(Line);
  TNvxJobSettingItem item;
  // An aborted run stops the rest of its line; a compile reads the whole line
  // whatever the last run left behind.
  while ((CompileTime || !Aborted(Target)) && reader.Next(item))
    if (!Apply(item, CompileTime, Target, outcome)) break;
  // Set however the loop ended, so after an error or ST it is the reader's place behind the item
  // that stopped the line.
  outcome.RestPosition = reader.Position();
  return outcome;
}

// Only one leading dot is removed. Settings that can be written but have no case here, such as PN,
// CP or DY, read as 0 just like unknown names.
int32_t NvxReadJobSetting(std::string_view Name, TNvxJobSettingsTarget& Target) {
  namespace S = NvxJobSetting;
  if (!Name.empty() && Name.front() == '.') Name.remove_prefix(1);
  TNvxPrintOut& p = Target.PrintOut;
  const TNvxUnitBlock& page = p.PageSettings();
  switch (NvxJobSettingNumber(Name)) {
  case S::EC: return Target.Flags.TrapErrors ? 1 : 0;
  case S::MT: return NvxReadInt16(page, NvxPageSetting::TopMargin);
  case S::PO: return NvxReadInt16(page, NvxPageSetting::LeftMargin);
  case S::MR: return NvxReadInt16(page, NvxPageSetting::RightMargin);
  case S::MB: return NvxReadInt16(page, NvxPageSetting::BottomMargin);
  // The height is stored in the print-out's own scale, so it is converted back to the units in
  // which PL was given; PW does the same across the page.
  case S::PL: return p.UnscaleY(NvxReadInt32(page, NvxPageSetting::PageHeight));
  case S::PW: return p.UnscaleX(NvxReadInt32(page, NvxPageSetting::PageWidth));
  case S::FF: return page[NvxPageSetting::FF];
  case S::GP: return p.ReportFlag(NvxReportByte::GP) ? 1 : 0;
  case S::HE: return p.ReportFlag(NvxReportByte::HE) ? 1 : 0;
  case S::GC: return p.ReportFlag(NvxReportByte::GC) ? 1 : 0;
  case S::PS: return p.ReportFlag(NvxReportByte::PS) ? 1 : 0;
  case S::HF: return p.ReportFlag(NvxReportByte::HF) ? 1 : 0;
  case S::FL: return p.ReportFlag(NvxReportByte::FL) ? 1 : 0;
  case S::AK: return Target.Flags.AK ? 1 : 0;
  // The flag has the opposite sense of the setting: NB 1 clears CheckUserAbort, and a cleared flag
  // reads back as 1.
  case S::NB: return Target.Flags.CheckUserAbort ? 0 : 1;
  case S::DE: return page[NvxPageSetting::DE] != 0 ? 0 : 1;
  case S::RW: return page[NvxPageSetting::RW];
  case S::MM: return p.Unit();
  case S::SV: return Target.Flags.StrictTyping ? 1 : 0;
  default: return 0;
  }
}

int16_t NvxDefineJobFont(TNvxPrintOut& PrintOut, std::string_view Definition, std::string& ErrorArgument) {
  TNvxFontDefinition parsed;
  if (!NvxParseFontDefinition(Definition, parsed)) {
    ErrorArgument.assign(1, '=');
    return NvxErr::Expected;
  }
  const TNvxPrintOutFont font{parsed.Alias, parsed.Face, parsed.Size, parsed.Bold, parsed.Italic, parsed.Underline};
  // Any nonzero result is reported as the same error, with the argument emptied so that no earlier
  // text is shown with it.
  if (PrintOut.DefineFont(font) != 0) {
    ErrorArgument.clear();
    return NvxErr::OutOfMemory;
  }
  return 0;
}

// Spaces at both ends are trimmed before the lookup, so " big " finds the font "big", and a failed
// lookup names the trimmed alias. The current font is left alone unless the alias is found.
int16_t NvxSelectJobFont(TNvxPrintOut& PrintOut, std::string_view Alias, bool Apply, std::string& ErrorArgument) {
  std::string alias(Alias);
  NvxTrimLeadingShort(alias, ' ');
  NvxTrimTrailingShort(alias, ' ');
  if (PrintOut.FindFont(alias) == 0) {
    ErrorArgument = alias;
    return NvxErr::UnknownIdentifier;
  }
  PrintOut.SelectFont(NvxAnsiToWide(alias), Apply);
  return 0;
}
