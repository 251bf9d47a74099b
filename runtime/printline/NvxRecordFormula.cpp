/*
 * Flattens a decoded expression into terms in evaluation order and computes them on plain 64-bit
 * integers, or hands on the number of a lone field. Make fills the terms through Take, and TakeSum
 * lays a form without a stack over them where their shape allows it; Evaluate then chooses between
 * lone field, sum and stack. A field read has a fixed order: FindRecord first fills the shared
 * view with accessor, relation, record and generation, because PlaceOf judges kept places by those
 * values. A formula that cannot settle its value returns false before it writes an output, so the
 * caller can still run the code.
 */
#include "runtime/printline/NvxRecordFormula.h"

#include <cstring>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedIntegerProgram.h"
#include "language/evaluator/NvxSolverTables.h"
#include "language/values/Nvx02Values.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxRelationVariant.h"

// Works in two passes: the decoder's tree becomes terms_, then the terms are matched against the
// shape of a sum. If Take refuses a node halfway, the terms gathered so far go away with the
// formula.
std::unique_ptr<TNvxRecordFormula> TNvxRecordFormula::Make(std::string_view Code, int32_t Start) {
  const std::unique_ptr<TNvxDecodedCode> decoded = TNvxDecodedCode::Translate(Code, Start);
  if (decoded == nullptr || decoded->HasCalls()) return nullptr;
  const TNvxDecodedStatement& statement = decoded->Statement(decoded->Root());
  // End is the 1-based position behind the statement, so for a code of 10 bytes only an End of 11
  // or more passes; 10 would mean that a byte is left over.
  if (statement.Kind != TNvxDecodedStatement::TKind::Value || statement.End <= static_cast<int32_t>(Code.size()))
    return nullptr;
  std::unique_ptr<TNvxRecordFormula> formula(new TNvxRecordFormula());
  if (!formula->Take(*decoded, statement.Expression, 0)) return nullptr;
  formula->end_ = statement.End;
  formula->TakeSum();
  return formula;
}

// Recursion puts both operands before their operator: a - b * 3 becomes a, b, 3, Multiply,
// Subtract. On false the terms already appended stay in terms_, so the formula must be dropped.
bool TNvxRecordFormula::Take(const TNvxDecodedCode& Code, int32_t Index, int32_t Height) {
  using TOp = TNvxDecodedNode::TOp;
  if (Index < 0 || Height > TNvxDecodedCode::kMaxHeight || terms_.size() >= kMaxTerms) return false;
  const TNvxDecodedNode& node = Code.Node(Index);
  TTerm term;
  switch (node.Op) {
    // Adds no term of its own but counts towards the height, so a long chain of such nodes still
    // ends at the limit.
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
  // The operands may have used up the room since the check at entry: with 31 terms before a
  // Negate, its field becomes the 32nd and the sign no longer fits. Integer's fixed stack and the
  // int8_t term index of TPart rely on this limit.
  if (terms_.size() >= kMaxTerms) return false;
  terms_.push_back(term);
  return true;
}

// Reads the terms from left to right as operand, then operand and sign in turn. "Bezirk * 100000 +
// Kunde" lies as field, constant, Multiply, field, Add and gives two parts: term 0 with factor
// 100000, and term 3 added. For a - (b + c) the operand b is followed by c instead of a sign, so
// sum_ stays empty and the stack computes it.
void TNvxRecordFormula::TakeSum() {
  using TOp = TTerm::TOp;
  const size_t count = terms_.size();
  size_t at = 0;
  const auto isOperand = [&](size_t At) {
    return At < count && (terms_[At].Op == TOp::Field || terms_[At].Op == TOp::Constant);
  };
  // A field or a constant, or the product of a field and a constant.
  const auto operand = [&](TPart& Part) {
    if (!isOperand(at)) return false;
    const size_t left = at, right = at + 1;
    // Exactly one side must be a field, since a part has room for one field and one factor. A
    // product of two fields or of two constants falls to the other branch, and the Multiply then
    // ends the match.
    if (isOperand(right) && right + 1 < count && terms_[right + 1].Op == TOp::Multiply &&
        (terms_[left].Op == TOp::Field) != (terms_[right].Op == TOp::Field)) {
      const size_t field = terms_[left].Op == TOp::Field ? left : right;
      Part.Field = static_cast<int8_t>(field);
      Part.HasFactor = true;
      // The constant may stand on either side; swapping the factors changes neither the product
      // nor whether it overflows.
      Part.Factor = terms_[field == left ? right : left].Constant;
      at += 3;
    } else {
      if (terms_[left].Op == TOp::Field) Part.Field = static_cast<int8_t>(left);
      else Part.Constant = terms_[left].Constant;
      at += 1;
    }
    return true;
  };
  std::vector<TPart> sum(1);
  if (!operand(sum.front())) return;
  while (at < count) {
    TPart part;
    if (!operand(part) || at >= count || (terms_[at].Op != TOp::Add && terms_[at].Op != TOp::Subtract)) return;
    part.Subtract = terms_[at++].Op == TOp::Subtract;
    sum.push_back(part);
  }
  // Set only when every term was used up, so a partly matched formula cannot be taken for a sum.
  sum_ = std::move(sum);
}

namespace {

// A signed integer field of the record codec read where it lies: false when
// its null-flag byte says no value is present, as the codec's readers say.
template <class T, class TValue>
bool ReadInPlace(const uint8_t* Record, const TNvxFieldPlace& Field, TValue& Value) noexcept {
  // Size counts the flag byte: a flagged 32-bit field at offset 8 with size 5 has its value in
  // bytes 8 to 11 and its flag in byte 12.
  if (Field.HasNullFlag && Record[Field.Offset + Field.Size - 1] == 0) return false;
  T stored;
  // Copied rather than read through a cast pointer, as a field may lie at an address not aligned
  // for its type.
  std::memcpy(&stored, Record + Field.Offset, sizeof stored);
  Value = stored;
  return true;
}

} // namespace

// Inline: the formulas of a record mostly read the slot found first.
[[gnu::always_inline]] inline bool TNvxRecordFormula::FindRecord(TRecordView& View, const TTerm& Term) {
  const TRecords& found = View.Found;
  // The slot alone proves nothing: a lookup that failed leaves its slot number behind with a null
  // accessor.
  return (found.Accessor != nullptr && found.Slot == Term.Slot) || LookUpRecord(View, Term);
}

// Found has room for one slot, so a formula that alternates between two slots comes here at each
// change and replaces what was found.
bool TNvxRecordFormula::LookUpRecord(TRecordView& View, const TTerm& Term) {
  TRecords& found = View.Found;
  found.Slot = Term.Slot;
  TPlaces::TWalkSlot* kept = found.Places != nullptr ? &found.Places->walkSlot_ : nullptr;
  // The context must match as well, because the same slot number can mean another table in another
  // evaluation context.
  if (kept != nullptr && kept->Accessor != nullptr && kept->Slot == Term.Slot && kept->Context == found.Context) {
    // The walk's record before found them, and no code ran since.
    found.Accessor = kept->Accessor;
    found.Relation = kept->Relation;
  } else {
    // The accessor the evaluator's context gives the slot.
    found.Accessor = View.Solver.SlotAccessor(Term.Slot);
    if (found.Accessor == nullptr) return false;
    found.Relation = &View.Solver.SlotRelation(Term.Slot, *found.Accessor);
    // Stored only once accessor and relation are both known; a failed lookup leaves the walk's
    // slot as it was.
    if (kept != nullptr) *kept = {found.Context, Term.Slot, found.Accessor, found.Relation};
  }
  found.Record = found.Accessor->RecordBuffer();
  // Taken after the record was read, which may take the table's definition in anew.
  found.Level = found.Relation->GetLevel();
  found.Generation = found.Relation->ColumnsGeneration();
  return true;
}

[[gnu::always_inline]] inline bool TNvxRecordFormula::IsCurrent(const TPlaces::TPlace& Kept,
                                                                 const TRecords& Found) noexcept {
  return Kept.Relation == Found.Relation && Kept.Generation == Found.Generation && Kept.Field.Level == Found.Level;
}

// Inline: the hint holds for every record of a walk but its first.
[[gnu::always_inline]] inline const TNvxRecordFormula::TPlaces::TPlace*
TNvxRecordFormula::PlaceOf(TRecordView& View, const TTerm& Term) {
  const TRecords& found = View.Found;
  if (found.Places == nullptr) return nullptr;
  const std::vector<TPlaces::TPlace>& places = found.Places->places_;
  // A hint is only a guess: it starts at 0 and may name another field's place or lie beyond an
  // empty list, hence the range check and the comparison of slot and column.
  if (Term.PlaceHint < places.size()) {
    const TPlaces::TPlace& hinted = places[Term.PlaceHint];
    if (hinted.Slot == Term.Slot && hinted.Column == Term.Column && IsCurrent(hinted, found)) return &hinted;
  }
  return WorkOutPlace(View, Term);
}

// The pointer returned goes into a vector that may move when a place is added, so it must be used
// before the next place is worked out, as ReadNumber does.
const TNvxRecordFormula::TPlaces::TPlace* TNvxRecordFormula::WorkOutPlace(TRecordView& View, const TTerm& Term) {
  const TRecords& found = View.Found;
  std::vector<TPlaces::TPlace>& places = found.Places->places_;
  TPlaces::TPlace* place = nullptr;
  for (TPlaces::TPlace& kept : places) {
    if (kept.Slot != Term.Slot || kept.Column != Term.Column) continue;
    Term.PlaceHint = static_cast<uint8_t>(&kept - places.data());
    // A slot and column have one entry at most. A stale one is overwritten where it lies, so
    // renewed column definitions do not use up the room for places.
    if (IsCurrent(kept, found)) return &kept;
    place = &kept; // stale: worked out again below
    break;
  }
  const TNvxColumnDef* def = found.Relation->GetColumnDef(Term.Column);
  // A stale entry may remain here, but IsCurrent keeps refusing it.
  if (def == nullptr || NvxTypeFacts(def->ColumnType).IsLong) return nullptr;
  if (place == nullptr) {
    // With all 64 places taken, further fields are read through ReadVariant at each record.
    if (places.size() >= TPlaces::kMaxPlaces) return nullptr;
    Term.PlaceHint = static_cast<uint8_t>(places.size());
    place = &places.emplace_back();
  }
  using TForm = TPlaces::TForm;
  // LongInt and RecordId are 32-bit and HugeInt 64-bit fields to the codec
  // (NvxReadIntegerValue); they are read in place, the other integers through it.
  const TNvxFieldForm codecForm = NvxTypeFacts(def->ColumnType).Form;
  // A Float is a double in place, but at the oldest level (a 6-byte real, read by the codec).
  const TForm real = found.Level != kNvxOemLevel ? TForm::Double : TForm::Real;
  // A field is read in place as an integer only when the codec's form for its type agrees;
  // otherwise it goes through the codec, which costs time but gives the same kind of result.
  const TForm form = !NvxReadsAsInteger(def->ColumnType) ? (def->ColumnType == ctFloat ? real : TForm::Other)
                     : def->ColumnType == ctLongInt || def->ColumnType == ctRecordId
                         ? (codecForm == TNvxFieldForm::Integer ? TForm::Int32 : TForm::Integer)
                     : def->ColumnType == ctHugeInt ? (codecForm == TNvxFieldForm::Int64 ? TForm::Int64 : TForm::Integer)
                                                    : TForm::Integer;
  *place = {Term.Slot,       Term.Column, found.Relation,
            found.Generation, def->ColumnType, form,
            TNvxFieldPlace{def->Offset, def->Size, found.Level, def->HasNullFlag()}};
  return place;
}

[[gnu::always_inline]] inline TNvxRecordFormula::TRead TNvxRecordFormula::ReadNumber(TRecordView& View, const TTerm& Term, int64_t& Integer,
                                                       double& Real) {
  // Failed means there is no record at all, while Other promises that one was found, which
  // ReadVariant needs.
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
    case TPlaces::TForm::Double:
      return ReadInPlace<double>(View.Found.Record, place->Field, Real) ? TRead::Real : TRead::Other;
    case TPlaces::TForm::Real:
      return NvxReadFloatField(View.Found.Record, place->Field, Real) ? TRead::Real : TRead::Other;
    case TPlaces::TForm::Other: break;
  }
  return TRead::Other;
}

// Takes the column definition from the relation at each call, so it also serves fields without a
// kept place.
bool TNvxRecordFormula::ReadVariant(TRecordView& View, const TTerm& Term, TNvxVariant& Value) {
  const TRecords& found = View.Found;
  const TNvxColumnDef* def = found.Relation->GetColumnDef(Term.Column);
  if (def == nullptr || NvxTypeFacts(def->ColumnType).IsLong) return false;
  NvxFieldToVariant(found.Record, def->ColumnType, def->Offset, Value, found.Level, def->HasNullFlag(), def->Size);
  return true;
}

[[gnu::always_inline]] inline bool TNvxRecordFormula::ReadInteger(TRecordView& View, const TTerm& Term,
                                                                   int64_t& Value) {
  double real = 0;
  switch (ReadNumber(View, Term, Value, real)) {
    case TRead::Integer: return true;
    // Other does not rule out an integer: a field read without kept places arrives here too, and
    // its variant decides.
    case TRead::Other: {
      TNvxVariant field;
      if (!ReadVariant(View, Term, field) || field.Kind() != kEasyTypeInteger) return false;
      Value = field.Integer();
      return true;
    }
    default: return false; // a real operand, or no record
  }
}

// For a - b * 3 with a = 10 and b = 2 the stack goes 10; 10 2; 10 2 3; 10 6; 4.
bool TNvxRecordFormula::Integer(TRecordView& View, int64_t& Value) const {
  // Operands wait on a stack for their operator; no term count exceeds kMaxTerms.
  int64_t stack[kMaxTerms];
  size_t depth = 0;
  for (const TTerm& term : terms_) {
    switch (term.Op) {
      case TTerm::TOp::Field: {
        int64_t number = 0;
        if (!ReadInteger(View, term, number)) return false;
        stack[depth++] = number;
        break;
      }
      case TTerm::TOp::Constant: stack[depth++] = term.Constant; break;
      case TTerm::TOp::Negate:
        // The lowest 64-bit integer has no positive counterpart, so the sign is checked before it
        // is applied.
        if (NvxIntegerOps::NegateFails(stack[depth - 1])) return false;
        stack[depth - 1] = -stack[depth - 1];
        break;
      case TTerm::TOp::Add:
        --depth;
        // After the decrement, depth names the right operand and depth - 1 the left one, which the
        // result replaces. The order matters for Subtract.
        if (NvxIntegerOps::AddFails(stack[depth - 1], stack[depth], stack[depth - 1])) return false;
        break;
      case TTerm::TOp::Subtract:
        --depth;
        if (NvxIntegerOps::SubtractFails(stack[depth - 1], stack[depth], stack[depth - 1])) return false;
        break;
      case TTerm::TOp::Multiply:
        --depth;
        if (NvxIntegerOps::MultiplyFails(stack[depth - 1], stack[depth], stack[depth - 1])) return false;
        break;
    }
  }
  // One value is left, as every operator took its operands; terms_ is not empty, since Make
  // returns no formula unless Take appended its root.
  Value = stack[0];
  return true;
}

// With Bezirk 12 and Kunde 345, the first part gives 12 * 100000 = 1200000 and the second makes it
// 1200345. Each product is checked before it is added, so an overflow on the way fails as it does
// on the stack.
bool TNvxRecordFormula::SumOf(TRecordView& View, int64_t& Value) const {
  int64_t total = 0;
  for (size_t i = 0; i < sum_.size(); ++i) {
    const TPart& part = sum_[i];
    int64_t value = part.Constant;
    if (part.Field >= 0 && !ReadInteger(View, terms_[static_cast<size_t>(part.Field)], value)) return false;
    if (part.HasFactor && NvxIntegerOps::MultiplyFails(value, part.Factor, value)) return false;
    // The first part is the starting value, not added to 0; TakeSum leaves its Subtract unset.
    if (i == 0) total = value;
    else if (part.Subtract ? NvxIntegerOps::SubtractFails(total, value, total)
                           : NvxIntegerOps::AddFails(total, value, total))
      return false;
  }
  Value = total;
  return true;
}

bool TNvxRecordFormula::Evaluate(TNvxCoreSolver& Solver, TNumber& Value, TRecords* Shared) const {
  return Evaluate(Solver, Value.IsReal, Value.Integer, Value.Real, Shared);
}

bool TNvxRecordFormula::Evaluate(TNvxCoreSolver& Solver, bool& IsReal, int64_t& Integer, double& Real,
                                 TRecords* Shared) const {
  // Without shared records there are no places either, so each field of this evaluation is read
  // through ReadVariant.
  TRecords own;
  TRecords& found = Shared != nullptr ? *Shared : own;
  // Records found in another evaluation context are not this one's.
  if (INvxSolverContext* context = Solver.CurrentEvalContext(); found.Context != context) {
    found = TRecords(found.Places); // the walk's slot answers for its own context
    found.Context = context;
  }
  TRecordView view{Solver, found};
  // Kept in scalars and written out field by field: a whole number put
  // together on the stack and copied would stall on its own stores.
  int64_t integer = 0;
  double real = 0;
  bool isReal = false;
  // Tested before sum_, because a lone field is also a sum of one part, and SumOf would refuse a
  // real.
  if (terms_.size() == 1 && terms_.front().Op == TTerm::TOp::Field) {
    // A single field keeps whatever number it holds.
    switch (ReadNumber(view, terms_.front(), integer, real)) {
      case TRead::Integer: break;
      case TRead::Real: isReal = true; break;
      case TRead::Failed: return false;
      case TRead::Other: {
        TNvxVariant field;
        if (!ReadVariant(view, terms_.front(), field)) return false;
        if (field.Kind() == kEasyTypeInteger) integer = field.Integer();
        else if (field.Kind() == kEasyTypeReal) isReal = true, real = field.Real();
        else return false;
        break;
      }
    }
  } else if (!(sum_.empty() ? this->Integer(view, integer) : SumOf(view, integer))) {
    return false;
  }
  // Written only now that nothing can fail any more, which keeps the caller's number untouched on
  // false.
  IsReal = isReal;
  Integer = integer;
  Real = real;
  return true;
}

bool TNvxRecordFormula::Evaluate(TNvxCoreSolver& Solver, TNvxVariant& Value, TRecords* Shared) const {
  TNumber number;
  if (!Evaluate(Solver, number, Shared)) return false;
  number.Into(Value);
  return true;
}

void TNvxRecordFormula::TNumber::Into(TNvxVariant& Value) const {
  if (IsReal) Value.SetReal(Real);
  else Value.SetInteger(Integer);
}
