/*
 * Builds one engine session over a folder. The constructor registers the coder and solver
 * factories before it creates either, points the services at file systems rooted in Folder, and
 * gives the coder its context before handing it over.
 */
#include "bench/BenchEngineServices.h"

#include "foundation/NvxPageMan.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/binding/NvxLanguage.h"
#include "language/compiler/NvxParse.h"
#include "storage/NvxLanguageCore.h"

namespace nvxbench {

BenchEngineServices::BenchEngineServices(const std::string& Folder, int32_t CacheKB) {
  NvxStartLanguage();
  NvxRegisterLanguage(NvxCreateCoreCoder, NvxCreateCoreSolver);
  GetPageManager()->IncCacheLimit(CacheKB);
  GetPageManager()->SetSyncOnFlush(false);
  services_ = std::make_unique<TNvxServices>(1);
  fs_.SetRoot(Folder);
  auto side = std::make_unique<ThvOSFileSystem>();
  side->SetRoot(Folder);
  services_->SetSideFileSystem(std::move(side));
  // fs_ stays owned here; declared before services_, it is destroyed after it.
  services_->SetDatabaseFileSystem(&fs_);
  services_->SetDirectoryFileSystem(&fs_);
  services_->SetPrivateDir(Folder);
  services_->DrawSessionId();
  auto coder = NvxCreateCoder(1);
  context_ = std::make_unique<TNvxRelationListContext>(*services_);
  TNvxCoreCoder* languageCoder = TNvxCoreCoder::Of(coder.get());
  hvPrecondition(languageCoder != nullptr, "the benchmarks compile with the language's own compiler");
  languageCoder->SetContext(context_.get());
  services_->SetCoder(std::move(coder));
  services_->SetSolver(NvxCreateSolver(1));
}

// Defined here because the header only declares TNvxRelationListContext, and unique_ptr needs the
// complete type to delete it.
BenchEngineServices::~BenchEngineServices() = default;

} // namespace nvxbench
