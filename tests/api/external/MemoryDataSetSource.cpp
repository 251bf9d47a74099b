// The framework's in-memory data set (tests/platform/dataset), built into
// this test program too: the batch move's tests need a data set that is not
// an engine data set, and that one is the framework's own reference.
#include "tests/platform/dataset/MemoryDataSet.cpp" // NOLINT(bugprone-suspicious-include)
