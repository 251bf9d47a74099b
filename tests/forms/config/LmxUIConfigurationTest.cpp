// Window configurations: the list's stream in both layouts, the classes by
// kind and design flag, lookups, and the data window's grid formats byte by
// byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "forms/config/LmxUIConfiguration.h"
#include "foundation/hvUtils.h"
#include "platform/Exception.h"

namespace uiconfigtest {

// Builds the expected bytes by hand, lowest byte first. Each call appends and returns the object,
// so a chain reads in stream order; the comma operator does both in one return expression.
class TBytes {
public:
  TBytes& U8(int Value) { return (bytes_ += static_cast<char>(Value), *this); }
  TBytes& I16(int Value) { return U8(Value & 0xFF).U8((Value >> 8) & 0xFF); }
  TBytes& I32(int32_t Value) {
    // Going through unsigned keeps the right shift from copying the sign: -1 becomes FF FF FF FF,
    // and 300 becomes 2C 01 00 00.
    const auto v = static_cast<uint32_t>(Value);
    return I16(static_cast<int>(v & 0xFFFF)).I16(static_cast<int>(v >> 16));
  }
  TBytes& Str(std::string_view Text) { return (I16(static_cast<int>(Text.size())), bytes_ += Text, *this); }
  TBytes& Raw(std::string_view Bytes) { return (bytes_ += Bytes, *this); }
  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
};

std::string BytesOf(const ThvMemoryStream& Stream) {
  return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(const_cast<ThvMemoryStream&>(Stream).GetSize()));
}

std::string Written(const TLmxUIConfiguration& List) {
  ThvMemoryStream stream;
  List.WriteToStream(stream);
  return BytesOf(stream);
}

// Reads Bytes as the list of Version; true when every byte was used.
bool ReadAll(TLmxUIConfiguration& List, const std::string& Bytes, int16_t Version) {
  ThvMemoryStream stream;
  if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream.SetPosition(0);
  List.ReadFromStream(stream, Version);
  // A reader that stops early without an exception is caught here; exceptions pass through to the
  // caller.
  return stream.Position() == stream.GetSize();
}

// Filler for the layout part of versions 17 and 18. The mask class writes it itself, so it does
// not check the mask's own format.
std::string EmptyMaskStream() {
  ThvMemoryStream stream;
  nvx::forms::TLmxMask().WriteToStream(stream);
  return BytesOf(stream);
}

TEST(LmxUIConfigurationTest, OneGridOfThreeColumnsStreamsByteForByte) {
  TLmxDataWindowConfiguration configuration;
  configuration.Name = "Kunden.Adressen";
  configuration.Kind = 4;
  configuration.OpenAtClose = 1;
  configuration.Left = 10;
  configuration.Top = 20;
  configuration.Width = 300;
  configuration.Height = 200;
  configuration.GridFormats.Name = "Adressen";
  auto grid = std::make_unique<TLmxGridFormat>();
  grid->Name = "Raster1";
  grid->AddColumn("Nr", "Nummer", 40);
  grid->AddColumn("Name", "Name", 120);
  grid->AddColumn("Ort", "Wohnort", 80);
  configuration.GridFormats.Formats.push_back(std::move(grid));
  configuration.IndexName = "NameIdx";
  configuration.ActivePage = 1;
  ThvMemoryStream stream;
  configuration.WriteToStream(stream);

  TBytes expected;
  expected.Str("Kunden.Adressen").I32(4).U8(1).U8(0).I32(10).I32(20).I32(300).I32(200);
  // The grid formats carry their own name and a count of 1, then the format's name and its column
  // count 3. Each column below is field, title, a string left empty here, and width.
  expected.Str("Adressen").I32(1).Str("Raster1").I32(3);
  expected.Str("Nr").Str("Nummer").Str("").I32(40);
  expected.Str("Name").Str("Name").Str("").I32(120);
  expected.Str("Ort").Str("Wohnort").Str("").I32(80);
  expected.Str("NameIdx").I32(1);
  EXPECT_EQ(BytesOf(stream), expected.Bytes());

  EXPECT_EQ(configuration.GridFormats.FindFormat("RASTER1"), configuration.GridFormats.Formats[0].get());
  EXPECT_EQ(configuration.GridFormats.Formats[0]->IndexOfColumn("ort"), 2);
  // Valid columns are 0 to 2; index 3 is one past the end and gives width 0 instead of an error.
  EXPECT_EQ(configuration.GridFormats.Formats[0]->GetWidth(3), 0);
}

TEST(LmxUIConfigurationTest, Version19RoundTripsWithTheClassOfEachKind) {
  TLmxUIConfiguration list;
  list.SetFrameWindowState(1);
  EXPECT_EQ(list.FrameWindowState, 0) << "a minimised frame is stored as normal";
  list.SetFrameWindowState(2);
  struct TItem {
    const char* Name;
    int32_t Kind;
    uint8_t DesignFlag;
  };
  // The first two share name and kind and differ only in the design flag, so both the class made
  // and a lookup must take the flag into account.
  for (const TItem& item : {TItem{"Kunden.Adressen", 4, 0}, TItem{"Kunden.Adressen", 4, 1}, TItem{"Kunden", 3, 0},
                            TItem{"Kunden.Liste", 6, 1}}) {
    auto configuration = CreateWindowConfiguration(item.Kind, item.DesignFlag);
    configuration->Name = item.Name;
    configuration->OpenAtClose = 1;
    configuration->Width = 640;
    list.Items.push_back(std::move(configuration));
  }
  // A cast to a reference throws std::bad_cast when the object is of another class, so a wrong
  // choice by the factory fails here. The page added next is the one PageCount finds after
  // reading.
  auto& table = dynamic_cast<TLmxTableWindowConfiguration&>(*list.Items[2]);
  table.GridLayout->AddPage(std::make_unique<nvx::forms::TLmxMaskPage>());
  const std::string bytes = Written(list);

  TLmxUIConfiguration read;
  ASSERT_TRUE(ReadAll(read, bytes, 19));
  ASSERT_EQ(read.Items.size(), 4u);
  EXPECT_EQ(read.FrameWindowState, 2);
  EXPECT_NE(dynamic_cast<TLmxDataWindowConfiguration*>(read.Items[0].get()), nullptr);
  EXPECT_EQ(dynamic_cast<TLmxDataWindowConfiguration*>(read.Items[1].get()), nullptr)
      << "design flag 1 with kind 4 is a plain configuration";
  EXPECT_EQ(dynamic_cast<TLmxTableWindowConfiguration&>(*read.Items[2]).GridLayout->PageCount(), 1);
  // Writing the read list again covers the fields not compared one by one, such as OpenAtClose and
  // Width.
  EXPECT_EQ(Written(read), bytes);

  EXPECT_EQ(read.Find("kunden.ADRESSEN", 4, 1), read.Items[1].get()) << "the name is compared case blind";
  EXPECT_EQ(read.Find("Kunden.Liste", 6, 0), nullptr) << "the design flag must match";
  read.MoveToFront(*read.Items[3]);
  EXPECT_EQ(read.Items[0]->Name, "Kunden.Liste");
  read.Remove("KUNDEN.LISTE", 6, 1);
  EXPECT_EQ(read.Items.size(), 3u);
}

TEST(LmxUIConfigurationTest, OlderLayoutsReadAsTheirVersionSays) {
  const std::string mask = EmptyMaskStream();
  // A table window and a job window in the layout of versions 15 to 18.
  const auto older = [&mask](int Version) {
    TBytes b;
    b.U8(2).I32(2);
    b.Str("Kunden").I32(3).U8(1).U8(0).I32(1).I32(2).I32(3).I32(4);
    // Of the four versions only 17 and 18 hold a layout here, led by its own version word 59.
    if (Version >= 17) b.I16(59).Raw(mask);
    b.Str("Kunden").I32(1).Str("Raster").I32(1).Str("Nr").Str("Nummer").Str("").I32(33);
    // The index name is in the bytes of all four versions, but only a version 18 read keeps it. No
    // active page follows, which is why ActivePage stays 0.
    b.Str("NameIdx");
    b.Str("Kunden.Liste").I32(6).U8(0).U8(1).I32(5).I32(6).I32(7).I32(8);
    // The list count above is 2, so this entry is no window: it has to be read past and dropped,
    // or ReadAll would report unused bytes.
    b.Str("weg").I32(99).Str("auch weg");
    return b.Bytes();
  };
  for (int version = 15; version <= 18; ++version) {
    SCOPED_TRACE(version);
    TLmxUIConfiguration list;
    ASSERT_TRUE(ReadAll(list, older(version), static_cast<int16_t>(version)));
    ASSERT_EQ(list.Items.size(), 2u);
    auto& table = dynamic_cast<TLmxTableWindowConfiguration&>(*list.Items[0]);
    EXPECT_EQ(table.Height, 4);
    EXPECT_EQ(table.GridFormats.Formats.at(0)->GetWidth(0), 33);
    EXPECT_EQ(table.IndexName, version == 18 ? "NameIdx" : "");
    EXPECT_EQ(table.ActivePage, 0);
    EXPECT_EQ(list.Items[1]->Height, 8);
  }
  // Version 16 read with the version-17 layout would take the layout for grid formats.
  TLmxUIConfiguration list;
  // The word 59 is then taken as the length of the grid formats' name, and the fields after it no
  // longer line up.
  EXPECT_THROW(ReadAll(list, older(17), 16), platform::Exception);
}

TEST(LmxUIConfigurationTest, ANewerVersionReadsNothingAndSaysSo) {
  TLmxUIConfiguration list;
  list.Items.push_back(CreateWindowConfiguration(4, 0));
  std::string logged;
  list.OnLog = [&logged](std::string_view Message) { logged = Message; };
  const std::string bytes = Written(list);
  // False because bytes stay unread, not because of an exception. The item the list held before is
  // gone as well, so it cannot be mistaken for content that was read.
  EXPECT_FALSE(ReadAll(list, bytes, 20));
  EXPECT_TRUE(list.Items.empty());
  EXPECT_NE(logged.find("20"), std::string::npos);
}

TEST(LmxUIConfigurationTest, CutAndFuzzedStreamsGiveAnErrorNeverACrash) {
  TLmxUIConfiguration list;
  for (const auto& [kind, flag] : {std::pair{4, 0}, std::pair{3, 0}, std::pair{6, 1}}) {
    auto configuration = CreateWindowConfiguration(kind, static_cast<uint8_t>(flag));
    configuration->Name = "Kunden.Adressen";
    if (auto* data = dynamic_cast<TLmxDataWindowConfiguration*>(configuration.get())) {
      auto grid = std::make_unique<TLmxGridFormat>();
      grid->AddColumn("Nr", "Nummer", 40);
      data->GridFormats.Formats.push_back(std::move(grid));
    }
    list.Items.push_back(std::move(configuration));
  }
  const std::string bytes = Written(list);
  // Each proper prefix is tried, from no bytes to one short of the whole. A stream cut between two
  // windows must fail too, since the count promises more.
  for (size_t length = 0; length < bytes.size(); ++length) {
    TLmxUIConfiguration read;
    EXPECT_THROW(ReadAll(read, bytes.substr(0, length), 19), platform::Exception) << "cut at " << length;
  }
  // A fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 random(126);
  for (int round = 0; round < 2000; ++round) {
    std::string fuzzed = bytes;
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      fuzzed[random() % fuzzed.size()] = static_cast<char>(random());
    TLmxUIConfiguration read;
    try {
      // Versions 15 to 19 are drawn. A damaged stream may still read, so the result is ignored; an
      // exception of another type is not caught and fails the test.
      ReadAll(read, fuzzed, static_cast<int16_t>(15 + random() % 5));
    } catch (const platform::Exception&) {
    }
  }
}

} // namespace uiconfigtest
