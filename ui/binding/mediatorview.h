#pragma once
// The base of every property view: one control bound to one published property
// of a subject. The view copies the property into the control, writes the
// control back into the property on its control's event, and shows the
// subject's validation errors for that property on the control.
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "opf/tiobject.h"

namespace notilo {

class TtiModelMediator;

enum TObjectUpdateMoment { ouNone, ouDefault, ouOnChange, ouOnExit, ouCustom };

// The colour of a control whose property fails validation ($00FFFF: yellow).
inline constexpr int32_t ValidationErrorColor = 0x00FFFF;

// A property value as a QVariant: bool, qlonglong (integers, enumerations,
// sets), double (floats, dates, fixed point), QString, QStringList, or the
// object pointer as quintptr.
QVariant PropertyToVariant(const TtiProperty& property, const TtiObject& subject);
// The value of the property's kind from a QVariant (as PropertyToVariant gives it).
TtiPropValue VariantToPropertyValue(const TtiProperty& property, const QVariant& value);
// The property's text (GetAsText); empty when the object has no such property.
std::string PropertyText(const TtiObject& subject, std::string_view propertyName);
// The text shown for an object: its property `propertyName`, or Caption()
// when it publishes no property "Caption".
std::string DisplayText(const TtiObject& subject, std::string_view propertyName);
// True when `control` is of class `controlClass` or of a class derived from it.
bool InheritsClass(const QObject& control, const QMetaObject* controlClass);

class TMediatorView : public QObject, public TtiObserver {
  Q_OBJECT
public:
  explicit TMediatorView(QObject* parent = nullptr);
  ~TMediatorView() override;

  // The control class this view accepts (a control of that class or a subclass).
  static const QMetaObject* ComponentClass() { return &QWidget::staticMetaObject; }
  virtual const QMetaObject* ControlClass() const { return ComponentClass(); }

  // The subject's published property the control shows.
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name) { fieldName_ = name; }
  // The control's property the value is copied through ("Text", "Checked",
  // "Value"; matched with the Qt property ignoring case).
  const std::string& GUIFieldName() const { return guiFieldName_; }
  void SetGUIFieldName(const std::string& name) { guiFieldName_ = name; }
  TObjectUpdateMoment ObjectUpdateMoment() const { return updateMoment_; }
  // Rehooks the write-back event when the view is active.
  virtual void SetObjectUpdateMoment(TObjectUpdateMoment moment);
  // The candidates of a choosing control (dynamic combo box, check list box).
  TtiObjectList* ValueList() const { return valueList_; }
  void SetValueList(TtiObjectList* list) { valueList_ = list; }
  // The candidates' property shown as their text; "Caption" by default.
  const std::string& DisplayFieldName() const { return displayFieldName_; }
  void SetDisplayFieldName(const std::string& name) { displayFieldName_ = name; }

  TtiObject* Subject() const { return subject_; }
  // An active view shows the new subject at once.
  void SetSubject(TtiObject* subject);
  QWidget* View() const { return view_; }
  // Binds the control; raises EtiOPFException when it is not of ControlClass.
  virtual void SetView(QWidget* view);
  bool Active() const { return active_; }
  // Activating sets up control and object (hooks the write-back event) and
  // copies the property into the control; deactivating unhooks it.
  void SetActive(bool value);

  // The model mediator that created the view (none for a view made by hand).
  TtiModelMediator* Mediator() const { return mediator_; }
  void SetMediator(TtiModelMediator* mediator) { mediator_ = mediator; }
  // The subject's property named FieldName; nullptr without subject or when unknown.
  const TtiProperty* SubjectProperty() const;
  // True while the view writes its control into the subject.
  bool WritingBack() const { return writing_; }

  // The framework's operations, in its order.
  // After a control and a subject are bound: hook the write-back event.
  virtual void SetupGUIandObject();
  // Shows the error for FieldName (if any) on the control.
  virtual void UpdateGuiValidStatus(const TtiObjectErrors& errors);
  virtual void GUIToObject();
  virtual void ObjectToGUI();

  // Object to control, ignoring the control's own change signals meanwhile.
  void ShowObject();
  // ShowObject, then the validation state.
  void RefreshGUI();
  // Checks the subject and shows the outcome on the control.
  void TestIfValid();
  // Writes the control into the subject, then shows the validation state on
  // every view of the mediator (on this view alone without one). False when
  // the view is not ready or already busy.
  bool WriteBack();
  // The write-back event's handler: WriteBack inside the guard.
  void ControlChanged();

  // A view made by hand observes its subject: a change refreshes the control,
  // a freed subject is dropped untouched.
  void Update(TtiObject* subject, TNotifyOperation operation) override;

protected:
  // Hooks a control signal to ControlChanged; unhooked on deactivation.
  template <class Sender, class Signal>
  void HookControl(const Sender* sender, Signal signal) {
    connections_.push_back(connect(sender, signal, this, [this] { ControlChanged(); }));
  }
  void UnhookControl();
  // Hooks the write-back event for the current update moment (after unhooking).
  virtual void HookWriteBack() {}
  // The view was deactivated (its control unhooked).
  virtual void Deactivated() {}
  bool SettingGUI() const { return settingGUI_; }
  // Copies through the Qt property named GUIFieldName (ignoring case).
  void GenericObjectToGUI();
  void GenericGUIToObject();
  // Yellow `role` and the message as tooltip for an error, else `normal` and no tooltip.
  static void ShowValidation(QWidget* widget, const TtiObjectError* error, QPalette::ColorRole role,
                             const QColor& normal);

  std::vector<QMetaObject::Connection> connections_;

private:
  void attachSubject();
  void detachSubject();

  std::string fieldName_;
  std::string guiFieldName_;
  std::string displayFieldName_ = "Caption";
  TObjectUpdateMoment updateMoment_ = ouDefault;
  TtiObjectList* valueList_ = nullptr;
  TtiObject* subject_ = nullptr;
  QPointer<QWidget> view_;
  TtiModelMediator* mediator_ = nullptr;
  bool active_ = false;
  bool settingGUI_ = false;
  bool writing_ = false;
  bool observing_ = false;
};

}  // namespace notilo
