/*
 * Keeps the list of saved window configurations and converts it from and to the project's
 * configuration stream. Reading picks one of two layouts by version: the current one lets each
 * configuration read its own fields, the older one is taken apart here field by field. In both,
 * kind and design flag are read first to create the right class, since the class decides which
 * bytes follow. Writing produces the current layout only. The list order carries meaning, as
 * searches run from the front and return the first match.
 */
#include "forms/config/LmxUIConfiguration.h"

#include <algorithm>

#include "foundation/NvxString.h"
#include "shell/base/LmxStreamUtils.h"

namespace {

constexpr int32_t kTableWindowKind = 3;
constexpr int32_t kDataWindowKind = 4;

uint8_t ReadConfigByte(platform::Stream& Stream) {
  uint8_t b = 0;
  Stream.ReadBuffer(&b, 1);
  return b;
}


} // namespace

// Writing goes by the object's actual class, reading by this choice. An item whose class does not
// fit its Kind and DesignFlag would therefore be read back with the wrong fields. Kind 3 with
// design flag 1, for example, gets the plain placement.
std::unique_ptr<TLmxFormConfiguration> CreateWindowConfiguration(int32_t Kind, uint8_t DesignFlag) {
  std::unique_ptr<TLmxFormConfiguration> configuration;
  if (DesignFlag == 0 && Kind == kTableWindowKind) configuration = std::make_unique<TLmxTableWindowConfiguration>();
  else if (DesignFlag == 0 && Kind == kDataWindowKind) configuration = std::make_unique<TLmxDataWindowConfiguration>();
  else configuration = std::make_unique<TLmxFormConfiguration>();
  configuration->Kind = Kind;
  configuration->DesignFlag = DesignFlag;
  return configuration;
}

void TLmxUIConfiguration::ReadFromStream(platform::Stream& Stream, int16_t Version) {
  // Happens before the version test, so a stream that is too new still empties the list, while
  // FrameWindowState keeps its value.
  Items.clear();
  if (Version > kVersion) {
    if (OnLog) OnLog("Window configurations of version " + std::to_string(Version) + " are newer than 19: not read");
    return;
  }
  if (Version == kVersion) ReadCurrent(Stream);
  else ReadOlder(Stream, Version);
}

void TLmxUIConfiguration::ReadCurrent(platform::Stream& Stream) {
  FrameWindowState = ReadConfigByte(Stream);
  const int32_t count = LmxReadConfigCount(Stream);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = LmxReadConfigInt32(Stream);
    const uint8_t designFlag = ReadConfigByte(Stream);
    std::unique_ptr<TLmxFormConfiguration> configuration = CreateWindowConfiguration(kind, designFlag);
    // Also matches table windows, which derive from the data window class; the virtual call then
    // reads their grid layout too.
    if (auto* data = dynamic_cast<TLmxDataWindowConfiguration*>(configuration.get()))
      data->ReadFromStream(Stream, kVersion);
    else
      configuration->ReadFromStream(Stream);
    Items.push_back(std::move(configuration));
  }
}

// Here the name and the open flag surround the kind, and the bounds follow directly, so the
// configurations' own ReadFromStream cannot be used.
void TLmxUIConfiguration::ReadOlder(platform::Stream& Stream, int16_t Version) {
  FrameWindowState = ReadConfigByte(Stream);
  const int32_t count = LmxReadConfigCount(Stream);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = ReadStreamString(Stream);
    const int32_t kind = LmxReadConfigInt32(Stream);
    const uint8_t openAtClose = ReadConfigByte(Stream);
    const uint8_t designFlag = ReadConfigByte(Stream);
    std::unique_ptr<TLmxFormConfiguration> configuration = CreateWindowConfiguration(kind, designFlag);
    configuration->Name = name;
    configuration->OpenAtClose = openAtClose;
    configuration->Left = LmxReadConfigInt32(Stream);
    configuration->Top = LmxReadConfigInt32(Stream);
    configuration->Width = LmxReadConfigInt32(Stream);
    configuration->Height = LmxReadConfigInt32(Stream);
    auto* table = dynamic_cast<TLmxTableWindowConfiguration*>(configuration.get());
    // In these versions the grid layout stands before the grid formats; the current stream has it
    // at the very end.
    if (table != nullptr && Version >= 17) table->ReadGridLayout(Stream);
    auto* data = dynamic_cast<TLmxDataWindowConfiguration*>(configuration.get());
    if (data != nullptr) {
      data->GridFormats.ReadFromStream(Stream);
      data->ActivePage = 0;
    } else {
      // The values are discarded, but they must be consumed so that the index name is read from
      // the right position.
      ReadStreamString(Stream);
      LmxReadConfigInt32(Stream);
    }
    std::string indexName = ReadStreamString(Stream);
    // The name is present in the stream for every window and is read in any case. A data window
    // from version 17 drops it and keeps an empty IndexName, meaning record-number order.
    if (data != nullptr && Version == 18) data->IndexName = std::move(indexName);
    Items.push_back(std::move(configuration));
  }
}

void TLmxUIConfiguration::WriteToStream(platform::Stream& Stream) const {
  Stream.WriteBuffer(&FrameWindowState, 1);
  LmxWriteConfigInt32(Stream, static_cast<int32_t>(Items.size()));
  for (const auto& configuration : Items) {
    LmxWriteConfigInt32(Stream, configuration->Kind);
    Stream.WriteBuffer(&configuration->DesignFlag, 1);
    configuration->WriteToStream(Stream);
  }
}

TLmxFormConfiguration* TLmxUIConfiguration::Find(std::string_view Name, int32_t Kind, uint8_t DesignFlag) const {
  for (const auto& configuration : Items)
    if (configuration->Kind == Kind && configuration->DesignFlag == DesignFlag &&
        NvxSameText(configuration->Name, Name))
      return configuration.get();
  return nullptr;
}

void TLmxUIConfiguration::Remove(std::string_view Name, int32_t Kind, uint8_t DesignFlag) {
  const TLmxFormConfiguration* found = Find(Name, Kind, DesignFlag);
  // Compares addresses, so only the item Find returned goes and a second one with the same key
  // stays. Name may refer to that item's own text, as it is no longer used once the erasing
  // starts. When nothing was found, nothing is removed.
  std::erase_if(Items, [found](const auto& item) { return item.get() == found; });
}

// Does not look for an existing item with the same key. An older one would stay in the list,
// hidden from Find behind the new one, unless it is removed first.
void TLmxUIConfiguration::MoveToFront(std::unique_ptr<TLmxFormConfiguration> Configuration) {
  Items.insert(Items.begin(), std::move(Configuration));
}

void TLmxUIConfiguration::MoveToFront(TLmxFormConfiguration& Configuration) {
  const auto it = std::find_if(Items.begin(), Items.end(), [&](const auto& item) { return item.get() == &Configuration; });
  // Rotating keeps the order of the others: A B C with C chosen becomes C A B. Only the owning
  // pointers move, so references to the configurations stay valid. A configuration that is not in
  // the list changes nothing.
  if (it != Items.end()) std::rotate(Items.begin(), it, it + 1);
}
