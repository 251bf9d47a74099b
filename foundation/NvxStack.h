#pragma once
// A last-in-first-out stack of byte blocks. The session's sorter, the language's
// variables, the record accessor, the job interpreter and the print-out push
// their state here before they nest and pop it when they return.
//
// Every block is a copy of the caller's bytes. A mark names a depth of the stack:
// Push returns the mark of the stack as it was before, and PopTo(mark) unwinds to
// it. Misuse (reading an empty stack, popping more bytes than a block holds, a
// mark above the top) raises ENvxStackError and leaves the stack unchanged.
//
// The blocks live one after another in a single arena, so a push or pop costs no
// allocation once the stack has grown to its working size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

// A stack operation did not fit the stack's contents: a programming error.
class ENvxStackError : public platform::Exception {
public:
  using Exception::Exception;
};

// A depth of a TNvxStack; the mark of an empty stack is Depth 0 (the empty mark).
struct TNvxStackMark {
  size_t Depth = 0;
  bool IsEmpty() const { return Depth == 0; }
  friend bool operator==(TNvxStackMark, TNvxStackMark) = default;
};

class TNvxStack {
public:
  TNvxStack() = default;
  TNvxStack(const TNvxStack&) = delete;
  TNvxStack& operator=(const TNvxStack&) = delete;
  // Frees whatever is still on the stack.
  ~TNvxStack() = default;

  // Pushes a copy of Size bytes; returns the mark of the stack before the push.
  TNvxStackMark Push(const void* Buffer, uint32_t Size);
  // Pushes a block of 4 + n bytes: the 32-bit length n, then the n bytes.
  TNvxStackMark PushString(std::string_view Text);

  // Removes the top block and copies its first Count bytes into Buffer.
  void Pop(void* Buffer, uint32_t Count);
  // Removes a block pushed by PushString and returns its text.
  std::string PopString();
  // Removes the top block without reading it.
  void Drop();
  // Removes blocks until Mark is on top (Mark of an empty stack: all of them).
  void PopTo(TNvxStackMark Mark);

  // The mark of the stack as it is; the empty mark when nothing is on it.
  TNvxStackMark Top() const { return TNvxStackMark{starts_.size()}; }
  // Size of the top block.
  uint32_t TopSize() const;
  // The bytes of the top block, valid until the next push or pop.
  std::span<const uint8_t> TopBlock() const;

  bool IsEmpty() const { return starts_.empty(); }
  size_t Count() const { return starts_.size(); }

private:
  void RequireBlock(const char* operation) const;
  // Puts a block of Size bytes on top and returns where its bytes go (the
  // platform's out-of-memory exception, the stack unchanged, when it cannot).
  uint8_t* AppendBlock(size_t Size);
  // Copies a pushed block's bytes, also when they come from the stack itself.
  void CopyIn(uint8_t* Block, std::span<const uint8_t> OldArena, const void* Source, size_t Size);
  void RemoveTop();

  std::unique_ptr<uint8_t[]> arena_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::vector<size_t> starts_; // offset of each block in the arena, bottom first
};
