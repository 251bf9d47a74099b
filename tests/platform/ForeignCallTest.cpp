/*
 * Tests calls to routines whose signature is known only at run time, and the search for the system
 * libraries that hold such routines. A ForeignCall gets its result type first, then its arguments
 * from left to right, and Invoke calls an address and fills a ForeignValue. The targets are small
 * C functions defined here and routines from libm and libz. The last tests fix which library names
 * the search accepts and that it ignores the current folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/ForeignCall.h"
#include "platform/LibrarySearch.h"
#include "tests/support/TempDir.h"

using namespace platform;

// Routines of the test program itself, for the widths and signs of arguments and results.
extern "C" {
int8_t NvxTestNegateInt8(int8_t v) { return static_cast<int8_t>(-v); }
// The addition is done in int, so 255 gives 256 and the cast cuts it to 0.
uint8_t NvxTestNextUInt8(uint8_t v) { return static_cast<uint8_t>(v + 1); }
int16_t NvxTestNegateInt16(int16_t v) { return static_cast<int16_t>(-v); }
uint16_t NvxTestNextUInt16(uint16_t v) { return static_cast<uint16_t>(v + 1); }
int32_t NvxTestNegateInt32(int32_t v) { return -v; }
uint32_t NvxTestNextUInt32(uint32_t v) { return v + 1; }
int64_t NvxTestNegateInt64(int64_t v) { return -v; }
uint64_t NvxTestNextUInt64(uint64_t v) { return v + 1; }
float NvxTestHalfFloat(float v) { return v / 2; }
// Mixed arguments in one call: each kind goes where the calling convention puts it.
double NvxTestMix(int8_t a, double b, int64_t c, float d, uint16_t e, const char* f, int32_t g, double h) {
  // The text argument counts by its length, so its pointer must arrive intact for the sum to come
  // out right.
  return a + b + static_cast<double>(c) + d + e + static_cast<double>(std::strlen(f)) + g + h;
}
void NvxTestStore(int32_t* target, int32_t value) { *target = value; }
}

namespace {

// Takes a pointer to any function. Turning it into void* is only conditionally supported in C++,
// but POSIX systems rely on it for dlsym.
void* Address(auto* function) { return reinterpret_cast<void*>(function); }

} // namespace

TEST(ForeignCall, IntegerWidthsKeepTheirSign) {
  struct Case {
    void* function;
    // Used for both the argument and the result, as these routines take and return the same type.
    ForeignType type;
    // Wider than most of the types under test, so a row can pass a value that does not fit: 0x105
    // as Int8 leaves 0x05, and the routine returns -5.
    int64_t argument;
    // The result is compared at 64 bits, so it must be widened by the sign of its type: UInt32
    // 0xFFFFFFFF has to read as 4294967295 and not as -1, while Int8 -5 stays -5.
    int64_t expected;
  };
  const Case cases[] = {
      {Address(NvxTestNegateInt8), ForeignType::Int8, 5, -5},
      {Address(NvxTestNextUInt8), ForeignType::UInt8, 255, 0},
      {Address(NvxTestNextUInt8), ForeignType::UInt8, 200, 201},
      {Address(NvxTestNegateInt16), ForeignType::Int16, 300, -300},
      {Address(NvxTestNextUInt16), ForeignType::UInt16, 65534, 65535},
      {Address(NvxTestNegateInt32), ForeignType::Int32, 7, -7},
      {Address(NvxTestNextUInt32), ForeignType::UInt32, 0xFFFFFFFE, 0xFFFFFFFF},
      {Address(NvxTestNegateInt64), ForeignType::Int64, int64_t{1} << 40, -(int64_t{1} << 40)},
      {Address(NvxTestNextUInt64), ForeignType::UInt64, 41, 42},
      // A value wider than its type is cut as C cuts it.
      {Address(NvxTestNegateInt8), ForeignType::Int8, 0x105, -5},
  };
  for (const Case& c : cases) {
    ForeignCall call(c.type);
    ASSERT_TRUE(call.AddInteger(c.type, c.argument));
    ForeignValue result;
    ASSERT_TRUE(call.Invoke(c.function, result));
    EXPECT_EQ(result.Integer, c.expected) << "argument " << c.argument << " type " << static_cast<int>(c.type);
  }
}

TEST(ForeignCall, MixedArgumentsArriveInOrder) {
  ForeignCall call(ForeignType::Double);
  // The additions follow the parameter list of NvxTestMix one by one. Types must match as well as
  // order, because integers and floating-point values travel in different registers on common
  // 64-bit platforms.
  ASSERT_TRUE(call.AddInteger(ForeignType::Int8, -1));
  ASSERT_TRUE(call.AddReal(ForeignType::Double, 0.5));
  ASSERT_TRUE(call.AddInteger(ForeignType::Int64, 1'000'000'000'000));
  ASSERT_TRUE(call.AddReal(ForeignType::Float, 0.25));
  ASSERT_TRUE(call.AddInteger(ForeignType::UInt16, 40000));
  ASSERT_TRUE(call.AddPointer("abc"));
  ASSERT_TRUE(call.AddInteger(ForeignType::Int32, -3));
  ASSERT_TRUE(call.AddReal(ForeignType::Double, 100));
  ForeignValue result;
  ASSERT_TRUE(call.Invoke(Address(NvxTestMix), result));
  // The first 3 is the length of "abc" and the -3 is the Int32 argument; the sum is
  // 1000000040099.75.
  EXPECT_DOUBLE_EQ(result.Real, -1 + 0.5 + 1e12 + 0.25 + 40000 + 3 - 3 + 100);

  ForeignCall half(ForeignType::Float);
  ASSERT_TRUE(half.AddReal(ForeignType::Float, 3.0));
  ASSERT_TRUE(half.Invoke(Address(NvxTestHalfFloat), result));
  // A Float result is delivered through the same Real field as a Double. 1.5 is exact in both, so
  // plain equality is enough.
  EXPECT_EQ(result.Real, 1.5);
}

TEST(ForeignCall, PointerArgumentsLetTheRoutineWrite) {
  int32_t target = 0;
  ForeignCall call(ForeignType::Void);
  ASSERT_TRUE(call.AddPointer(&target));
  ASSERT_TRUE(call.AddInteger(ForeignType::Int32, 1234));
  ForeignValue result;
  ASSERT_TRUE(call.Invoke(Address(NvxTestStore), result));
  EXPECT_EQ(target, 1234);
  // A Void call has no value to deliver, and Integer must read 0 instead of leftover register
  // contents.
  EXPECT_EQ(result.Integer, 0);
}

TEST(ForeignCall, RefusesWhatItCannotCall) {
  ForeignCall call(ForeignType::Int32);
  EXPECT_FALSE(call.AddInteger(ForeignType::Double, 1)) << "an integer needs an integer type";
  EXPECT_FALSE(call.AddReal(ForeignType::Int32, 1.0)) << "a real needs Float or Double";
  // The two refused additions above must not have used up a place, since the full number of
  // arguments still has to fit.
  for (int i = 0; i < ForeignCall::kMaxArguments; ++i) ASSERT_TRUE(call.AddInteger(ForeignType::Int32, i));
  EXPECT_FALSE(call.AddInteger(ForeignType::Int32, 99)) << "one argument too many";
  EXPECT_EQ(call.ArgumentCount(), ForeignCall::kMaxArguments);
  ForeignValue result;
  EXPECT_FALSE(call.Invoke(nullptr, result));
}

TEST(ForeignCall, CallsRoutinesOfSystemLibraries) {
  const std::string libm = FindSystemLibrary("libm.so.6");
  ASSERT_FALSE(libm.empty());
  DynamicLibrary math = DynamicLibrary::Load(libm);
  ASSERT_TRUE(math.IsLoaded()) << DynamicLibrary::LoadError();

  ForeignCall pow(ForeignType::Double);
  ASSERT_TRUE(pow.AddReal(ForeignType::Double, 2.0));
  ASSERT_TRUE(pow.AddReal(ForeignType::Double, 10.0));
  ForeignValue result;
  ASSERT_TRUE(pow.Invoke(math.Symbol("pow"), result));
  EXPECT_EQ(result.Real, 1024.0);

  const std::string libz = FindSystemLibrary("libz.so.1");
  ASSERT_FALSE(libz.empty());
  DynamicLibrary zlib = DynamicLibrary::Load(libz);
  ASSERT_TRUE(zlib.IsLoaded()) << DynamicLibrary::LoadError();
  // crc32 returns unsigned long, which is 64 bits wide on 64-bit Linux; its length parameter is a
  // 32-bit unsigned int.
  ForeignCall crc(ForeignType::UInt64);
  // Zero is the starting checksum for a new run over data.
  ASSERT_TRUE(crc.AddInteger(ForeignType::UInt64, 0));
  ASSERT_TRUE(crc.AddPointer("123456789"));
  ASSERT_TRUE(crc.AddInteger(ForeignType::UInt32, 9));
  ASSERT_TRUE(crc.Invoke(zlib.Symbol("crc32"), result));
  // This is the well-known CRC-32 check value for the nine digits; the length 9 leaves out the
  // terminating zero.
  EXPECT_EQ(result.Integer, 0xCBF43926);
}

TEST(LibrarySearch, FindsSystemLibrariesByAbsolutePath) {
  for (const char* name : {"libm.so.6", "libz.so.1", "libc.so.6"}) {
    std::string error;
    const std::string path = FindSystemLibrary(name, &error);
    ASSERT_FALSE(path.empty()) << name << ": " << error;
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

TEST(LibrarySearch, NeverSearchesNamesWithFoldersNorTheCurrentFolder) {
  // A slash or a backslash marks a name with a folder, and both are refused even where a library
  // of that base name exists. The empty name is refused too, and each refusal must explain itself
  // in error.
  for (const char* name : {"./libm.so.6", "sub/libm.so.6", "..\\libm.so.6", ""}) {
    std::string error;
    EXPECT_TRUE(FindSystemLibrary(name, &error).empty()) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  std::string error;
  EXPECT_TRUE(FindSystemLibrary("libnvx-no-such-library.so", &error).empty());
  EXPECT_FALSE(error.empty());

  // A library that lies only in the current folder is not found by its bare name.
  nvxtest::TempDir dir;
  // The copy is a real library under a name of its own, so a miss can't be blamed on a broken
  // file.
  std::filesystem::copy_file(FindSystemLibrary("libz.so.1"), dir.Path() / "libnvxcwdonly.so");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string found = FindSystemLibrary("libnvxcwdonly.so");
  // The current folder belongs to the whole process. It is restored before the check and before
  // TempDir cleans up, so later tests do not start in a removed folder.
  std::filesystem::current_path(before);
  EXPECT_TRUE(found.empty()) << found;
}
