/*
 * Wraps one of three input widgets, with an optional dialog button, behind a common text
 * interface. User input from each widget runs into Report, which passes it to OnCommit, while
 * SetText raises setting_ and blocks signals so that a value coming from the object is not
 * reported back as an edit. The modified flag of the line edit marks a pending edit and is cleared
 * on both ways.
 */
#include "designers/inspector/LmxInspectorEditor.h"

#include <climits>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace designers {

using controls::TLmxButtonType;

TLmxInspectorEditor::TLmxInspectorEditor(TLmxButtonType Button, bool DialogButton, bool ReadOnly, QWidget* Parent)
    : QWidget(Parent), button_(Button), readOnly_(ReadOnly) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (Button == TLmxButtonType::DropDown) {
    combo_ = new QComboBox(this);
    // Read-only: a value is chosen from the list, never typed.
    combo_->setEditable(!ReadOnly);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // Null when the drop-down is not editable; Text and SetText tell the two kinds apart by that.
    line_ = combo_->lineEdit();
    connect(combo_, &QComboBox::textActivated, this, [this](const QString& Text) { Report(Text); });
    layout->addWidget(combo_, 1);
  } else if (Button == TLmxButtonType::UpDown) {
    spin_ = new QSpinBox(this);
    spin_->setRange(INT_MIN, INT_MAX);
    // Without this, typing 120 would report 1, 12 and 120 as separate values.
    spin_->setKeyboardTracking(false);
    spin_->setReadOnly(ReadOnly);
    spin_->setButtonSymbols(ReadOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    connect(spin_, &QSpinBox::valueChanged, this, [this](int Value) { Report(QString::number(Value)); });
    layout->addWidget(spin_, 1);
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    layout->addWidget(line_, 1);
  }
  if (line_ != nullptr) {
    line_->setReadOnly(ReadOnly);
    connect(line_, &QLineEdit::editingFinished, this, [this] {
      // editingFinished also comes when the focus leaves an untouched cell, which must not store
      // anything.
      if (line_->isModified()) Report(line_->text());
    });
  }
  if (DialogButton) {
    dialog_ = new QToolButton(this);
    dialog_->setText(u"..."_qs);
    connect(dialog_, &QToolButton::clicked, this, [this] {
      if (OnDialog) OnDialog();
    });
    layout->addWidget(dialog_);
  }
}

void TLmxInspectorEditor::SetText(const QString& Text) {
  setting_ = true;
  if (spin_ != nullptr) {
    const QSignalBlocker block(spin_);
    // A text that is not a whole number shows as 0.
    spin_->setValue(Text.toInt());
  } else if (combo_ != nullptr) {
    const QSignalBlocker block(combo_);
    if (combo_->isEditable()) {
      combo_->setEditText(Text);
    } else {
      // A list that cannot be typed into shows only its own items, so a missing value is added. An
      // empty text normally finds no item and leaves nothing selected.
      if (!Text.isEmpty() && combo_->findText(Text) < 0) combo_->addItem(Text);
      combo_->setCurrentIndex(combo_->findText(Text));
    }
  }
  if (line_ != nullptr) {
    line_->setText(Text);
    line_->setModified(false);
    line_->setCursorPosition(0); // a value wider than the cell shows its start
  }
  setting_ = false;
}

QString TLmxInspectorEditor::Text() const {
  if (spin_ != nullptr) return QString::number(spin_->value());
  if (combo_ != nullptr && line_ == nullptr) return combo_->currentText();
  return line_ != nullptr ? line_->text() : QString();
}

void TLmxInspectorEditor::SetValuesList(const QStringList& Values) {
  if (combo_ == nullptr) return;
  // Clearing the list would lose the shown text, so it is kept and put back.
  const QString text = Text();
  const QSignalBlocker block(combo_);
  combo_->clear();
  combo_->addItems(Values);
  if (!text.isEmpty()) SetText(text);
}

void TLmxInspectorEditor::Commit() {
  if (spin_ != nullptr) {
    // Takes over typed digits; valueChanged then reports them if the number differs.
    spin_->interpretText();
  } else if (line_ != nullptr && line_->isModified()) {
    Report(line_->text());
  }
}

void TLmxInspectorEditor::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    Event->accept();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TLmxInspectorEditor::Report(const QString& Text) {
  if (setting_) return;
  // Cleared before the callback, so that a later loss of focus does not report the same edit
  // again.
  if (line_ != nullptr) line_->setModified(false);
  if (OnCommit) OnCommit(Text);
}

} // namespace designers
