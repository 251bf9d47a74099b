#pragma once
// A column's value in a row that a query read from a relation (an operand's
// result, the rows of its groups), as the query compares, groups and copies
// it: a long text (LONGVARCHAR, LONGVARWCHAR) by its whole text, read from
// its chain. An empty long text is NULL: the memo file keeps no empty text
// apart from none.

#include <cstdint>

#include "foundation/NvxVariant.h"
#include "storage/NvxResult.h"

class TNvxRelation;

TNvxResult NvxReadRowValue(TNvxRelation& Relation, const uint8_t* Record, int16_t Column, TNvxVariant& Value);
