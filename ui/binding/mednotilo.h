#pragma once
// The program's own property views and their registrations.
#include <QDoubleSpinBox>

#include <string>

#include "ui/binding/checklistbox.h"
#include "ui/binding/directoryedit.h"
#include "ui/binding/mediatorview.h"
#include "ui/binding/standardviews.h"
#include "ui/common/colorbutton.h"
#include "ui/common/dateedit.h"

namespace notilo {

using TFloatSpinEdit = QDoubleSpinBox;

// A check box bound to a Boolean (or any) property through the generic
// property value: an enumeration is checked for every ordinal but 0.
class TCheckBoxMediatorView : public TtiCheckBoxMediatorView {
  Q_OBJECT
public:
  explicit TCheckBoxMediatorView(QObject* parent = nullptr) : TtiCheckBoxMediatorView(parent) {}
  void GUIToObject() override;
  void ObjectToGUI() override;
};

// The value type of an entered test: selectable only while no point of the
// group belongs to the test.
class TValueTypeEditView : public TtiComboBoxItemMediatorView {
  Q_OBJECT
public:
  explicit TValueTypeEditView(QObject* parent = nullptr) : TtiComboBoxItemMediatorView(parent) {}
  void ObjectToGUI() override;
};

// A fixed-point or float property in a float spin edit, through "Value". The
// dialog sets the spin edit's range and decimals. Writes back on change for
// ouOnChange and ouCustom, on leaving the control for every other moment.
class TMediatorFloatSpinEditView : public TtiControlMediatorView {
  Q_OBJECT
public:
  explicit TMediatorFloatSpinEditView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &TFloatSpinEdit::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  TFloatSpinEdit* SpinControl() const { return qobject_cast<TFloatSpinEdit*>(View()); }
  void SetupGUIandObject() override;
  void SetObjectUpdateMoment(TObjectUpdateMoment moment) override;

protected:
  void HookWriteBack() override;
  // Shows no text (a disabled spin edit of a test that has no such value).
  void ShowEmpty();
};

// The desired score of an entered test: enabled only for a numeric test.
class TGewenstPuntSpinEditView : public TMediatorFloatSpinEditView {
  Q_OBJECT
public:
  explicit TGewenstPuntSpinEditView(QObject* parent = nullptr) : TMediatorFloatSpinEditView(parent) {}
  void GUIToObject() override;
  void ObjectToGUI() override;
};

// The maximum of an entered test: enabled only for a numeric test without points.
class TMaxPuntSpinEditView : public TMediatorFloatSpinEditView {
  Q_OBJECT
public:
  explicit TMaxPuntSpinEditView(QObject* parent = nullptr) : TMediatorFloatSpinEditView(parent) {}
  void GUIToObject() override;
  void ObjectToGUI() override;
};

// A date property in the program's date edit; 0 is the empty edit. Emptying
// the edit writes "no date" when the subject accepts that for the property;
// otherwise the property keeps its date and the edit shows it again when
// it loses focus.
class TMediatorDateEditView : public TMediatorView {
  Q_OBJECT
public:
  explicit TMediatorDateEditView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &TDateEdit::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  TDateEdit* DateEdit() const { return qobject_cast<TDateEdit*>(View()); }
  void SetView(QWidget* view) override;
  void UpdateGuiValidStatus(const TtiObjectErrors& errors) override;
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void HookWriteBack() override;
};

// A gradebook colour (integer property) in a colour button.
class TMediatorColorbuttonView : public TMediatorView {
  Q_OBJECT
public:
  explicit TMediatorColorbuttonView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &TColorButton::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  TColorButton* ColorButton() const { return qobject_cast<TColorButton*>(View()); }
  void UpdateGuiValidStatus(const TtiObjectErrors& errors) override;
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// A folder name (text property) in a directory edit.
class TMediatorDirectoryEditView : public TMediatorView {
  Q_OBJECT
public:
  explicit TMediatorDirectoryEditView(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &TDirectoryEdit::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  TDirectoryEdit* DirectoryEdit() const { return qobject_cast<TDirectoryEdit*>(View()); }
  void UpdateGuiValidStatus(const TtiObjectErrors& errors) override;
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// The resolution of a test conflict as static text.
class TToetsConflictResolutionMediator : public TtiStaticTextMediatorView {
  Q_OBJECT
public:
  explicit TToetsConflictResolutionMediator(QObject* parent = nullptr) : TtiStaticTextMediatorView(parent) {}
  void ObjectToGUI() override;
};

// The new code of a test conflict: editable only when the test is renamed.
class TToetsConflictNewCodeMediator : public TtiEditMediatorView {
  Q_OBJECT
public:
  explicit TToetsConflictNewCodeMediator(QObject* parent = nullptr) : TtiEditMediatorView(parent) {}
  void ObjectToGUI() override;
};

// A check list box over candidates (ValueList / CandidateList): an item is
// ticked exactly when its candidate is in the subject list, which must not
// own its items. Made by hand, not through the registry.
class TCheckListBoxMediator : public TMediatorView {
  Q_OBJECT
public:
  explicit TCheckListBoxMediator(QObject* parent = nullptr);
  static const QMetaObject* ComponentClass() { return &TCheckListBox::staticMetaObject; }
  const QMetaObject* ControlClass() const override { return ComponentClass(); }
  TCheckListBox* CheckListBox() const { return qobject_cast<TCheckListBox*>(View()); }
  TtiObjectList* CandidateList() const { return ValueList(); }
  void SetCandidateList(TtiObjectList* list) { SetValueList(list); }
  void GUIToObject() override;
  void ObjectToGUI() override;

protected:
  void HookWriteBack() override;
};

// Adds the program's twelve registration rows. Once; later calls do nothing.
void RegisterMediators();

}  // namespace notilo
