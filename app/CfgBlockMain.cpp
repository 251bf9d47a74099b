// nvx_cfgblock: fills the configuration block of a copy of the runtime kernel.
//   nvx_cfgblock <norvex-runtime> <copy> [--project NAME] [--level N] [--password TEXT] [--key N]
//   nvx_cfgblock --show <executable>
// NAME is the project file relative to the copy's folder (default
// "adressen.nvx"), N the 16-bit level word (decimal or 0x..., default 1: only
// its low byte is the level), TEXT at most 40 characters without ";", KEY a
// signed 32-bit number. The runtime executable itself is never written.
// --show prints the name and the level, and only whether a password and a
// key are set. Exit codes: 0 done, 1 failure, 2 wrong arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "shell/frame/LmxConfigBlock.h"

namespace {

constexpr int kCfgToolExitFailed = 1;
constexpr int kCfgToolExitUsage = 2;

int CfgUsage() {
  std::fprintf(stderr,
               "usage: nvx_cfgblock <norvex-runtime> <copy> [--project NAME] [--level N] [--password TEXT] "
               "[--key N]\n       nvx_cfgblock --show <executable>\n");
  return kCfgToolExitUsage;
}

std::optional<long long> CfgNumber(const std::string& Text, long long Lowest, long long Highest) {
  if (Text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(Text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value < Lowest || value > Highest) return std::nullopt;
  return value;
}

// A UTF-8 argument in code page 1252; nothing when a character has no byte there.
std::optional<std::string> CfgAnsiText(const std::string& Utf8) {
  std::string ansi = NvxUtf8ToAnsi(Utf8);
  if (NvxAnsiToUtf8(ansi) != Utf8) return std::nullopt;
  return ansi;
}

int CfgShow(const std::string& Executable) {
  const TLmxConfigBlock block = LmxDecodeConfigBlock(LmxReadConfigBlockFile(Executable));
  std::printf("Projekt: %s\nStufe: %d (Wort %d)\nPasswort: %s\nSchlüssel: %s\n",
              NvxAnsiToUtf8(block.ProjectFile).c_str(), block.Level(), block.LevelWord,
              block.Password.empty() ? "keines" : "gesetzt", block.Key == 0 ? "keiner" : "gesetzt");
  return 0;
}

int CfgFill(const std::vector<std::string>& Arguments) {
  TLmxConfigBlock block;
  for (size_t i = 2; i < Arguments.size(); i += 2) {
    if (i + 1 >= Arguments.size()) return CfgUsage();
    const std::string& option = Arguments[i];
    const std::string& value = Arguments[i + 1];
    if (option == "--project" || option == "--password") {
      const std::optional<std::string> text = CfgAnsiText(value);
      if (!text) {
        std::fprintf(stderr, "nvx_cfgblock: %s: ein Zeichen fehlt im Zeichensatz 1252\n", option.c_str());
        return kCfgToolExitFailed;
      }
      (option == "--project" ? block.ProjectFile : block.Password) = *text;
    } else if (option == "--level") {
      const auto level = CfgNumber(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<uint16_t>::max());
      if (!level) return CfgUsage();
      block.LevelWord = static_cast<int16_t>(*level);
    } else if (option == "--key") {
      const auto key = CfgNumber(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      if (!key) return CfgUsage();
      block.Key = static_cast<int32_t>(*key);
    } else {
      return CfgUsage();
    }
  }
  LmxWriteConfigBlockFile(Arguments[0], Arguments[1], block);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() < 2) return CfgUsage();
  try {
    if (arguments[0] == "--show") return arguments.size() == 2 ? CfgShow(arguments[1]) : CfgUsage();
    return CfgFill(arguments);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "nvx_cfgblock: %s.\n", Error.what());
    return kCfgToolExitFailed;
  }
}
