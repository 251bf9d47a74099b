#pragma once
// The statement table: local statement handles 1 to 255, each entry empty or
// owning one statement. Closing a statement empties its entry; the others
// keep their handles, and the lowest empty entry is taken next.

#include <array>
#include <cstdint>
#include <memory>

// What the table keeps of a statement; the statement functions derive from it.
class TNvxEngStatement {
public:
  explicit TNvxEngStatement(int16_t SessionHandle) noexcept : sessionHandle_(SessionHandle) {}
  virtual ~TNvxEngStatement() = default;
  TNvxEngStatement(const TNvxEngStatement&) = delete;
  TNvxEngStatement& operator=(const TNvxEngStatement&) = delete;

  int16_t SessionHandle() const noexcept { return sessionHandle_; }

private:
  int16_t sessionHandle_;
};

class TNvxEngStatementTable {
public:
  static constexpr int16_t kSize = 255;

  // Stores Statement in the lowest empty entry: its handle, 0 when all are taken.
  int16_t Add(std::unique_ptr<TNvxEngStatement> Statement);
  // The statement of Handle; null outside 1..255 and for an empty entry.
  TNvxEngStatement* Get(int32_t Handle) const noexcept;
  // Frees the statement of Handle; an empty entry stays empty.
  void Free(int32_t Handle) noexcept;
  // Frees every statement of a session.
  void FreeSession(int16_t SessionHandle) noexcept;
  void Clear() noexcept;

private:
  std::array<std::unique_ptr<TNvxEngStatement>, kSize + 1> entries_{}; // entry h: the statement of handle h
};

TNvxEngStatementTable& NvxStatementTable();
