#pragma once
// The lowest layer of the engine and the environment: an owning object list,
// its typed and its synchronised forms, a base for objects that offer
// interfaces, a memory stream, the caller-side buffer for strings returned by
// the engine interface, the critical section, and plain routines for paths,
// file handles and their byte-range locks, length-prefixed strings on
// streams, tokens, wide zero-terminated strings and number texts.
//
// Single-byte text is code page 1252 (std::string), wide text UTF-16
// (std::u16string). Paths accept "\" and "/" as separators; paths made here use "/".

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Exception.h"
#include "platform/Guid.h"
#include "platform/LastError.h"
#include "platform/Object.h"
#include "platform/Stream.h"

// The root object class of the engine's classes.
using TObject = platform::Object;

// ---------------------------------------------------------------------------
// Owning object list

// A list of object references. While OwnsObjects is true the list frees every
// object it drops (Delete, Remove, Clear, SetItem, SetCount and its own
// destruction); Extract and ExtractAt hand an object back without freeing it.
// Null entries are allowed. An index outside the list raises
// platform::EListError and changes nothing.
class ThvObjectList : public TObject {
public:
  explicit ThvObjectList(bool ownsObjects = true) : ownsObjects_(ownsObjects) {}
  ~ThvObjectList() override;
  ThvObjectList(const ThvObjectList&) = delete;
  ThvObjectList& operator=(const ThvObjectList&) = delete;

  bool OwnsObjects() const noexcept { return ownsObjects_; }
  void SetOwnsObjects(bool owns) noexcept { ownsObjects_ = owns; }

  // Appends; returns the new index. An owning list takes the object over.
  int32_t Add(TObject* obj);
  // Appends an object the caller hands over; only an owning list takes one.
  template <class T>
  int32_t Add(std::unique_ptr<T> obj) {
    return AddOwned(std::unique_ptr<TObject>(std::move(obj)));
  }
  // Inserts before Index (0..Count).
  void Insert(int32_t index, TObject* obj);
  // Removes the slot, then frees its entry when owning.
  void Delete(int32_t index);
  // Deletes the first occurrence; returns its former index or -1 when absent.
  int32_t Remove(const TObject* obj);
  // Removes the first occurrence without freeing; returns obj, also when absent.
  TObject* Extract(TObject* obj);
  // Removes the slot without freeing; the caller takes over an owned object.
  TObject* ExtractAt(int32_t index);
  void Exchange(int32_t index1, int32_t index2);

  int32_t GetCount() const noexcept { return static_cast<int32_t>(items_.size()); }
  TObject* GetItem(int32_t index) const;
  TObject* operator[](int32_t index) const { return GetItem(index); }
  // The entry as a T: null for a null entry, platform::EInvalidCast when the
  // entry is of another class.
  template <class T>
  T* ItemAs(int32_t index) const {
    TObject* item = GetItem(index);
    if (item == nullptr) return nullptr;
    T* typed = dynamic_cast<T*>(item);
    if (typed == nullptr) throw platform::EInvalidCast();
    return typed;
  }
  // Stores obj at index; an owning list frees the object that stood there,
  // unless it is obj itself.
  void SetItem(int32_t index, TObject* obj);
  int32_t IndexOf(const TObject* obj) const noexcept;

  void SetCapacity(int32_t capacity);
  // Appends null entries, or deletes from the end (freeing when owning), until
  // Count = count.
  void SetCount(int32_t count);
  // Frees every entry in index order when owning, then empties the list.
  virtual void Clear();

  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

private:
  int32_t AddOwned(std::unique_ptr<TObject> obj);
  void CheckIndex(int32_t index) const;
  void Drop(TObject* obj) const noexcept;

  std::vector<TObject*> items_;
  bool ownsObjects_;
};

// A forward iterator over a ThvObjectList whose entries are all of class T
// (or null): it reads each entry as a T. Only the typed lists below make it,
// over lists that take nothing but T.
template <class T>
class ThvTypedListIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T*;
  using difference_type = std::ptrdiff_t;
  using pointer = T* const*;
  using reference = T*;
  using TBase = decltype(std::declval<const ThvObjectList&>().begin());

  ThvTypedListIterator() = default;
  explicit ThvTypedListIterator(TBase at) : at_(at) {}
  // The same position, read as a class derived from TFrom; for a list that
  // takes nothing but that class.
  template <class TFrom>
    requires std::is_base_of_v<TFrom, T>
  explicit ThvTypedListIterator(const ThvTypedListIterator<TFrom>& Other) : at_(Other.at_) {}

  T* operator*() const { return static_cast<T*>(*at_); }
  ThvTypedListIterator& operator++() {
    ++at_;
    return *this;
  }
  ThvTypedListIterator operator++(int) {
    ThvTypedListIterator before = *this;
    ++at_;
    return before;
  }
  friend bool operator==(const ThvTypedListIterator&, const ThvTypedListIterator&) = default;

private:
  template <class>
  friend class ThvTypedListIterator;

  TBase at_{};
};

// An owning object list whose entries are all of class T (or null). Only a T
// gets in, so every reader gets a T without asking the entry's class. Index
// rules and errors are those of ThvObjectList.
template <class T>
class ThvTypedObjectList {
  static_assert(std::is_base_of_v<TObject, T>, "a typed object list holds objects");

public:
  ThvTypedObjectList() = default;
  ThvTypedObjectList(const ThvTypedObjectList&) = delete;
  ThvTypedObjectList& operator=(const ThvTypedObjectList&) = delete;

  // Appends; returns the new index.
  template <class U>
    requires std::is_base_of_v<T, U>
  int32_t Add(std::unique_ptr<U> Item) {
    return items_.Add(std::move(Item));
  }
  // Stores Item at Index and frees the entry that stood there.
  void SetItem(int32_t Index, std::unique_ptr<T> Item) {
    items_.SetItem(Index, Item.get());
    Item.release();
  }
  // Removes the slot, then frees its entry.
  void Delete(int32_t Index) { items_.Delete(Index); }
  // Deletes the first occurrence; returns its former index or -1 when absent.
  int32_t Remove(const T* Item) { return items_.Remove(Item); }
  // Frees every entry in index order, then empties the list.
  void Clear() { items_.Clear(); }

  int32_t GetCount() const noexcept { return items_.GetCount(); }
  T* GetItem(int32_t Index) const { return static_cast<T*>(items_.GetItem(Index)); }
  T* operator[](int32_t Index) const { return GetItem(Index); }
  int32_t IndexOf(const T* Item) const noexcept { return items_.IndexOf(Item); }

  ThvTypedListIterator<T> begin() const noexcept { return ThvTypedListIterator<T>(items_.begin()); }
  ThvTypedListIterator<T> end() const noexcept { return ThvTypedListIterator<T>(items_.end()); }

private:
  ThvObjectList items_{true};
};

// An owning object list guarded by a critical section. Every operation holds
// the lock for its own duration; a caller that walks the list holds
// Acquire/Release around the walk.
class ThvSynchronizedObjectList : public TObject {
public:
  ThvSynchronizedObjectList() = default;
  ~ThvSynchronizedObjectList() override = default;
  ThvSynchronizedObjectList(const ThvSynchronizedObjectList&) = delete;
  ThvSynchronizedObjectList& operator=(const ThvSynchronizedObjectList&) = delete;

  int32_t Add(TObject* obj);
  template <class T>
  int32_t Add(std::unique_ptr<T> obj) {
    std::lock_guard guard(Lock);
    return List.Add(std::move(obj));
  }
  TObject* Extract(TObject* obj);
  int32_t GetCount();
  TObject* GetItem(int32_t index);
  void SetOwnsObjects(bool owns);

  void Acquire() { Lock.Enter(); }
  void Release() { Lock.Leave(); }

private:
  platform::CriticalSection Lock; // declared first: outlives List
  ThvObjectList List{true};
};

// ---------------------------------------------------------------------------
// Objects with interfaces

// Result codes of QueryInterface.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002u);

// Base of objects that implement interfaces (abstract classes) without
// reference counting: the owner frees the object. QueryInterface finds an
// interface the object's class derives from, or one that a subclass hands out
// through FindInterface.
class ThvObjectWithInterfaces : public TObject {
public:
  template <class I>
  int32_t QueryInterface(I*& obj) {
    obj = dynamic_cast<I*>(this);
    if (obj == nullptr) obj = static_cast<I*>(FindInterface(typeid(I)));
    return obj != nullptr ? S_OK : E_NOINTERFACE;
  }
  // Reference counting is switched off.
  int32_t _AddRef() noexcept { return -1; }
  int32_t _Release() noexcept { return -1; }

protected:
  // An interface the object offers other than through its own class, as a
  // pointer to I for typeid(I); null when it has none.
  virtual void* FindInterface(const std::type_info& iid) {
    (void)iid;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Memory stream

// A stream over one heap block (malloc/realloc/free, so that blocks pass to
// and from other owners). Capacity grows in steps of 4096 bytes and never
// shrinks. The position may be set before 0 or past the end: reading there
// gives 0 bytes; writing past the end first fills the gap with zeros; writing
// at a negative position is refused (Write returns 0, WriteBuffer raises).
class ThvMemoryStream : public platform::Stream {
public:
  static constexpr int32_t kCapacityStep = 4096;

  ThvMemoryStream() = default;
  ~ThvMemoryStream() override;

  // Adopts a block the caller allocated with malloc: the stream frees it
  // unless it is detached first.
  static std::unique_ptr<ThvMemoryStream> CreateOnBuffer(void* buffer, int32_t count);
  // Forgets the block without freeing it and returns it; the stream is empty afterwards.
  void* Detach() noexcept;

  void SetCapacity(int32_t capacity);
  int32_t Capacity() const noexcept { return capacity_; }
  uint8_t* Memory() const noexcept { return memory_; }

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
  int64_t GetSize() override { return size_; }
  void SetSize(int64_t size) override;

private:
  uint8_t* memory_ = nullptr;
  int32_t position_ = 0;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

// ---------------------------------------------------------------------------
// Caller-side buffer for strings returned through the engine interface

// A caller passes AnsiBuffer(MaxLen) or WideBuffer(MaxLen) with MaxLen to a
// function that writes a zero-terminated text of at most MaxLen characters,
// then reads the result with AsAnsiString or AsWideString. The buffers hold
// MaxLen + 1 characters, zero-filled.
class ThvOutString : public TObject {
public:
  char* AnsiBuffer(int32_t len);
  char16_t* WideBuffer(int32_t len);
  // The single-byte text up to its first zero; else the wide text converted
  // through code page 1252; else empty.
  std::string AsAnsiString();
  // The wide text up to its first zero; else the single-byte text converted.
  std::u16string AsWideString();

private:
  std::string AnsiText;
  std::u16string WideText;
};

// ---------------------------------------------------------------------------
// Critical section and exceptions

// Recursive: the holder may enter again and must leave as often; TryEnter
// enters only without waiting.
using ThvCriticalSection = platform::CriticalSection;

class EhvPreconditionFailed : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// ---------------------------------------------------------------------------
// GUIDs, objects, checks

using TGUID = platform::Guid;

inline TGUID hvEmptyGuid() noexcept { return TGUID{}; }

// Frees an owned object and clears the variable.
template <class T>
void hvFreeObject(std::unique_ptr<T>& obj) noexcept {
  obj.reset();
}

// States an internal consistency condition; checks nothing.
inline void hvAssert(bool condition, std::string_view message) noexcept {
  (void)condition;
  (void)message;
}
// Raises EhvPreconditionFailed with message when condition is false.
void hvPrecondition(bool condition, std::string_view message);

// Code when it is negative (an engine error), else 0.
inline int32_t hvErrorPart(int32_t code) noexcept { return code < 0 ? code : 0; }

// ---------------------------------------------------------------------------
// Paths

// The file name without directory and extension.
std::string hvExtractBaseName(std::string_view fileName);
// True for a path that begins with "/" or "\", or has a drive ("C:") or share
// part; the last two cannot be opened here.
bool hvIsAbsolutePath(std::string_view path);
// FileName resolved against BaseDir: leading "./" is dropped once and each
// leading "../" climbs one level (never above the root). An absolute FileName
// comes back unchanged but for its separators. The result uses "/".
std::string hvExpandRelativePath(std::string_view baseDir, std::string_view fileName);
// Paths are code page 1252 text, as every engine path.
bool hvDirectoryExists(std::string_view path);
// Creates Dir and its missing parents; true when Dir exists afterwards. On
// failure the last error tells why.
bool hvForceDirectories(std::string_view dir);

// ---------------------------------------------------------------------------
// File handles (POSIX descriptors). Failures set the thread's last error.

// The file's size; raises platform::Exception "Windows cannot determine file
// size (%d)." with the error code when the system cannot tell.
int64_t hvGetFileSize64(int handle);
// Raises that exception for an error code.
[[noreturn]] void hvRaiseFileSizeUnknown(uint32_t code);
// Exclusive, non-blocking lock of the bytes From..To-1 held by this open file
// description (it conflicts with every other handle, in this process too).
// A conflict gives false with ERROR_LOCK_VIOLATION.
bool hvLockFileRange(int handle, int64_t from, int64_t to);
bool hvUnlockFileRange(int handle, int64_t from, int64_t to);
// Moves the file position to Position and ends the file there.
bool hvSetFileEnd(int handle, int64_t position);

inline uint32_t hvGetLastError() noexcept { return platform::GetLastError(); }
inline void hvSetLastError(uint32_t code) noexcept { platform::SetLastError(code); }
inline uint32_t hvGetTickCount() { return platform::TickCount(); }
inline void hvSleep(uint32_t milliseconds) { platform::SleepMs(milliseconds); }

// ---------------------------------------------------------------------------
// Numbers and small texts

// Value of hexadecimal digits (either case); more than 8 digits keep the low
// 32 bits. Any other character raises platform::EConvertError.
int32_t hvHexToInt(std::string_view text);
// Up to 15 decimals without trailing zeros, at most 17 characters (18 with a
// sign): 2.5 -> "2.5", 1/3 -> "0.333333333333333". Values of 10^16 and more
// give all their integer digits.
std::string hvFloatToStr(double value);
// Decimal number with "." as separator and an optional exponent, blanks
// allowed around it; otherwise platform::EConvertError "%s is not a valid
// floating point number".
long double hvStrToFloat(std::string_view text);
// 1-based position of the last ch in text, 0 when absent.
int32_t hvLastCharPos(char ch, std::string_view text) noexcept;
// MinLen to MaxLen letters "a" to "z" from a non-cryptographic generator (test data only).
std::u16string hvRandomWord(int32_t minLen, int32_t maxLen);
// "a" to "z" become upper case; every other character is returned unchanged.
inline char16_t hvUpCaseW(char16_t ch) noexcept { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; }

// ---------------------------------------------------------------------------
// Tokens. Positions count from 1.

// The next token of Text from Pos: blanks (9, 10, 13, 32) around it are
// skipped; a token that begins with Bracket ("(" closes with ")", "[" with
// "]", "{" with "}", any other with itself) may hold Separator inside, and the
// brackets are dropped. Brackets do not nest. Returns false, Token empty, when
// Pos is past the text; false, Token unchanged, when only blanks remain.
bool hvNextTokenW(std::u16string_view text, char16_t separator, char16_t bracket, std::u16string& token,
                  int32_t& pos);
// The same on code page 1252 text.
bool hvNextToken(std::string_view text, char separator, char bracket, std::string& token, int32_t& pos);
// The same, Token cut to MaxLen bytes (at most 255).
bool hvNextTokenShort(std::string_view text, char separator, char bracket, std::string& token, int32_t& pos,
                      int32_t maxLen);
// Appends every token of Text to List as code page 1252 text.
void hvSplitToList(std::u16string_view text, char16_t separator, char16_t bracket, std::vector<std::string>& list);
// The items joined with Separator and each enclosed in Quote (character 0: none).
std::u16string hvJoinList(const std::vector<std::string>& list, char16_t separator, char16_t quote);

// ---------------------------------------------------------------------------
// Wide zero-terminated strings. A null source counts as empty.

size_t hvWStrLen(const char16_t* p) noexcept;
const char16_t* hvWStrEnd(const char16_t* p) noexcept;
char16_t* hvWStrCopy(char16_t* dest, const char16_t* source) noexcept;
// Copies at most maxLen characters and a terminating zero (dest holds maxLen + 1).
char16_t* hvWStrLCopy(char16_t* dest, const char16_t* source, size_t maxLen) noexcept;
char16_t* hvWStrPLCopy(char16_t* dest, std::u16string_view source, size_t maxLen) noexcept;
std::u16string hvWStrPas(const char16_t* p);
// The characters up to a zero or MaxLen (at most 255) in code page 1252.
void hvWStrToShortString(std::string& dest, const char16_t* source, int32_t maxLen);

// ---------------------------------------------------------------------------
// Length-prefixed strings on streams, little-endian. Readers raise
// platform::EReadError when the stream ends early (what was read stays
// consumed); writers raise platform::EWriteError for a text too long for its count.

void hvStreamWriteAnsiStr16(platform::Stream& stream, std::string_view text);
std::string hvStreamReadAnsiStr16(platform::Stream& stream);
void hvStreamWriteAnsiStr32(platform::Stream& stream, std::string_view text);
void hvStreamWriteWideStr16(platform::Stream& stream, std::u16string_view text);
std::u16string hvStreamReadWideStr16(platform::Stream& stream);
void hvStreamWriteWideStr32(platform::Stream& stream, std::u16string_view text);
std::u16string hvStreamReadWideStr32(platform::Stream& stream);
// A field of N = fieldLength characters: a 16-bit count n, n characters, then
// N - n zero characters, 2 + 2N bytes in all.
void hvStreamWriteWideStrFixed(platform::Stream& stream, std::u16string_view text, int32_t fieldLength);
std::u16string hvStreamReadWideStrFixed(platform::Stream& stream, int32_t fieldLength);
