#include "runtime/jobsyntax/NvxJobItemText.h"

#include "foundation/NvxString.h"

namespace {

bool IsDigit(char Ch) { return Ch >= '0' && Ch <= '9'; }

// A letter (code page 1252's umlauts and "ß" included) or "$": where the
// coder begins a name. A sign or a digit begins none.
bool StartsName(char Ch) {
  const auto c = static_cast<uint8_t>(NvxUpCase(Ch));
  return (c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || Ch == '$';
}

class TItemScanner {
public:
  explicit TItemScanner(std::string_view Item) : item_(Item) {}

  TNvxJobItemText Scan() {
    while (pos_ < item_.size()) {
      const char ch = item_[pos_];
      if (ch == '\'' || ch == '"') {
        CopyQuoted(ch);
      } else if (ch == '{') {
        CopyUntil('}');
      } else if (ch == '(' || ch == '[') {
        ++depth_;
        Copy(1);
      } else if (ch == ')' || ch == ']') {
        if (depth_ > 0) --depth_;
        Copy(1);
      } else if (ch == ':' && IsDigit(At(pos_ + 1))) {
        CopyWidth();
      } else if (IsDigit(ch)) {
        CopyNumber();
      } else if (StartsName(ch)) {
        CopyName();
      } else {
        Copy(1);
      }
    }
    return std::move(result_);
  }

private:
  char At(size_t Pos) const { return Pos < item_.size() ? item_[Pos] : '\0'; }

  void Copy(size_t Count) {
    result_.Text.append(item_.substr(pos_, Count));
    pos_ += Count;
  }

  void CopyQuoted(char Quote) {
    const size_t close = item_.find(Quote, pos_ + 1);
    Copy(close == std::string_view::npos ? item_.size() - pos_ : close + 1 - pos_);
  }

  void CopyUntil(char Closer) {
    const size_t close = item_.find(Closer, pos_ + 1);
    Copy(close == std::string_view::npos ? item_.size() - pos_ : close + 1 - pos_);
  }

  // A name runs over identifier characters ("-" and digits among them) and ".".
  void CopyName() {
    size_t end = pos_ + 1;
    while (end < item_.size() && (NvxIsIdentChar(item_[end]) || item_[end] == '.')) ++end;
    Copy(end - pos_);
  }

  // ":" and the width's digits, which the coder reads as digits alone.
  void CopyWidth() {
    size_t end = pos_ + 1;
    while (IsDigit(At(end))) ++end;
    Copy(end - pos_);
  }

  // The characters the language's number scanner takes: digits, ".", ":" and
  // "_". A plain number at the item's level ends before a ":" and a digit or
  // a name (a width held by a variable).
  void CopyNumber() {
    size_t end = pos_;
    int dots = 0;
    bool plain = true;
    while (end < item_.size()) {
      const char ch = item_[end];
      if (ch == ':' && plain && depth_ == 0 && (IsDigit(At(end + 1)) || StartsName(At(end + 1)))) {
        Copy(end - pos_);
        result_.Text += ' ';
        result_.Inserted.push_back(static_cast<int32_t>(result_.Text.size()));
        return;
      }
      if (!IsDigit(ch) && ch != '.' && ch != ':' && ch != '_') break;
      if (ch == '.') ++dots;
      if (ch == ':' || ch == '_' || dots > 1) plain = false;
      ++end;
    }
    Copy(end - pos_);
  }

  std::string_view item_;
  size_t pos_ = 0;
  int32_t depth_ = 0;
  TNvxJobItemText result_;
};

} // namespace

int32_t TNvxJobItemText::SourcePos(int32_t Pos) const noexcept {
  int32_t before = 0;
  for (const int32_t at : Inserted) {
    if (at >= Pos) break;
    ++before;
  }
  return Pos - before;
}

TNvxJobItemText NvxJobItemText(std::string_view Item) { return TItemScanner(Item).Scan(); }
