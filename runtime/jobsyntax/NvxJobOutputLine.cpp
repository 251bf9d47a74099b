/*
 * Cuts an output line into literal and expression fragments in one pass from left to right. The
 * loop and its helpers share one 1-based position: plain characters and doubled dollars extend the
 * current literal, while any other "$" is read as an expression that moves the position behind
 * itself. The first error ends the pass, and the fragments gathered before it stay in the result.
 */
#include "runtime/jobsyntax/NvxJobOutputLine.h"

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "language/lexicon/NvxResWords.h"

namespace {

class TOutputLineSplitter {
public:
  explicit TOutputLineSplitter(std::string_view Line) : line_(Line) {}

  TNvxOutputFragments Split() {
    while (pos_ <= Length() && result_.Error == 0) {
      if (At(pos_) != '$') {
        AddLiteral(At(pos_));
        ++pos_;
      } else if (At(pos_ + 1) == '$') {
        AddLiteral('$');
        pos_ += 2;
      } else {
        ReadExpression();
      }
    }
    // Moves the result out, so a splitter serves one call.
    return std::move(result_);
  }

private:
  int32_t Length() const { return static_cast<int32_t>(line_.size()); }
  // Positions outside the line read as '\0', so looking one character ahead is valid at the end,
  // where a last "$" ends in Fail.
  char At(int32_t Pos) const { return Pos >= 1 && Pos <= Length() ? line_[Pos - 1] : '\0'; }

  void AddLiteral(char Ch) {
    // A literal starts only at the beginning or behind an expression, so "a$$b" gives the single
    // fragment "a$b".
    if (result_.Fragments.empty() || result_.Fragments.back().IsExpression)
      result_.Fragments.push_back(TNvxOutputFragment{false, {}, pos_});
    result_.Fragments.back().Text += Ch;
  }

  void AddExpression(std::string Source, int32_t Pos) {
    result_.Fragments.push_back(TNvxOutputFragment{true, std::move(Source), Pos});
  }

  void Fail(int32_t Pos) {
    result_.Error = NvxErr::IncompleteExpression;
    result_.ErrorPos = Pos;
  }

  // pos_ stands on a "$" that does not double.
  void ReadExpression() {
    const int32_t dollar = pos_;
    const char next = At(dollar + 1);
    if (next == '(') {
      int32_t end = dollar + 1;
      std::u16string expected;
      if (SkipBalanced(line_, end, expected) != 0) return Fail(dollar);
      // For "$(ab)" dollar is 1 and end is 6, behind the ")": two characters from index 2 give
      // "ab", without the parentheses.
      AddExpression(std::string(line_.substr(static_cast<size_t>(dollar + 1), static_cast<size_t>(end - dollar - 3))),
                    dollar + 2);
      pos_ = end;
    } else if (next == '\'' || next == '"') {
      const size_t close = line_.find(next, static_cast<size_t>(dollar + 1));
      if (close == std::string_view::npos) return Fail(dollar);
      // Keeps the "$" and both quotes: for "$'ab'" close is index 4, so five characters are taken
      // and reading goes on at position 6.
      AddExpression(std::string(line_.substr(static_cast<size_t>(dollar - 1), close - static_cast<size_t>(dollar) + 2)),
                    dollar);
      pos_ = static_cast<int32_t>(close) + 2;
    } else if (NvxIsIdentChar(next)) {
      int32_t end = dollar + 1;
      const std::string name = ReadName(line_, end, '\0');
      if (name.empty()) return Fail(dollar);
      AddExpression("$" + name, dollar);
      pos_ = dollar + 1 + static_cast<int32_t>(name.size());
    } else {
      Fail(dollar);
    }
  }

  std::string_view line_;
  int32_t pos_ = 1;
  TNvxOutputFragments result_;
};

} // namespace

TNvxOutputFragments NvxSplitOutputLine(std::string_view Line) { return TOutputLineSplitter(Line).Split(); }
