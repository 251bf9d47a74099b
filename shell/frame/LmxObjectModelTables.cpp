// Opening a family's table at project start.
#include "shell/frame/LmxObjectModel.h"

#include <string>
#include <utility>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "shell/project/LmxProject.h"

namespace {

// Database answers every key request with none while the object lives.
class TLmxNoKeyPrompt {
public:
  explicit TLmxNoKeyPrompt(nvx::dataset::TNvxDatabase& Database)
      : database_(Database), saved_(std::exchange(Database.OnPassword, Refuse)) {}
  ~TLmxNoKeyPrompt() { database_.OnPassword = std::move(saved_); }
  TLmxNoKeyPrompt(const TLmxNoKeyPrompt&) = delete;
  TLmxNoKeyPrompt& operator=(const TLmxNoKeyPrompt&) = delete;

private:
  static void Refuse(platform::Component*, const std::string&, std::u16string&, bool& Retry) { Retry = false; }
  nvx::dataset::TNvxDatabase& database_;
  nvx::dataset::TNvxPasswordEvent saved_;
};

} // namespace

void LmxOpenFamilyTable(nvx::dataset::TNvxDatabase& Database, nvx::dataset::TNvxTable& Table,
                        const TLmxProjectFamily& Family, int32_t MasterKey, bool ReadOnly) {
  const uint16_t rights = ReadOnly ? 0 : Family.RightsWord & (trAppend | trEdit | trDelete | trIndex);
  Table.SetExclusive((Family.RightsWord & kFamilyExclusive) != 0);
  Table.SetReadOnly(rights == 0);
  TLmxNoKeyPrompt noPrompt(Database);
  Table.TableKey.clear();
  try {
    Table.Open();
    return;
  } catch (const std::exception&) {
    // Protected: the family's key text.
  }
  std::u16string key =
      NvxAnsiToWide(Family.GetTablePassword() + ";" + std::to_string(Family.GetTableKey(MasterKey)));
  Table.TableKey = key;
  nvx::dataset::TNvxDatabase::WipeKey(key);
  // The key text is kept nowhere: later opens ask the database's handler.
  struct TLmxKeyWipe {
    std::u16string& Key;
    ~TLmxKeyWipe() {
      nvx::dataset::TNvxDatabase::WipeKey(Key);
      Key.clear();
    }
  } wipe{Table.TableKey};
  Table.Open();
}
