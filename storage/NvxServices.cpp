/*
 * Builds and tears down the state one session shares, and carries out its error recording, logging
 * and text comparison. The constructor sets up the value stack first, since the sorter and
 * variables are built over it, and the destructor frees them in reverse. Failures pass through
 * SetError, which stores the negated code and its argument and, at log level 2 or above, also
 * writes a line through WriteLogLine. The log opens in the private folder under the session
 * number, so both are read when SetLogLevel leaves level 0. Byte and wide comparisons go to the
 * loaded collation driver, or to the built-in routines when there is none.
 */
#include "storage/NvxServices.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxMessages.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "foundation/NvxString.h"
#include "foundation/hvFileSystem.h"
#include "platform/PathResolve.h"
#include "platform/PrivateTempFolder.h"
#include "platform/ProgramPath.h"
#include "storage/NvxCoder.h"
#include "storage/NvxCollationDriver.h"
#include "storage/NvxEngineLog.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

namespace {

// Longest text, in bytes, that CompareShortStrings looks at and that SetCompileError hands to the
// evaluator.
constexpr size_t kMaxShortString = 255;
constexpr std::u16string_view kLogSource = u"Services";

// The flag number a collation driver takes: it knows case and prefix only.
int32_t DriverFlags(TNvxCollateFlags Flags) noexcept {
  return static_cast<uint8_t>(Flags & (TNvxCollateFlags::CaseSensitive | TNvxCollateFlags::Prefix));
}

bool EndsWithSeparator(std::string_view path) { return !path.empty() && platform::IsPathSeparator(path.back()); }

// An empty path stays empty; adding a separator would turn it into the root folder "/".
std::string WithTrailingSeparator(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !EndsWithSeparator(result)) result += '/';
  return result;
}

// Returns a view into the caller's text, not a copy, so the text must outlive the result.
std::string_view Cut(std::string_view text, size_t length) { return text.substr(0, std::min(text.size(), length)); }

// The drivers folder beside the program; empty when the program's folder is unknown.
std::string DefaultDriverDir() {
  const std::string folder = platform::ProgramFolder();
  // Without this check the result would be the relative path "drivers/", which depends on the
  // current directory.
  if (folder.empty()) return {};
  return WithTrailingSeparator(NvxUtf8ToAnsi(folder)) + "drivers/";
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TNvxServices::TNvxServices(uint16_t Handle) : handle_(Handle), random_(std::random_device{}()) {
  stack_ = std::make_unique<TNvxStack>();
  sorter_ = std::make_unique<TNvxSorter>(*stack_);
  variables_ = NvxCreateVariables(*stack_, *sorter_);
  externalCalls_ = NvxCreateExternalCalls();
  SetPrivateDir({});
  driverDir_ = DefaultDriverDir();
}

// The log is closed while the rest of the object still exists. The sorter and the variables were
// built over the stack, so the stack goes after them.
TNvxServices::~TNvxServices() {
  // The database's and the directory's file systems belong to the page manager.
  sideFS_.reset();
  try {
    // Going to level 0 writes the closing line first, and that write can throw; an exception must
    // not leave a destructor.
    SetLogLevel(0);
  } catch (...) {
    // The closing line could not be written; the log closes all the same.
  }
  CloseLog();
  solver_.reset();
  coder_.reset();
  externalCalls_.reset();
  variables_.reset();
  sorter_.reset();
  stack_.reset();
  ResetCollation();
}

// ---------------------------------------------------------------------------
// Identity and settings

void TNvxServices::SetSessionName(std::string_view Name) { sessionName_ = Cut(Name, kMaxSessionNameLength); }

void TNvxServices::SetHostText1(std::string_view Text) { hostText1_ = Cut(Text, kMaxHostTextLength); }

void TNvxServices::SetHostText2(std::string_view Text) { hostText2_ = Cut(Text, kMaxHostTextLength); }

void TNvxServices::DrawSessionId() {
  // Both bounds are inclusive, so the draw gives 0 to 2147483646, and the loop repeats on 0.
  std::uniform_int_distribution<uint32_t> draw(0, 0x7FFFFFFEu); // below 2^31 - 1
  do {
    SessionId = draw(random_);
  } while (SessionId == 0);
  SetSessionName(std::to_string(SessionId));
}

uint32_t TNvxServices::RandomBelow(uint32_t Limit) {
  hvPrecondition(Limit > 0, "RandomBelow needs a limit above 0");
  // The distribution includes its upper bound, hence Limit - 1: a Limit of 6 gives 0 to 5. With 0
  // the subtraction would wrap to the largest 32-bit value, which the precondition rules out.
  return std::uniform_int_distribution<uint32_t>(0, Limit - 1)(random_);
}

void TNvxServices::SetPrivateDir(std::string_view Dir) {
  // The temporary folder's name arrives as UTF-8 and is converted to the code page; a given Dir is
  // taken as it stands.
  const std::string dir = Dir.empty() ? NvxUtf8ToAnsi(platform::MakePrivateTempFolder()) : std::string(Dir);
  privateDir_ = WithTrailingSeparator(dir);
  // A folder that cannot be made shows when the log or a temporary table is created there.
  hvForceDirectories(privateDir_);
}

// ---------------------------------------------------------------------------
// Language core and file systems

void TNvxServices::SetCoder(std::unique_ptr<TNvxCoder> Coder) { coder_ = std::move(Coder); }

void TNvxServices::SetSolver(std::unique_ptr<TNvxSolver> Solver) { solver_ = std::move(Solver); }

void TNvxServices::SetSideFileSystem(std::unique_ptr<ThvOSFileSystem> FS) { sideFS_ = std::move(FS); }

ThvFileSystem* TNvxServices::FileSystemForPath(std::string_view Path) const noexcept {
  // Dropping one trailing separator makes "/" count as empty, so it selects the database's file
  // system just as an empty Path does.
  if (EndsWithSeparator(Path)) Path.remove_suffix(1);
  return Path.empty() ? databaseFS_ : directoryFS_;
}

// ---------------------------------------------------------------------------
// Error state

void TNvxServices::SetError(int16_t Code, std::string_view Arg) noexcept {
  if (Code == NvxErr::RecordedErrorStands) return;
  // Stored negated, so error 3 is kept as -3. Code and argument are both set before logging
  // because GetErrorText reads them for the line.
  errorCode_ = static_cast<int16_t>(-Code);
  errorState_ = kEngineError;
  try {
    errorArg_ = Arg;
    if (Code != NvxErr::RecordNotFound && logLevel_ >= 2)
      WriteLogLine(2, u"Error " + NvxAnsiToWide(std::to_string(Code)), NvxAnsiToWide(GetErrorText()));
  } catch (...) {
    // Recording an error never fails: a log line that cannot be written is dropped.
  }
}

TNvxResult TNvxServices::Fail(int16_t Code, std::string_view Arg) {
  SetError(Code, Arg);
  return TNvxResult::Error(Code);
}

void TNvxServices::SetCompileError(int16_t Code, std::string_view Arg, bool Force, std::string_view Source,
                                   uint16_t Pos) {
  // An engine error already recorded keeps its code and argument here unless Force is set.
  if ((Force || errorState_ == kNoError) && Code != NvxErr::RecordedErrorStands) SetError(Code, Arg);
  // The states are ordered, so only an earlier compile error stops an unforced call. After a plain
  // engine error the source and position are still filled in and the state rises to kCompileError.
  if (!Force && errorState_ >= kCompileError) return;
  errorSource_ = Source;
  std::replace(errorSource_.begin(), errorSource_.end(), '\t', ' ');
  errorPos_ = Pos;
  errorState_ = kCompileError;
  if (solver_ != nullptr) solver_->SetErrorNumber(Code, Cut(Arg, kMaxShortString));
}

void TNvxServices::ClearError() noexcept {
  errorState_ = kNoError;
  errorCode_ = 0;
  errorArg_.clear();
  errorSource_.clear();
  errorPos_ = 0;
}

std::string TNvxServices::GetErrorText() const {
  // Recorded codes are negative, so 0 means there is no text to format.
  if (errorCode_ >= 0) return {};
  return NvxFormatEngineMessage(-int32_t{errorCode_}, errorArg_);
}

// ---------------------------------------------------------------------------
// Engine log

int16_t TNvxServices::SetLogLevel(int16_t Level) {
  if (logLevel_ == 0 && Level > 0) {
    if (OpenLog() != 0) return -NvxErr::ErrorWritingFile;
    // The level must be set before the opening line is written, because WriteLogLine drops
    // everything at level 0. A request for 9 becomes 4.
    logLevel_ = std::min(Level, kMaxLogLevel);
    WriteLogLine(1, kLogSource, u"Norvex log file opened");
    return 0;
  }
  if (logLevel_ > 0 && Level <= 0) {
    // The guard closes the log and resets the level even when writing the closing line throws. It
    // runs after the write, which needs the log still open.
    struct CloseOnExit {
      TNvxServices& services;
      ~CloseOnExit() { services.CloseLog(); }
    } closeOnExit{*this};
    WriteLogLine(1, kLogSource, u"Norvex log file closed");
    return 0;
  }
  // Reached when an open log changes level or a closed one is told to stay closed; a negative
  // Level becomes 0.
  logLevel_ = std::clamp<int16_t>(Level, 0, kMaxLogLevel);
  return 0;
}

int16_t TNvxServices::OpenLog() {
  if (log_ == nullptr) log_ = std::make_unique<TNvxEngineLog>();
  if (log_->Open(privateDir_, SessionId, keepOtherSessionLogs_)) return 0;
  // The level is still 0 here, so recording this error does not try to write to the log that
  // failed to open.
  return Fail(NvxErr::ErrorWritingFile, TNvxEngineLog::FileName(privateDir_, SessionId, 1)).Raw();
}

void TNvxServices::CloseLog() {
  if (log_ != nullptr) log_->Close();
  logLevel_ = 0;
}

void TNvxServices::WriteLogLine(int16_t Level, std::u16string_view Source, std::u16string_view Message) {
  if (logLevel_ > 0 && logLevel_ >= Level && log_ != nullptr) log_->WriteLine(Level, Source, Message);
}

// ---------------------------------------------------------------------------
// Collation

void TNvxServices::SetDriverDir(std::string_view Dir) { driverDir_ = WithTrailingSeparator(Dir); }

int16_t TNvxServices::SetCollation(std::string_view Name) { return SelectCollation(Name, true); }

int16_t TNvxServices::TestCollation(std::string_view Name) { return SelectCollation(Name, false); }

// Also the way back to the built-in collation once another name is taken, since SelectCollation
// refuses every differing name from then on.
void TNvxServices::ResetCollation() noexcept {
  driver_.reset();
  collationName_ = kBuiltInCollation;
}

int16_t TNvxServices::SelectCollation(std::string_view Name, bool Take) {
  // Asking again for the current name succeeds without loading anything, even when that name is
  // not the built-in one.
  if (Name == collationName_) return 0;
  // All tables of a session use one collation.
  if (collationName_ != kBuiltInCollation) {
    SetSolverErrorText(Name);
    return -NvxErr::OneLanguageDriverPerSession;
  }
  // An empty name takes no driver, so comparisons stay with the built-in routines. Once taken, it
  // still counts as the session's choice and blocks other names.
  if (Name.empty()) {
    if (Take) collationName_.clear();
    return 0;
  }
  std::unique_ptr<TNvxCollationDriver> driver;
  const TNvxCollationDriver::TLoadResult loaded = TNvxCollationDriver::Load(driverDir_, Name, driver);
  if (loaded.NameForErrorText) SetSolverErrorText(Name);
  // The driver moves into the session only on success. Otherwise, and for a mere test, the local
  // pointer releases it on return.
  if (loaded.Result == 0 && Take) {
    driver_ = std::move(driver);
    collationName_ = Name;
  }
  return loaded.Result;
}

void TNvxServices::SetSolverErrorText(std::string_view Name) {
  if (solver_ != nullptr) solver_->ErrorText = NvxAnsiToWide(Name);
}

int TNvxServices::CompareShortStrings(std::string_view A, std::string_view B, TNvxCollateFlags Flags) const noexcept {
  // Bytes past the 255th never affect the result: two texts that differ only at byte 256 are
  // compared as the same 255 bytes.
  A = Cut(A, kMaxShortString);
  B = Cut(B, kMaxShortString);
  return CompareBuffers(A.data(), B.data(), static_cast<int32_t>(A.size()), static_cast<int32_t>(B.size()), Flags);
}

int TNvxServices::CompareBuffers(const char* A, const char* B, int32_t LengthA, int32_t LengthB,
                                 TNvxCollateFlags Flags) const noexcept {
  if (driver_ != nullptr) return driver_->CompareL(A, B, LengthA, LengthB, DriverFlags(Flags));
  return NvxCollateCompare(A, B, LengthA, LengthB, Flags);
}

int TNvxServices::CompareWideBuffers(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                                     TNvxCollateFlags Flags) const noexcept {
  // Lengths count UTF-16 units, not bytes, as CompareWideStrings passes them.
  if (driver_ != nullptr) return driver_->CompareW(A, B, LengthA, LengthB, DriverFlags(Flags));
  return NvxCollateCompareW(A, B, LengthA, LengthB, Flags);
}

int TNvxServices::CompareWideStrings(std::u16string_view A, std::u16string_view B,
                                     TNvxCollateFlags Flags) const noexcept {
  return CompareWideBuffers(A.data(), B.data(), static_cast<int32_t>(A.size()), static_cast<int32_t>(B.size()), Flags);
}

// The open upper bound of key ranges.
std::string TNvxServices::HighString(int32_t N) { return std::string(static_cast<size_t>(std::max(N, 0)), '\x7F'); }

// A negative N gives an empty text; cast directly to size_t it would become a huge length.
std::u16string TNvxServices::HighWideString(int32_t N) {
  return std::u16string(static_cast<size_t>(std::max(N, 0)), u'\x7F');
}
