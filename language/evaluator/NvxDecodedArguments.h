#pragma once
// What the translator of the decoded form (NvxDecodedCode.cpp) reads for the
// readers of built-ins that take an argument from the code itself rather
// than its value: the operand an argument begins with (a field, a link path
// read, a field list), a field list's node and the text to print.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNvxDecodedNode;

// The node of the operand the argument from Start begins with, its nodes
// added from First on: a field operand, a link path read (not assigned) or
// a field list, which is the first node the argument added; -1 for an
// argument beginning otherwise (TNvxDecodedNode::Operand).
int32_t NvxLeadingOperand(std::string_view Code, int32_t Start, const std::vector<TNvxDecodedNode>& Nodes,
                          size_t First);

// A field list at Position (past its byte) into Node: its compiled items
// kept at the end of Lists for the reader of field lists, its value as an
// expression the text the walker gives it. False for damaged code.
bool NvxReadFieldList(std::string_view Code, int32_t& Position, std::vector<std::string>& Lists,
                      TNvxDecodedNode& Node);

// The text to print at Position (past its byte, operand 210) into Node: a
// call of NvxEvalPrint without brackets, its bytes kept at the end of Lists
// (TNvxBuiltinCall::ShortText). False for damaged code.
bool NvxReadPrintedText(std::string_view Code, int32_t& Position, std::vector<std::string>& Lists,
                        TNvxDecodedNode& Node);
