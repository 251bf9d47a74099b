#pragma once
// The column assignment of the import wizard: the target columns, each
// either a bare column name or an assignment "target=source", and the
// source columns not yet assigned, with a selected entry in each list.
// The mapping lines for the batch move are made from the assignments.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace designers::batchmove {

class TNvxColumnMapping {
public:
  // Starts over: every target bare, every source free, the first of each selected.
  void Reset(const QStringList& Targets, const QStringList& Sources);

  const QStringList& Targets() const noexcept { return targets_; }
  const QStringList& Sources() const noexcept { return sources_; }
  int TargetIndex() const noexcept { return targetIndex_; }
  int SourceIndex() const noexcept { return sourceIndex_; }
  void SetTargetIndex(int Index);
  void SetSourceIndex(int Index);

  // "<": the selected source to the selected target (an earlier source of
  // that target goes back to the sources); the target selection moves down.
  void Assign();
  // "<<": from the first source and target on, until the sources are used
  // up or the last target was assigned.
  void AssignAll();
  // ">": the selected target's source back to the end of the sources.
  void Unassign();
  // ">>": every target's source back.
  void UnassignAll();
  // "Zuordnen": everything back, then per target the source of the same
  // name (ignoring case) when ByName, else the first remaining source.
  void AutoAssign(bool ByName);

  bool CanAssign() const noexcept { return !sources_.isEmpty(); }

  // The target and source part of an entry (the source empty when bare).
  static QString TargetOf(const QString& Entry);
  static QString SourceOf(const QString& Entry);

private:
  void KeepSourceSelection();

  QStringList targets_;
  QStringList sources_;
  int targetIndex_ = -1;
  int sourceIndex_ = -1;
};

// The batch move's mapping lines of the assigned Targets. A source holding
// "Spalte #" names column n (the number up to the next blank) and becomes
// "$n"; any other source stands for its position (from 1) in
// SourceColumns, found ignoring case; an entry without one is left out, and
// so is one whose target SkipTarget answers true for. ByPosition gives
// "target=$n", else "target=source". Texts are UTF-8.
std::vector<std::string> NvxMappingLines(const QStringList& Targets, const QStringList& SourceColumns,
                                         bool ByPosition, const std::function<bool(const QString&)>& SkipTarget);

// The source list's entry of a text column without a name: "Spalte #n (value)".
QString NvxUnnamedColumnEntry(int Number, const QString& FirstValue);

} // namespace designers::batchmove
