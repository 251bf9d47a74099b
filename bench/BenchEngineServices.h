#pragma once
// The engine services of a benchmark's own tables: session 1 over a folder of
// the operating system's files, with the real compiler (resolving names
// through the process-wide relation list) and evaluator, a page cache of the
// given size and no syncing, as the peers run without it.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/hvFileSystem.h"
#include "storage/NvxServices.h"

class TNvxRelationListContext;

namespace nvxbench {

class BenchEngineServices {
public:
  BenchEngineServices(const std::string& Folder, int32_t CacheKB);
  ~BenchEngineServices();
  BenchEngineServices(const BenchEngineServices&) = delete;
  BenchEngineServices& operator=(const BenchEngineServices&) = delete;

  TNvxServices& Services() { return *services_; }

private:
  ThvOSFileSystem fs_;
  std::unique_ptr<TNvxServices> services_;
  std::unique_ptr<TNvxRelationListContext> context_;
};

} // namespace nvxbench
