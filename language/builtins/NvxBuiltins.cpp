/*
 * Fills one table of function pointers, the group evaluators together with the queries about their
 * members, and hands it to the evaluator in a single call; unregistering hands over a default-made
 * table instead.
 */
#include "language/builtins/NvxBuiltins.h"

void NvxRegisterBuiltins() noexcept {
  TNvxBuiltinGroups groups;
  groups.DateTime = NvxEvalDateTimeFunction;
  groups.Text = NvxEvalTextFunction;
  groups.Numeric = NvxEvalNumericFunction;
  groups.Table = NvxEvalTableFunction;
  groups.TwoText = NvxEvalTwoTextFunction;
  groups.Misc = NvxEvalMiscFunction;
  groups.PureText = NvxPureTextFunction;
  groups.PureTwoText = NvxPureTwoTextFunction;
  groups.SecondTextOptional = NvxSecondTextOptional;
  groups.MiscDecodable = NvxMiscDecodable;
  groups.ActsAfterClose = NvxActsAfterClose;
  NvxSetBuiltinGroups(groups);
}

void NvxUnregisterBuiltins() noexcept { NvxSetBuiltinGroups({}); }
