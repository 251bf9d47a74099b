#pragma once
// The fragments of a job's output line: literal text and embedded expressions.
//
// Scanned from position 1:
// - "$$" stands for one "$";
// - "$(" expression ")" is an expression up to the matching ")", found by the
//   balanced skip of the language's scanner (nested parentheses and quoted
//   texts are honoured);
// - "$" followed by a name (a field of a table or a variable) stands for the
//   expression "$" + name; a quoted name ("$'Kunden Nr'") is taken whole.
// The text between expressions forms literal fragments, which keep every
// character of the source, layout codes included. The job compiler compiles
// each expression in the job's context and each literal fragment as a wide-text
// literal; the print-out evaluates the fragments in order.
//
// Errors: 41 ("Ausdruck nicht vollst\xE4ndig") for a "$" that ends the line,
// is followed by neither a name nor "(" nor "$", or opens an expression
// that is not closed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNvxOutputFragment {
  bool IsExpression = false;
  std::string Text; // code page 1252: the literal text, or the expression's source
  int32_t Pos = 0;  // where the fragment begins in the line (1-based)
};

struct TNvxOutputFragments {
  std::vector<TNvxOutputFragment> Fragments;
  int16_t Error = 0;
  int32_t ErrorPos = 0;
};

TNvxOutputFragments NvxSplitOutputLine(std::string_view Line);
