#pragma once
// Builds SQL trees for tests from a compact prefix notation, since the trees
// are what is tested here and the statement parser builds on them.
//
// Values:
//   12  -4  1.5  "text"  null  true  false             literals (HugeInt, Float, WideString, NULL, Boolean)
//   (date "31.12.2007")  (time "12:30")  (ts "...")    typed literals; (lit <type> "text") any column type
//   Name  T.Name  :var                                 columns and SQL variables
//   (+ a b ...)  (- a b ...)  (* a b ...)  (/ a b ...)  (div a b ...)  (mod a b ...)
//                                                      one flat chain of the operator
//   (expr a + b - c)  (term a * b div c)               flat chains of mixed operators
//   (neg a)  (pos a)  (paren a)                        signs, a bracketed expression
//   (UPPER a) (COUNT *) (SUBSTRING a b [c]) (TRIM both|leading|trailing chars s)
//   (EXTRACT year a) (CAST a TYPE [size]) (PICK a cond) (MAXN a n) ...
//                                                      SQL functions by name
//   (native Name a ...)                                a built-in of the native language
//   (case (when cond result) ... [(else result)])
// Conditions:
//   (and c ...)  (or c ...)  (not c)  (brackets c)  (= a b) (<> a b) (< a b) (<= a b) (> a b) (>= a b)
//   (isnull a) (notnull a) (between x low high) (in x a ...) (like x pattern [escape]) (has x y)
//
// Malformed notation raises std::invalid_argument; what the trees refuse
// (too deep, wrong types) raises their own errors.

#include <memory>
#include <stdexcept>
#include <string_view>

#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlVariables.h"

namespace sqltest {

// The deepest notation the builder reads (deeper input is refused before
// anything is built).
inline constexpr int32_t kMaxNotationDepth = 2000;

class TreeBuilder {
public:
  // Variables of built trees go to Variables when one is given.
  explicit TreeBuilder(TNvxSqlVariableList* Variables = nullptr) : variables_(Variables) {}

  std::unique_ptr<TNvxExpression> Value(std::string_view Notation) const;
  std::unique_ptr<TNvxSearchCondition> Condition(std::string_view Notation) const;

private:
  TNvxSqlVariableList* variables_;
};

inline std::unique_ptr<TNvxExpression> Value(std::string_view Notation) { return TreeBuilder().Value(Notation); }
inline std::unique_ptr<TNvxSearchCondition> Condition(std::string_view Notation) {
  return TreeBuilder().Condition(Notation);
}

} // namespace sqltest
