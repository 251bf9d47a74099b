// The registry emulation: typed values, keys with their subkeys, the file.
#include "platform/RegistryIni.h"

#include <gtest/gtest.h>

#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace registryinitest {

TEST(RegistryIniTest, TypedValuesKeysAndTheFile) {
  nvxtest::TempDir dir;
  // The test creates neither "sub" nor "folder", so writing the file has to make them.
  const std::string file = dir.File("sub/folder/registry.ini");
  {
    platform::RegistryIni registry(file);
    // Stored as eight hexadecimal digits of the 32-bit two's complement, so -2 becomes fffffffe.
    registry.WriteInteger("Software\\A", "Zahl", -2);
    registry.WriteString("Software\\A", "Text", "dword:1"); // not eight digits: a text
    registry.WriteString("Software\\A\\B", "Tief", "x");
    registry.WriteString("Software\\AB", "Nachbar", "y");
    // A key without values still gets its header line in the file, which is how it is found again
    // after reopening.
    registry.CreateKey("Software\\Leer");
    registry.Flush();
  }
  EXPECT_EQ(nvxtest::ReadText(file), "[Software\\A]\nZahl=dword:fffffffe\nText=dword:1\n\n[Software\\A\\B]\nTief=x\n\n"
                                     "[Software\\AB]\nNachbar=y\n\n[Software\\Leer]\n");
  // The first object is gone, so everything read from here on comes from the file.
  platform::RegistryIni registry(file);
  int32_t number = 0;
  std::string text;
  // Key and value names are found in any case.
  EXPECT_TRUE(registry.ReadInteger("software\\a", "ZAHL", number));
  EXPECT_EQ(number, -2);
  // Reading does not convert: asking for a number as text, or a text as a number, returns false
  // just as a missing value does.
  EXPECT_FALSE(registry.ReadString("Software\\A", "Zahl", text));
  EXPECT_TRUE(registry.ReadString("Software\\A", "Text", text));
  EXPECT_EQ(text, "dword:1");
  EXPECT_FALSE(registry.ReadInteger("Software\\A", "Text", number));
  EXPECT_FALSE(registry.ReadInteger("Software\\A", "Fehlt", number));
  EXPECT_TRUE(registry.KeyExists("Software\\Leer"));

  registry.DeleteKey("Software\\A");
  EXPECT_FALSE(registry.KeyExists("Software\\A"));
  EXPECT_FALSE(registry.KeyExists("Software\\A\\B")) << "subkeys go with their key";
  EXPECT_TRUE(registry.KeyExists("Software\\AB")) << "a key that only starts alike stays";
}

} // namespace registryinitest
