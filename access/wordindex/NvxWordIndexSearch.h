#pragma once
// The search of a word index: a search text of words joined by operators,
// evaluated to the set of matching records of the indexed table.
//
//   OrTerm  = AndTerm { OR AndTerm }                  union
//   AndTerm = Primary { ( AND | NOT | AND NOT ) Primary }
//   Primary = Word | "(" OrTerm ")"
//
// The operators are "," (AND), "+" (OR) and "-" (NOT) unless three other
// characters are given. A word is a run of word characters (those of the word
// splitter), "*" and "?"; it matches the indexed words that equal it without
// regard to case, or that its wildcards match. The default NOT character is a
// word character, so it acts as NOT only where no word is being read: 'a -b'
// is a without b, 'a-b' is one word. An operator without operand at the end of
// the text takes an empty one. Blanks and tabs are skipped around every
// element.
//
// The words and links come from a TNvxWordIndexSource: the word table and link
// tables of a session, or anything else that keeps words in collation order.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/NvxBitArray.h"

// Results of a search besides the count of matching records.
inline constexpr int32_t kFtNoRecordId = -201;        // the word table has no RecordId column
inline constexpr int32_t kFtBadLinkTable = -202;      // a link relation is no open relation table
inline constexpr int32_t kFtMissingParenthesis = -203; // a "(" without its ")"
inline constexpr int32_t kFtTextLeftOver = -204;      // characters after the expression
inline constexpr int32_t kFtNestedTooDeeply = -205;   // more than kFtMaxNesting open "("

inline constexpr int32_t kFtMaxNesting = 64;

class TNvxWordIndexSource {
public:
  using TVisitWord = std::function<bool(std::string_view Word, int32_t WordNo)>;

  virtual ~TNvxWordIndexSource() = default;
  // The number of records of the indexed table: the width of the result.
  virtual int32_t RecordCount() = 0;
  // The characters an indexed word keeps: longer words, stored cut to it,
  // are looked up cut to it.
  virtual size_t WordCapacity() { return 255; }
  // Visits the indexed words (code page 1252) in collation order, from the
  // first that does not sort below Prefix, while Visit returns true.
  virtual void VisitWordsFrom(std::string_view Prefix, const TVisitWord& Visit) = 0;
  // Sets bit r - 1 of Result for every record r (1 .. RecordCount) linked to
  // the word, when CategoryMask is 0 or shares a bit with the link's category.
  virtual void MarkLinkedRecords(int32_t WordNo, uint16_t CategoryMask, TNvxBitArray& Result) = 0;
};

struct TNvxWordSearchOptions {
  // Exactly three characters (AND, OR, NOT), else the defaults.
  std::u16string Operators;
  // Word characters besides those of the splitter.
  std::u16string ExtraChars;
  uint16_t CategoryMask = 0;
};

// Evaluates Text into Result (cleared first, RecordCount bits); the number of
// matching records, or one of the negative results above.
int32_t NvxSearchWordIndex(TNvxWordIndexSource& Source, std::u16string_view Text, TNvxBitArray& Result,
                           const TNvxWordSearchOptions& Options);
