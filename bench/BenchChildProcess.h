#pragma once
// Runs a piece of benchmark work in a child process of its own, so that each
// side of a comparison starts from the same state: the parent's memory as it
// was at the fork (shared until written), but its own heap, caches and
// process-wide objects, all gone when the child ends.

#include <functional>
#include <vector>

namespace nvxbench {

// Forks, runs Work in the child and returns the numbers it returned. An
// exception in the child, or its death, raises std::runtime_error here with
// what is known of the cause. The child ends without running the destructors
// of objects it shares with the parent.
std::vector<double> RunInChildProcess(const std::function<std::vector<double>()>& Work);

} // namespace nvxbench
