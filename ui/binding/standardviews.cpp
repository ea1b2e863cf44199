/*
 * Binds the common Qt controls to one property of a subject object. Each view's constructor names
 * the control property it copies through, ComponentClass names the widget class it accepts, and
 * HookWriteBack connects a control signal so edits reach the object at the moment
 * ObjectUpdateMoment asks for. The line-edit, check-box and spin views copy through the generic
 * base. The combo, label and memo views convert values themselves. RegisterFallBackMediators
 * records the views with the global mediator manager, each for the property type kinds it handles.
 */
#include "ui/binding/standardviews.h"

#include "ui/binding/mediatormanager.h"
#include "ui/binding/mednotilo.h"

namespace notilo {

// ---------------------------------------------------------------- edit

TtiEditMediatorView::TtiEditMediatorView(QObject* parent) : TtiControlMediatorView(parent) { SetGUIFieldName("Text"); }

void TtiEditMediatorView::SetupGUIandObject() {
  TtiControlMediatorView::SetupGUIandObject();
  // Base setup runs first so the control is already found. For example, a MaxLength of 20 on an
  // edit still at Qt's default of 32767 lowers it to 20, while a MaxLength of 0 leaves the edit as
  // it is.
  const TtiProperty* prop = SubjectProperty();
  // The property's limit only tightens what the dialog allows.
  if (prop != nullptr && prop->MaxLength > 0 && EditControl() != nullptr && prop->MaxLength < EditControl()->maxLength())
    EditControl()->setMaxLength(prop->MaxLength);
}

// On exit hooks editingFinished, which fires on Return or on focus loss. Every other moment except
// ouNone hooks textChanged, which writes back on each keystroke.
void TtiEditMediatorView::HookWriteBack() {
  QLineEdit* edit = EditControl();
  if (edit == nullptr) return;
  switch (ObjectUpdateMoment()) {
    case ouNone: break;
    case ouOnExit: HookControl(edit, &QLineEdit::editingFinished); break;
    default: HookControl(edit, &QLineEdit::textChanged); break;
  }
}

// ---------------------------------------------------------------- check box

TtiCheckBoxMediatorView::TtiCheckBoxMediatorView(QObject* parent) : TtiControlMediatorView(parent) {
  SetGUIFieldName("Checked");
}

// On-exit and on-change moments both hook toggled, so a click writes back at once.
void TtiCheckBoxMediatorView::HookWriteBack() {
  if (CheckBox() != nullptr && ObjectUpdateMoment() != ouNone) HookControl(CheckBox(), &QCheckBox::toggled);
}

// ---------------------------------------------------------------- integer spin

TtiSpinEditMediatorView::TtiSpinEditMediatorView(QObject* parent) : TtiControlMediatorView(parent) {
  SetGUIFieldName("Value");
}

// This follows the line edit's choice of signal: editingFinished on exit, and valueChanged, which
// fires on each step, otherwise.
void TtiSpinEditMediatorView::HookWriteBack() {
  QSpinBox* spin = SpinControl();
  if (spin == nullptr) return;
  switch (ObjectUpdateMoment()) {
    case ouNone: break;
    case ouOnExit: HookControl(spin, &QSpinBox::editingFinished); break;
    default: HookControl(spin, &QSpinBox::valueChanged); break;
  }
}

// ---------------------------------------------------------------- combo by item index

TtiComboBoxItemMediatorView::TtiComboBoxItemMediatorView(QObject* parent) : TMediatorView(parent) {
  SetGUIFieldName("ItemIndex");
}

// The item index is written as the enumeration's ordinal, so picking the third item writes 2. An
// index of -1, meaning no current item, leaves the property unchanged.
void TtiComboBoxItemMediatorView::GUIToObject() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || prop->ReadOnly() || ComboBox() == nullptr) return;
  const int index = ComboBox()->currentIndex();
  if (index < 0) return;
  prop->Set(*Subject(), VariantToPropertyValue(*prop, QVariant(static_cast<qlonglong>(index))));
}

// An ordinal outside the items shows no current item. For example, ordinal 5 in a three-item combo
// gives -1.
void TtiComboBoxItemMediatorView::ObjectToGUI() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || ComboBox() == nullptr) return;
  const qlonglong ordinal = PropertyToVariant(*prop, *Subject()).toLongLong();
  ComboBox()->setCurrentIndex(ordinal >= 0 && ordinal < ComboBox()->count() ? static_cast<int>(ordinal) : -1);
}

void TtiComboBoxItemMediatorView::HookWriteBack() {
  if (ComboBox() != nullptr && ObjectUpdateMoment() != ouNone)
    HookControl(ComboBox(), &QComboBox::currentIndexChanged);
}

// ---------------------------------------------------------------- combo choosing an object

TtiDynamicComboBoxMediatorView::TtiDynamicComboBoxMediatorView(QObject* parent) : TMediatorView(parent) {
  SetGUIFieldName("ItemIndex");
}

// The QSignalBlocker keeps clear and addItem from emitting currentIndexChanged, which could start
// a write-back while the items are rebuilt. Items are added in ValueList order, so combo index i
// stands for ValueList()->Items(i); GUIToObject and ObjectToGUI both depend on that. With no
// ValueList the combo stays empty.
void TtiDynamicComboBoxMediatorView::SetupGUIandObject() {
  TMediatorView::SetupGUIandObject();
  QComboBox* combo = ComboBox();
  if (combo == nullptr) return;
  const QSignalBlocker blocker(combo);
  combo->clear();
  if (ValueList() == nullptr) return;
  for (TtiObject* item : *ValueList()) {
    combo->addItem(QString::fromStdString(DisplayText(*item, DisplayFieldName())));
  }
}

// The index is checked against ValueList's current count, not against the combo's items. The
// object at the same position is written as an object value.
void TtiDynamicComboBoxMediatorView::GUIToObject() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || prop->ReadOnly() || ComboBox() == nullptr || ValueList() == nullptr) return;
  const int index = ComboBox()->currentIndex();
  if (index < 0 || index >= ValueList()->Count()) return;
  prop->Set(*Subject(), TtiPropValue(std::in_place_type<TtiObject*>, ValueList()->Items(index)));
}

// A null value or a missing ValueList selects -1. So does an index beyond the combo's items, for
// example when ValueList grew after the items were filled.
void TtiDynamicComboBoxMediatorView::ObjectToGUI() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || ComboBox() == nullptr) return;
  TtiObject* value = prop->GetObject(*Subject());
  const int index = ValueList() != nullptr && value != nullptr ? ValueList()->IndexOf(value) : -1;
  ComboBox()->setCurrentIndex(index < ComboBox()->count() ? index : -1);
}

void TtiDynamicComboBoxMediatorView::HookWriteBack() {
  if (ComboBox() != nullptr && ObjectUpdateMoment() != ouNone)
    HookControl(ComboBox(), &QComboBox::currentIndexChanged);
}

// ---------------------------------------------------------------- static text

TtiStaticTextMediatorView::TtiStaticTextMediatorView(QObject* parent) : TMediatorView(parent) {
  SetGUIFieldName("Caption");
}

// This view is display only. The label gets the property's text form and writes nothing back.
void TtiStaticTextMediatorView::ObjectToGUI() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || StaticText() == nullptr) return;
  StaticText()->setText(QString::fromStdString(prop->GetAsText(*Subject())));
}

// ---------------------------------------------------------------- memo

TtiMemoMediatorView::TtiMemoMediatorView(QObject* parent) : TMediatorView(parent) { SetGUIFieldName("Lines"); }

void TtiMemoMediatorView::GUIToObject() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || prop->ReadOnly() || Memo() == nullptr) return;
  prop->Set(*Subject(), VariantToPropertyValue(*prop, QVariant(Memo()->toPlainText())));
}

// Setting the same text again is skipped, because setPlainText clears undo history, moves the
// cursor and emits textChanged.
void TtiMemoMediatorView::ObjectToGUI() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr || Memo() == nullptr) return;
  const QString text = QString::fromStdString(prop->GetAsText(*Subject()));
  if (Memo()->toPlainText() != text) Memo()->setPlainText(text);
}

// QPlainTextEdit has no editing-finished signal, so every moment except ouNone hooks textChanged.
void TtiMemoMediatorView::HookWriteBack() {
  if (Memo() != nullptr && ObjectUpdateMoment() != ouNone) HookControl(Memo(), &QPlainTextEdit::textChanged);
}

// ---------------------------------------------------------------- registration

void RegisterFallBackMediators() {
  TMediatorManager& m = GMediatorManager();
  // A false result from BeginRegistrationGroup ends the call, which makes repeated calls register
  // nothing more.
  if (!m.BeginRegistrationGroup("standard")) return;
  // Three views are registered for String. They differ only in the control class they accept:
  // QLineEdit, QLabel and QPlainTextEdit.
  m.RegisterMediator<TtiEditMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::String});
  m.RegisterMediator<TtiSpinEditMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::Integer, TtiTypeKind::Int64});
  m.RegisterMediator<TtiComboBoxItemMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::Enumeration});
  m.RegisterMediator<TtiDynamicComboBoxMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::Object});
  m.RegisterMediator<TtiStaticTextMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::String});
  m.RegisterMediator<TtiMemoMediatorView>(std::set<TtiTypeKind>{TtiTypeKind::String});
  m.RegisterMediator<TMediatorFloatSpinEditView>(std::set<TtiTypeKind>{TtiTypeKind::Float, TtiTypeKind::Fixed});
}

}  // namespace notilo
