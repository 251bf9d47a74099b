#pragma once
// Job statements that the job interpreter (NvxJobRun.h) and translated
// procedure bodies (NvxProcedureBodyRun.h) both run, so that the two give
// the same results, errors and output: statements given as text compiled,
// definitions, the output line with its reruns, and the report's data
// statements (setaccess, filter, relation, sortby, selection, aggregates),
// whose text stands in S.
//
// Each returns 0, or the error number that ends the statement, its
// argument in ErrorArgument.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/NvxServicesSlots.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxPrintOut;
class TNvxVariant;
struct TNvxJobMachine;

// ---- texts, definitions and output (NvxJobStatements.cpp)

// The statements written in Text compiled for the job's primary table
// (PrimarySlot) into Code (ops 13 and 25); the coder's error otherwise.
int16_t NvxCompileJobText(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot, std::string_view Text, std::string& Code,
                          std::string& ErrorArgument);

// The statements written in Text (op 19) compiled for the job's primary
// table and run through Solver in Context (none: 43), their code copied into
// Operand, which the evaluator marks. A missing coder is 43 always; with
// error trapping on, every other failure of the statements is passed over.
int16_t NvxRunJobText(TNvxJobMachine& Machine, TNvxCoreSolver* Solver, INvxSolverContext* Context,
                      std::string_view Text, std::string& Operand, std::string& ErrorArgument);

// Value's text becomes the definition of formula variable Number (op 9).
int16_t NvxDefineJobVariable(TNvxLocalSession& Session, int16_t Number, const TNvxVariant& Value,
                             std::string& ErrorArgument);
// Text ("name=expression") defines a formula variable now (op 10).
int16_t NvxDefineJobFormula(TNvxLocalSession& Session, std::string_view Text, std::string& ErrorArgument);
// True when an output line may print now (a page begun, the run going on);
// breaks the page first when the line would not fit. Ends: set when the run
// ends here instead, the session aborted or Exited (the run's Exit done).
bool NvxReadyToPrintJobLine(TNvxJobMachine& Machine, bool Exited, bool& Ends);
// Prints the output line whose code is LineCode (op 12) through the
// print-out's line interpreter; a multi-line cell that a page break cut runs
// again on the next page until its rest is printed, and a page that takes no
// line is refused (79), never looped. Placed: LineCode's text at its place
// in the code (empty for none). The evaluator's error text is the argument
// of the line's own errors.
int16_t NvxPrintJobLine(TNvxJobMachine& Machine, const TNvxCoreSolver* Solver, std::string& LineCode,
                        std::string_view Placed, std::string& ErrorArgument);

// ---- data statements (NvxJobDataStatements.cpp), on the job's primary table

// "setaccess" (op 16): an index by name, "Markierung" or "Nummer".
int16_t NvxSetJobAccessPath(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument);
// "filter" (op 17): "start/end" over the current index, or none when empty.
int16_t NvxSetJobFilter(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument);
// "relation" (op 20): the tables and "$" user links of the link model.
int16_t NvxSetJobRelations(TNvxLocalSession& Session, std::string_view Text, std::string& ErrorArgument);
// "sortby" (op 35): the index whose key the text describes.
int16_t NvxSetJobSortIndex(TNvxDbContext& Context, std::string_view Text, std::string& ErrorArgument);
// "selection" (op 21): the condition kept in the page settings; longer than
// 255 characters it is refused, never shortened.
int16_t NvxSetJobSelection(TNvxPrintOut& PrintOut, std::string_view Text, std::string& ErrorArgument);
// "aggregates" (op 38): only the statistic variables whose codes Items
// hold count records from now on.
int16_t NvxSetJobAggregates(TNvxLocalSession& Session, std::span<const std::string_view> Items,
                            std::string& ErrorArgument);
