#include "runtime/printline/NvxRecordFormula.h"

#include <cstring>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxSolverTables.h"
#include "language/values/Nvx02Values.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxRelationVariant.h"

std::unique_ptr<TNvxRecordFormula> TNvxRecordFormula::Make(std::string_view Code, int32_t Start) {
  const std::unique_ptr<TNvxDecodedCode> decoded = TNvxDecodedCode::Translate(Code, Start);
  if (decoded == nullptr || decoded->HasCalls()) return nullptr;
  const TNvxDecodedStatement& statement = decoded->Statement(decoded->Root());
  if (statement.Kind != TNvxDecodedStatement::TKind::Value || statement.End <= static_cast<int32_t>(Code.size()))
    return nullptr;
  std::unique_ptr<TNvxRecordFormula> formula(new TNvxRecordFormula());
  if (!formula->Take(*decoded, statement.Expression, 0)) return nullptr;
  formula->end_ = statement.End;
  return formula;
}

bool TNvxRecordFormula::Take(const TNvxDecodedCode& Code, int32_t Index, int32_t Height) {
  using TOp = TNvxDecodedNode::TOp;
  if (Index < 0 || Height > TNvxDecodedCode::kMaxHeight || terms_.size() >= kMaxTerms) return false;
  const TNvxDecodedNode& node = Code.Node(Index);
  TTerm term;
  switch (node.Op) {
    case TOp::Identity: return Take(Code, node.Left, Height + 1);
    case TOp::Field:
      term.Op = TTerm::TOp::Field;
      term.Slot = node.Slot;
      term.Column = node.Column;
      break;
    case TOp::Constant:
      if (node.Constant.Kind() != kEasyTypeInteger) return false;
      term.Op = TTerm::TOp::Constant;
      term.Constant = node.Constant.Integer();
      break;
    case TOp::Negate:
      term.Op = TTerm::TOp::Negate;
      if (!Take(Code, node.Left, Height + 1)) return false;
      break;
    case TOp::Add:
    case TOp::Subtract:
    case TOp::Multiply:
      term.Op = node.Op == TOp::Add        ? TTerm::TOp::Add
                : node.Op == TOp::Subtract ? TTerm::TOp::Subtract
                                           : TTerm::TOp::Multiply;
      if (!Take(Code, node.Left, Height + 1) || !Take(Code, node.Right, Height + 1)) return false;
      break;
    default: return false;
  }
  if (terms_.size() >= kMaxTerms) return false;
  terms_.push_back(term);
  return true;
}

namespace {

// A signed integer field of the record codec read where it lies: false when
// its null-flag byte says no value is present, as the codec's readers say.
template <class T>
bool ReadInPlace(const uint8_t* Record, const TNvxFieldPlace& Field, int64_t& Value) noexcept {
  if (Field.HasNullFlag && Record[Field.Offset + Field.Size - 1] == 0) return false;
  T stored;
  std::memcpy(&stored, Record + Field.Offset, sizeof stored);
  Value = stored;
  return true;
}

} // namespace

bool TNvxRecordFormula::FindRecord(TRecordView& View, const TTerm& Term) {
  TRecords& found = View.Found;
  if (found.Accessor != nullptr && found.Slot == Term.Slot) return true;
  found.Slot = Term.Slot;
  TPlaces::TWalkSlot* kept = found.Places != nullptr ? &found.Places->walkSlot_ : nullptr;
  if (kept != nullptr && kept->Accessor != nullptr && kept->Slot == Term.Slot && kept->Context == found.Context) {
    // The walk's record before found them, and no code ran since.
    found.Accessor = kept->Accessor;
    found.Relation = kept->Relation;
  } else {
    // The accessor the evaluator's context gives the slot.
    found.Accessor = View.Solver.SlotAccessor(Term.Slot);
    if (found.Accessor == nullptr) return false;
    found.Relation = &View.Solver.SlotRelation(Term.Slot, *found.Accessor);
    if (kept != nullptr) *kept = {found.Context, Term.Slot, found.Accessor, found.Relation};
  }
  found.Record = found.Accessor->RecordBuffer();
  // Taken after the record was read, which may take the table's definition in anew.
  found.Level = found.Relation->GetLevel();
  found.Generation = found.Relation->ColumnsGeneration();
  return true;
}

const TNvxRecordFormula::TPlaces::TPlace* TNvxRecordFormula::PlaceOf(TRecordView& View, const TTerm& Term) {
  const TRecords& found = View.Found;
  if (found.Places == nullptr) return nullptr;
  std::vector<TPlaces::TPlace>& places = found.Places->places_;
  const auto current = [&](const TPlaces::TPlace& Kept) {
    return Kept.Relation == found.Relation && Kept.Generation == found.Generation && Kept.Field.Level == found.Level;
  };
  if (Term.PlaceHint < places.size()) {
    const TPlaces::TPlace& hinted = places[Term.PlaceHint];
    if (hinted.Slot == Term.Slot && hinted.Column == Term.Column && current(hinted)) return &hinted;
  }
  TPlaces::TPlace* place = nullptr;
  for (TPlaces::TPlace& kept : places) {
    if (kept.Slot != Term.Slot || kept.Column != Term.Column) continue;
    Term.PlaceHint = static_cast<uint8_t>(&kept - places.data());
    if (current(kept)) return &kept;
    place = &kept; // stale: worked out again below
    break;
  }
  const TNvxColumnDef* def = found.Relation->GetColumnDef(Term.Column);
  if (def == nullptr || NvxTypeFacts(def->ColumnType).IsLong) return nullptr;
  if (place == nullptr) {
    if (places.size() >= TPlaces::kMaxPlaces) return nullptr;
    Term.PlaceHint = static_cast<uint8_t>(places.size());
    place = &places.emplace_back();
  }
  using TForm = TPlaces::TForm;
  // LongInt and RecordId are 32-bit and HugeInt 64-bit fields to the codec
  // (NvxReadIntegerValue); they are read in place, the other integers through it.
  const TNvxFieldForm codecForm = NvxTypeFacts(def->ColumnType).Form;
  const TForm form = !NvxReadsAsInteger(def->ColumnType) ? (def->ColumnType == ctFloat ? TForm::Real : TForm::Other)
                     : def->ColumnType == ctLongInt || def->ColumnType == ctRecordId
                         ? (codecForm == TNvxFieldForm::Integer ? TForm::Int32 : TForm::Integer)
                     : def->ColumnType == ctHugeInt ? (codecForm == TNvxFieldForm::Int64 ? TForm::Int64 : TForm::Integer)
                                                    : TForm::Integer;
  *place = {Term.Slot,       Term.Column, found.Relation,
            found.Generation, def->ColumnType, form,
            TNvxFieldPlace{def->Offset, def->Size, found.Level, def->HasNullFlag()}};
  return place;
}

TNvxRecordFormula::TRead TNvxRecordFormula::ReadNumber(TRecordView& View, const TTerm& Term, int64_t& Integer,
                                                       double& Real) {
  if (!FindRecord(View, Term)) return TRead::Failed;
  const TPlaces::TPlace* place = PlaceOf(View, Term);
  if (place == nullptr) return TRead::Other;
  switch (place->Form) {
    case TPlaces::TForm::Int32:
      return ReadInPlace<int32_t>(View.Found.Record, place->Field, Integer) ? TRead::Integer : TRead::Other;
    case TPlaces::TForm::Int64:
      return ReadInPlace<int64_t>(View.Found.Record, place->Field, Integer) ? TRead::Integer : TRead::Other;
    case TPlaces::TForm::Integer: {
      const TNvxFieldRead<int64_t> read = NvxReadIntegerValue(View.Found.Record, place->Type, place->Field);
      if (!read.Present) return TRead::Other;
      Integer = read.Value;
      return TRead::Integer;
    }
    case TPlaces::TForm::Real:
      return NvxReadFloatField(View.Found.Record, place->Field, Real) ? TRead::Real : TRead::Other;
    case TPlaces::TForm::Other: break;
  }
  return TRead::Other;
}

bool TNvxRecordFormula::ReadVariant(TRecordView& View, const TTerm& Term, TNvxVariant& Value) {
  const TRecords& found = View.Found;
  const TNvxColumnDef* def = found.Relation->GetColumnDef(Term.Column);
  if (def == nullptr || NvxTypeFacts(def->ColumnType).IsLong) return false;
  NvxFieldToVariant(found.Record, def->ColumnType, def->Offset, Value, found.Level, def->HasNullFlag(), def->Size);
  return true;
}

bool TNvxRecordFormula::Integer(TRecordView& View, int64_t& Value) const {
  // Operands wait on a stack for their operator; no term count exceeds kMaxTerms.
  int64_t stack[kMaxTerms];
  size_t depth = 0;
  for (const TTerm& term : terms_) {
    switch (term.Op) {
      case TTerm::TOp::Field: {
        int64_t number = 0;
        double real = 0;
        switch (ReadNumber(View, term, number, real)) {
          case TRead::Integer: break;
          case TRead::Other: {
            TNvxVariant field;
            if (!ReadVariant(View, term, field) || field.Kind() != kEasyTypeInteger) return false;
            number = field.Integer();
            break;
          }
          default: return false; // a real operand, or no record
        }
        stack[depth++] = number;
        break;
      }
      case TTerm::TOp::Constant: stack[depth++] = term.Constant; break;
      case TTerm::TOp::Negate:
        if (stack[depth - 1] == INT64_MIN) return false;
        stack[depth - 1] = -stack[depth - 1];
        break;
      case TTerm::TOp::Add:
        --depth;
        if (__builtin_add_overflow(stack[depth - 1], stack[depth], &stack[depth - 1])) return false;
        break;
      case TTerm::TOp::Subtract:
        --depth;
        if (__builtin_sub_overflow(stack[depth - 1], stack[depth], &stack[depth - 1])) return false;
        break;
      case TTerm::TOp::Multiply:
        --depth;
        if (__builtin_mul_overflow(stack[depth - 1], stack[depth], &stack[depth - 1])) return false;
        break;
    }
  }
  Value = stack[0];
  return true;
}

bool TNvxRecordFormula::Evaluate(TNvxCoreSolver& Solver, TNumber& Value, TRecords* Shared) const {
  TRecords own;
  TRecords& found = Shared != nullptr ? *Shared : own;
  // Records found in another evaluation context are not this one's.
  if (INvxSolverContext* context = Solver.CurrentEvalContext(); found.Context != context) {
    found = TRecords(found.Places); // the walk's slot answers for its own context
    found.Context = context;
  }
  TRecordView view{Solver, found};
  if (terms_.size() == 1 && terms_.front().Op == TTerm::TOp::Field) {
    // A single field keeps whatever number it holds.
    TNumber number;
    switch (ReadNumber(view, terms_.front(), number.Integer, number.Real)) {
      case TRead::Integer: break;
      case TRead::Real: number.IsReal = true; break;
      case TRead::Failed: return false;
      case TRead::Other: {
        TNvxVariant field;
        if (!ReadVariant(view, terms_.front(), field)) return false;
        if (field.Kind() == kEasyTypeInteger) number.Integer = field.Integer();
        else if (field.Kind() == kEasyTypeReal) number = {true, 0, field.Real()};
        else return false;
        break;
      }
    }
    Value = number;
    return true;
  }
  int64_t number = 0;
  if (!Integer(view, number)) return false;
  Value = {false, number, 0};
  return true;
}

bool TNvxRecordFormula::Evaluate(TNvxCoreSolver& Solver, TNvxVariant& Value, TRecords* Shared) const {
  TNumber number;
  if (!Evaluate(Solver, number, Shared)) return false;
  if (number.IsReal) Value.SetReal(number.Real);
  else Value.SetInteger(number.Integer);
  return true;
}
