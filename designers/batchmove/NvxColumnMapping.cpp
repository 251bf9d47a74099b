/*
 * Pairs the target columns of a transfer with source columns and turns the pairs into mapping
 * lines for the batch move. A target entry is either a bare name or "name=source". A source that
 * is assigned leaves the list of free sources, and one that is released goes back to its end.
 * Reset starts a new pairing and selects the first entry of each list, and the assigning methods
 * work through these two selections, where -1 means none.
 */
#include "designers/batchmove/NvxColumnMapping.h"

#include <algorithm>

namespace designers::batchmove {

namespace {

const QString kMappingColumnMark = QStringLiteral("Spalte #");

} // namespace

QString NvxUnnamedColumnEntry(int Number, const QString& FirstValue) {
  // The value is filled in last, so a "%1" inside it is not taken for a placeholder.
  return QStringLiteral("%1%2 (%3)").arg(kMappingColumnMark).arg(Number).arg(FirstValue.trimmed());
}

QString TNvxColumnMapping::TargetOf(const QString& Entry) {
  // Only the first "=" parts the entry: "Name=Spalte #2 (a=b)" has the source "Spalte #2 (a=b)".
  const qsizetype at = Entry.indexOf(u'=');
  return at < 0 ? Entry : Entry.left(at).trimmed();
}

QString TNvxColumnMapping::SourceOf(const QString& Entry) {
  const qsizetype at = Entry.indexOf(u'=');
  return at < 0 ? QString() : Entry.mid(at + 1).trimmed();
}

void TNvxColumnMapping::Reset(const QStringList& Targets, const QStringList& Sources) {
  targets_ = Targets;
  sources_ = Sources;
  targetIndex_ = targets_.isEmpty() ? -1 : 0;
  sourceIndex_ = sources_.isEmpty() ? -1 : 0;
}

void TNvxColumnMapping::SetTargetIndex(int Index) {
  targetIndex_ = Index >= 0 && Index < targets_.size() ? Index : -1;
}

void TNvxColumnMapping::SetSourceIndex(int Index) {
  sourceIndex_ = Index >= 0 && Index < sources_.size() ? Index : -1;
}

void TNvxColumnMapping::KeepSourceSelection() {
  if (sources_.isEmpty()) sourceIndex_ = -1;
  else if (sourceIndex_ < 0) sourceIndex_ = 0;
  else sourceIndex_ = std::min(sourceIndex_, static_cast<int>(sources_.size()) - 1);
}

void TNvxColumnMapping::Assign() {
  if (sources_.isEmpty() || targetIndex_ < 0) return;
  if (sourceIndex_ < 0) sourceIndex_ = 0;
  QString& entry = targets_[targetIndex_];
  if (entry.contains(u'=')) {
    // The former source goes to the end, so sourceIndex_ still points at the selected one.
    sources_.append(SourceOf(entry));
    entry = TargetOf(entry);
  }
  const QString source = sources_.at(sourceIndex_);
  entry = entry + u'=' + source;
  if (targetIndex_ + 1 < targets_.size()) ++targetIndex_;
  sources_.removeAt(sourceIndex_);
  KeepSourceSelection();
}

void TNvxColumnMapping::AssignAll() {
  if (sources_.isEmpty() || targets_.isEmpty()) return;
  sourceIndex_ = 0;
  targetIndex_ = 0;
  for (;;) {
    // Assign moves the selection on except at the last target, so the row is noted beforehand to
    // know when to stop.
    const int assigned = targetIndex_;
    Assign();
    if (sources_.isEmpty() || assigned == targets_.size() - 1) break;
  }
}

void TNvxColumnMapping::Unassign() {
  if (targetIndex_ < 0) return;
  QString& entry = targets_[targetIndex_];
  if (!entry.contains(u'=')) return;
  sources_.append(SourceOf(entry));
  entry = TargetOf(entry);
  KeepSourceSelection();
}

void TNvxColumnMapping::UnassignAll() {
  const int selected = targetIndex_;
  for (int i = 0; i < targets_.size(); ++i) {
    targetIndex_ = i;
    Unassign();
  }
  targetIndex_ = selected;
}

void TNvxColumnMapping::AutoAssign(bool ByName) {
  UnassignAll();
  for (int i = 0; i < targets_.size(); ++i) {
    int found = -1;
    if (ByName) {
      const QString target = TargetOf(targets_.at(i));
      for (int s = 0; s < sources_.size() && found < 0; ++s)
        if (QString::compare(sources_.at(s), target, Qt::CaseInsensitive) == 0) found = s;
    } else if (!sources_.isEmpty()) {
      // Assign removes the source it takes, so the next free one is always at 0.
      found = 0;
    }
    if (found < 0) continue;
    targetIndex_ = i;
    sourceIndex_ = found;
    Assign();
  }
  targetIndex_ = targets_.isEmpty() ? -1 : 0;
  KeepSourceSelection();
}

std::vector<std::string> NvxMappingLines(const QStringList& Targets, const QStringList& SourceColumns,
                                         bool ByPosition, const std::function<bool(const QString&)>& SkipTarget) {
  std::vector<std::string> lines;
  for (const QString& entry : Targets) {
    if (!entry.contains(u'=')) continue;
    const QString target = entry.left(entry.indexOf(u'='));
    const QString source = entry.mid(entry.indexOf(u'=') + 1);
    int number = 0;
    if (const qsizetype mark = source.indexOf(kMappingColumnMark); mark >= 0) {
      const QString rest = source.mid(mark + kMappingColumnMark.size());
      // "Spalte #3 (42)" leaves "3 (42)", and the part before the blank gives 3. By position the
      // line reads "Name=$3".
      number = rest.left(rest.indexOf(u' ')).toInt();
    } else {
      for (int i = 0; i < SourceColumns.size() && number == 0; ++i)
        if (QString::compare(SourceColumns.at(i), source, Qt::CaseInsensitive) == 0) number = i + 1;
    }
    // Numbers count from 1. A 0 means the source was not found, and the pair is left out.
    if (number < 1) continue;
    if (SkipTarget && SkipTarget(target)) continue;
    const QString line = ByPosition ? QStringLiteral("%1=$%2").arg(target).arg(number) : target + u'=' + source;
    lines.push_back(line.toStdString());
  }
  return lines;
}

} // namespace designers::batchmove
