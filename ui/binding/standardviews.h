#pragma once
// The standard views for the common controls: line edit, check box, spin box,
// combo box by item index, combo box choosing an object, static text, memo and
// float spin box. RegisterFallBackMediators registers them after the
// program's own rows.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "ui/binding/mediatorview.h"

namespace notilo {

// A view that copies through the control property named GUIFieldName.
class TtiControlMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiControlMediatorView(QObject* parent = nullptr) : TMediatorView(parent) {}
  void GUIToObject() override { GenericGUIToObject(); }
  void ObjectToGUI() override { GenericObjectToGUI(); }
};

// QLineEdit, "Text"; the property's maximum length, when it has a smaller one, limits the edit.
class TtiEditMediatorView : public TtiControlMediatorView {
  Q_OBJECT
public:
  explicit TtiEditMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QLineEdit::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QLineEdit* EditControl() const { return qobject_cast<QLineEdit*>(View()); }
  void SetupGUIandObject() override;

protected:
  void HookWriteBack() override;
};

// QCheckBox, "Checked".
class TtiCheckBoxMediatorView : public TtiControlMediatorView {
  Q_OBJECT
public:
  explicit TtiCheckBoxMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QCheckBox::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QCheckBox* CheckBox() const { return qobject_cast<QCheckBox*>(View()); }

protected:
  void HookWriteBack() override;
};

// QSpinBox, "Value", integer properties.
class TtiSpinEditMediatorView : public TtiControlMediatorView {
  Q_OBJECT
public:
  explicit TtiSpinEditMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QSpinBox::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QSpinBox* SpinControl() const { return qobject_cast<QSpinBox*>(View()); }

protected:
  void HookWriteBack() override;
};

// QComboBox whose item index is the enumeration's ordinal; the dialog fills the items.
class TtiComboBoxItemMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiComboBoxItemMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QComboBox::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QComboBox* ComboBox() const { return qobject_cast<QComboBox*>(View()); }
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// QComboBox choosing an object of ValueList, shown by DisplayFieldName, for an
// object property; no choice writes no object.
class TtiDynamicComboBoxMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiDynamicComboBoxMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QComboBox::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QComboBox* ComboBox() const { return qobject_cast<QComboBox*>(View()); }
  // Fills the items from ValueList.
  void SetupGUIandObject() override;
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// QLabel showing the property's text; display only.
class TtiStaticTextMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiStaticTextMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QLabel::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QLabel* StaticText() const { return qobject_cast<QLabel*>(View()); }
  void GUIToObject() override {}
  void ObjectToGUI() override;
};

// QPlainTextEdit, the whole text.
class TtiMemoMediatorView : public TMediatorView {
  Q_OBJECT
public:
  explicit TtiMemoMediatorView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &QPlainTextEdit::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  QPlainTextEdit* Memo() const { return qobject_cast<QPlainTextEdit*>(View()); }
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// Registers the standard views (edit, integer spin, combo by item, dynamic
// combo, static text, memo, float spin). Once; later calls do nothing.
void RegisterFallBackMediators();

}  // namespace notilo
