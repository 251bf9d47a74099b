// ":System": decimal text addition, text similarity, time zones, Sleep.

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "runtime/system/NvxEasySystem.h"

namespace {

// Adds decimal numbers kept as text, measures how alike two texts are, converts time stamps
// between UTC and local time, and pauses the program. NvxStrAdd and NvxStrComp do the work on
// plain byte strings, and the members StrAdd and StrComp only convert the arguments from wide text
// and store the answer in cell 0. TSimilarity holds the state of one comparison and is built anew
// for each.
constexpr size_t kStrAddDigits = 40;
constexpr size_t kShortText = 255;

// Splits at the first point. A second one lands in Fraction and fails the digit test, as do signs
// and blanks. Either part may be empty, so ".5", "5." and an empty text are accepted.
bool SplitNumber(std::string_view Text, std::string& Whole, std::string& Fraction) {
  const size_t dot = Text.find('.');
  Whole = std::string(Text.substr(0, dot));
  Fraction = dot == std::string_view::npos ? std::string() : std::string(Text.substr(dot + 1));
  const auto digits = [](const std::string& S) {
    return std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
  };
  return digits(Whole) && digits(Fraction);
}

// The common-run measure of positions P in Second and Q in First (0-based).
class TSimilarity {
public:
  TSimilarity(std::string_view First, std::string_view Second)
      : first_(First), second_(Second), memo_((Second.size() + 1) * (First.size() + 1), -1) {}

  // Counts the equal run at P and Q, then tries two ways to go on and adds the better one. For
  // "ABCD" and "ABXD" the run "AB" counts 2, both scans meet at "D" for 1 more, and the measure is
  // 3. Each further call starts on an equal pair, so both positions grow and the recursion ends.
  int32_t Measure(size_t P, size_t Q) {
    if (P >= second_.size() || Q >= first_.size()) return 0;
    // The reference stays valid through the recursion because memo_ never changes its size. A
    // value of -1 marks a pair not yet measured.
    int32_t& kept = memo_[P * (first_.size() + 1) + Q];
    if (kept >= 0) return kept;
    size_t run = 0;
    while (P + run < second_.size() && Q + run < first_.size() && second_[P + run] == first_[Q + run]) ++run;
    const size_t p = P + run;
    const size_t q = Q + run;
    int32_t best = 0;
    // Scanning the second text, then the first, for the first equal pair.
    for (size_t k = p; k < second_.size(); ++k) {
      const size_t c = first_.find(second_[k], q);
      if (c != std::string_view::npos) {
        best = Measure(k, c);
        break;
      }
    }
    for (size_t e = q; e < first_.size(); ++e) {
      const size_t i = second_.find(first_[e], p);
      if (i != std::string_view::npos) {
        best = std::max(best, Measure(i, e));
        break;
      }
    }
    kept = static_cast<int32_t>(run) + best;
    return kept;
  }

private:
  std::string_view first_;
  std::string_view second_;
  std::vector<int32_t> memo_;
};

void SetText(TUserStackCell& Cell, std::u16string_view Text) {
  char16_t* buffer = Cell.TextBuffer();
  (void)SetWideResult(buffer, Text, 0);
  Cell.SetPointer(buffer);
}

} // namespace

bool NvxStrAdd(std::string_view A, std::string_view B, std::string& Sum) {
  std::string wholeA, fractionA, wholeB, fractionB;
  if (!SplitNumber(A, wholeA, fractionA) || !SplitNumber(B, wholeB, fractionB)) return false;
  const size_t decimals = std::max(fractionA.size(), fractionB.size());
  fractionA.resize(decimals, '0');
  fractionB.resize(decimals, '0');
  const size_t whole = std::max(wholeA.size(), wholeB.size());
  // The limit applies to the aligned width, with leading zeros counted: 30 whole digits in one
  // number and 11 decimals in the other are refused, though each text is shorter.
  if (whole + decimals > kStrAddDigits) return false;
  // Both numbers become digit strings of equal length without a point, so "12.50" and "7.25" are
  // added as "1250" and "0725".
  const std::string left = std::string(whole - wholeA.size(), '0') + wholeA + fractionA;
  const std::string right = std::string(whole - wholeB.size(), '0') + wholeB + fractionB;
  std::string digits(left.size(), '0');
  int carry = 0;
  for (size_t i = left.size(); i-- > 0;) {
    const int d = (left[i] - '0') + (right[i] - '0') + carry;
    digits[i] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  if (carry != 0) {
    if (digits.size() >= kStrAddDigits) return false; // the carry would be the 41st digit
    digits.insert(digits.begin(), '1');
  }
  // The point is placed by counting from the right, which holds even when a carry has lengthened
  // the digits: "1975" with 2 decimals gives "19" and "75". Leading zeros go, but zeros at the end
  // of the decimals stay.
  std::string integer = digits.substr(0, digits.size() - decimals);
  const size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  Sum = decimals == 0 ? integer : integer + "." + digits.substr(digits.size() - decimals);
  return true;
}

double NvxStrComp(std::string_view A, std::string_view B) {
  // Only the first 255 bytes of each text count, which also bounds the table of TSimilarity.
  const std::string_view first = A.substr(0, kShortText);
  const std::string_view second = B.substr(0, kShortText);
  if (first.empty() || second.empty()) return first.empty() && second.empty() ? 1.0 : 0.0;
  TSimilarity similarity(first, second);
  // The measure is doubled because a common run lies in both texts: 3 common bytes in two texts of
  // 4 give 6 / 8 = 0.75.
  return 2.0 * similarity.Measure(0, 0) / static_cast<double>(first.size() + second.size());
}

int16_t TSystemEasyObject::StrAdd(TUserStack& Stack) {
  std::string sum;
  if (!NvxStrAdd(NvxWideToAnsi(Stack.Text(2)), NvxWideToAnsi(Stack.Text(3)), sum))
    return Fail(-128, NvxWideToAnsi(Stack.Text(2)) + " + " + NvxWideToAnsi(Stack.Text(3)));
  SetText(Stack[0], NvxAnsiToWide(sum));
  return 0;
}

int16_t TSystemEasyObject::StrComp(TUserStack& Stack) {
  Stack[0].SetReal(NvxStrComp(NvxWideToAnsi(Stack.Text(2)), NvxWideToAnsi(Stack.Text(3))));
  return 0;
}

int16_t TSystemEasyObject::ConvertTime(TUserStack& Stack, bool ToLocal) {
  const TNvxTimeStampRec stamp = NvxDoubleToTimeStamp(Stack[2].Real());
  // The lower bound of 1 January 1602 applies only with extMode_; otherwise earlier stamps go on
  // to the conversion.
  if (extMode_ && stamp.Date < NvxPackDate(1602, 1, 1)) return Fail(-NvxErr::InvalidParameterValue, "TimeStamp");
  const TNvxTimeStampRec converted = ToLocal ? NvxTimeStampUtcToLocal(stamp) : NvxTimeStampLocalToUtc(stamp);
  Stack[0].SetReal(NvxTimeStampToDouble(converted));
  return 0;
}

// The argument counts steps of 10 milliseconds, so 5 waits 50 ms; 0 and negative numbers do not
// wait. It is capped before the multiplication, which keeps the product within 32 bits.
int16_t TSystemEasyObject::Sleep(TUserStack& Stack) {
  if (extMode_ && Stack[2].Int64() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(Stack[2].Int64(), INT32_MAX / 10) * 10));
  return 0;
}
