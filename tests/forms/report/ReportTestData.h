/*
 * Provides an in-memory table, an evaluator over it and builders for views and bands, so that a
 * test can drive the report engine without a database. The evaluator holds a reference to the data
 * set and reads the row its cursor is on at that moment, so moving the cursor changes what an
 * expression yields. A test therefore creates the data set first, keeps it alive as long as the
 * evaluator, and gives both to the engine. The public counters record the calls the evaluator
 * received.
 */
#pragma once
// Small data sets and an evaluator of their fields for the report tests: a
// table is rows of named texts; an expression is a field ("KUNDEN.Ort" or
// "Ort"), a whole number, or two of them divided ("Nummer / 0").

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/report/LmxReportModel.h"

namespace nvx::report::test {

using TRow = std::map<std::u16string, std::u16string>;

class TRowsDataSet final : public ILmxReportDataSet {
public:
  explicit TRowsDataSet(std::vector<TRow> Rows) : rows_(std::move(Rows)) {}
  void First() override { at_ = 0; }
  void Next() override { ++at_; }
  bool Eof() const override { return at_ >= rows_.size(); }
  // Throws std::out_of_range when the cursor is past the last row, so with an empty table a field
  // lookup throws instead of returning an error.
  const TRow& Current() const { return rows_.at(at_); }

private:
  std::vector<TRow> rows_;
  size_t at_ = 0;
};

class TRowsEvaluator final : public ILmxReportEvaluator {
public:
  explicit TRowsEvaluator(const TRowsDataSet& Rows) : rows_(Rows) {}

  // Splits at the first slash only and divides as whole numbers, so "7 / 2" gives "3". In "8 / 4 /
  // 2" the right side is "4 / 2", which is looked up as a field and normally ends in the
  // unknown-identifier error.
  bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) override {
    const size_t slash = Expression.find(u'/');
    if (slash == std::u16string_view::npos) return Term(Trim(Expression), Result, Error);
    std::u16string left, right;
    if (!Term(Trim(Expression.substr(0, slash)), left, Error) || !Term(Trim(Expression.substr(slash + 1)), right, Error))
      return false;
    // Both operands must begin with a number, since std::stol throws on other text and that
    // exception passes through Evaluate.
    const long divisor = std::stol(std::string(right.begin(), right.end()));
    if (divisor == 0) {
      Error = u"Division durch Null";
      return false;
    }
    const std::string quotient = std::to_string(std::stol(std::string(left.begin(), left.end())) / divisor);
    Result.assign(quotient.begin(), quotient.end());
    return true;
  }

  // Defined below the class because the body needs the complete TSizedGraphic.
  std::unique_ptr<ThvGraphic> Picture(std::u16string_view Expression, std::u16string& Error) override;
  // An embedded picture: a graphic as wide as its bytes are many.
  std::unique_ptr<ThvGraphic> EmbeddedPicture(std::span<const uint8_t> Bytes, std::u16string& Error) override;

  void BeginDoc() override { ++Docs; }
  void BeginPage(int32_t PageIndex) override { Pages.push_back(PageIndex); }
  void EndDoc() override { ++EndDocs; }

  int Docs = 0;
  int EndDocs = 0;
  int EmbeddedDecodes = 0;
  std::vector<int32_t> Pages;

private:
  static std::u16string_view Trim(std::u16string_view S) {
    while (!S.empty() && S.front() == u' ') S.remove_prefix(1);
    while (!S.empty() && S.back() == u' ') S.remove_suffix(1);
    return S;
  }

  bool Term(std::u16string_view Term, std::u16string& Result, std::u16string& Error) const {
    // The emptiness test is needed because all_of is true for an empty range; an empty term goes
    // on to the field lookup.
    if (!Term.empty() && std::all_of(Term.begin(), Term.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
      Result = Term;
      return true;
    }
    // The table name before the dot is dropped unchecked, so "KUNDEN.Ort" and "ORT.Ort" read the
    // same field.
    const size_t dot = Term.find(u'.');
    const std::u16string field(dot == std::u16string_view::npos ? Term : Term.substr(dot + 1));
    const auto found = rows_.Current().find(field);
    if (found == rows_.Current().end()) {
      Error = u"Unbekannter Bezeichner " + std::u16string(Term);
      return false;
    }
    Result = found->second;
    return true;
  }

  const TRowsDataSet& rows_;
};

// A graphic of a size, for picture views.
class TSizedGraphic final : public ThvGraphic {
public:
  TSizedGraphic(int32_t W, int32_t H) : w_(W), h_(H) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }

private:
  int32_t w_, h_;
};

// Fields named "Bild..." hold a picture; others none.
inline std::unique_ptr<ThvGraphic> TRowsEvaluator::Picture(std::u16string_view Expression, std::u16string& Error) {
  // The value decides, not the field's name: any non-empty text yields a 40 by 20 graphic. A null
  // result with Error set means the evaluation failed; null with Error untouched means an empty
  // field.
  std::u16string value;
  if (!Evaluate(Expression, value, Error)) return nullptr;
  if (value.empty()) return nullptr;
  return std::make_unique<TSizedGraphic>(40, 20);
}

inline std::unique_ptr<ThvGraphic> TRowsEvaluator::EmbeddedPicture(std::span<const uint8_t> Bytes,
                                                                   std::u16string& /*Error*/) {
  ++EmbeddedDecodes;
  return std::make_unique<TSizedGraphic>(static_cast<int32_t>(Bytes.size()), 10);
}

// Builders for compact fixtures.
inline TLmxReportView TextView(std::u16string Name, std::u16string Text, TLmxRect Bounds, bool Stretch = false) {
  TLmxReportView v;
  v.Kind = TLmxViewKind::Text;
  v.Name = std::move(Name);
  v.Text = std::move(Text);
  v.Bounds = Bounds;
  v.Stretch = Stretch;
  return v;
}

// Flags replaces the default, so a caller passing its own must add PrintOnFirstPage if the band is
// to keep it.
inline TLmxReportBand Band(TLmxBandKind Kind, std::u16string Name, int32_t Height, std::vector<TLmxReportView> Views,
                           uint32_t Flags = LmxBandFlag::PrintOnFirstPage) {
  TLmxReportBand b;
  b.Kind = Kind;
  b.Name = std::move(Name);
  b.Bounds = TLmxRect{0, 0, 680, Height};
  b.Flags = Flags;
  b.Views = std::move(Views);
  return b;
}

} // namespace nvx::report::test
