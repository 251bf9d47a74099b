/*
 * Keeps the language's process-wide files in one heap object that lives from the start call to the
 * stop call. The accessors reach it through Files(), whose precondition requires the start to have
 * run; the RAM files' error word tests the pointer itself instead. References handed out end with
 * the stop.
 */
#include "language/files/NvxLanguageFiles.h"

#include <memory>

#include "foundation/hvUtils.h"
#include "language/files/NvxCgi.h"
#include "language/files/NvxClipboard.h"
#include "language/files/NvxEasyFile.h"
#include "language/files/NvxRamFiles.h"

namespace {

constexpr size_t kRamTextReserve = 4096;

// Members in start-up order; they are destroyed in reverse.
struct TLanguageFiles {
  TRamText RamText;
  int16_t RamFileError = 0;
  TEasyFileList Files;
  TCgiChannel Cgi;
  std::unique_ptr<TNvxClipboard> Clipboard = std::make_unique<TNvxProcessClipboard>();
};

std::unique_ptr<TLanguageFiles> files;

TLanguageFiles& Files() {
  hvPrecondition(files != nullptr, "the language core is not started (NvxStartLanguage)");
  return *files;
}

} // namespace

void NvxStartLanguageFiles() {
  if (files != nullptr) return;
  files = std::make_unique<TLanguageFiles>();
  files->RamText.Text.reserve(kRamTextReserve);
}

void NvxStopLanguageFiles() noexcept { files.reset(); }

TRamText& ProcessRamText() { return Files().RamText; }

int16_t RamFileError() noexcept { return files != nullptr ? files->RamFileError : 0; }

void SetRamFileError(int16_t Code) noexcept {
  if (files != nullptr) files->RamFileError = Code;
}

TEasyFileList& EasyFileList() { return Files().Files; }

TCgiChannel& ProcessCgiChannel() { return Files().Cgi; }

TNvxClipboard& NvxClipboard() { return *Files().Clipboard; }

void NvxSetClipboard(std::unique_ptr<TNvxClipboard> Clipboard) {
  // Null puts the process's own clipboard back, so the pointer NvxClipboard dereferences stays
  // set. The replaced object is destroyed here, ending references to it.
  Files().Clipboard = Clipboard != nullptr ? std::move(Clipboard) : std::make_unique<TNvxProcessClipboard>();
}
