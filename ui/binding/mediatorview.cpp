/*
 * Converts property values to and from QVariant, finds properties by name, and runs the
 * TMediatorView life cycle. SetSubject, SetView and SetActive all end in the same sequence once
 * the view is active and has both a control and a subject: set up, show the object, then check
 * validity when there is no mediator. The flag settingGUI_ stops the control's change signals from
 * writing back while the control is being filled. The flag writing_ stops subject notifications
 * from refreshing the control during a write-back. A view without a mediator observes its subject
 * itself.
 */
#include "ui/binding/mediatorview.h"

#include <QApplication>
#include <QMetaProperty>
#include <QStringList>

#include "base/format.h"
#include "base/textutil.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/colors.h"
#include "ui/common/guard.h"

namespace notilo {

namespace {

// Sets a flag for the length of a scope, also on failure.
class TFlagScope {
public:
  // Restores the previous value rather than false, so a nested scope on an already set flag leaves
  // it set.
  explicit TFlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = old_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& flag_;
  bool old_;
};

// Scans every Qt property, inherited ones included, comparing names without case. It returns an
// invalid QMetaProperty when none matches.
QMetaProperty FindQtProperty(const QObject& object, const std::string& name) {
  const QMetaObject* mo = object.metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i) {
    QMetaProperty p = mo->property(i);
    if (SameText(p.name(), name)) return p;
  }
  return {};
}

}  // namespace

QVariant PropertyToVariant(const TtiProperty& property, const TtiObject& subject) {
  // Integers, enumerations and sets travel as qlonglong; dates, floats and fixed point travel as
  // double.
  switch (property.Kind) {
    case TtiTypeKind::Integer:
    case TtiTypeKind::Int64:
    case TtiTypeKind::Enumeration:
    case TtiTypeKind::Set:
      return QVariant(static_cast<qlonglong>(property.GetInt(subject)));
    case TtiTypeKind::Boolean:
      return QVariant(property.GetBool(subject));
    case TtiTypeKind::DateTime:
    case TtiTypeKind::Float:
      return QVariant(property.GetFloat(subject));
    case TtiTypeKind::Fixed:
      return QVariant(property.GetFixed(subject).ToDouble());
    case TtiTypeKind::String:
      return QVariant(QString::fromStdString(property.GetString(subject)));
    case TtiTypeKind::StringList: {
      QStringList list;
      const TtiPropValue value = property.Get(subject);
      for (const std::string& s : std::get<std::vector<std::string>>(value)) list << QString::fromStdString(s);
      return QVariant(list);
    }
    case TtiTypeKind::Object:
    case TtiTypeKind::ObjectList:
      // The pointer travels as an integer; VariantToPropertyValue casts it back to TtiObject*.
      return QVariant::fromValue(reinterpret_cast<quintptr>(property.GetObject(subject)));
  }
  return {};
}

TtiPropValue VariantToPropertyValue(const TtiProperty& property, const QVariant& value) {
  switch (property.Kind) {
    case TtiTypeKind::Integer:
    case TtiTypeKind::Int64:
    case TtiTypeKind::Enumeration:
    case TtiTypeKind::Set:
      return TtiPropValue(std::in_place_type<int64_t>, value.toLongLong());
    case TtiTypeKind::Boolean:
      return TtiPropValue(std::in_place_type<bool>, value.toBool());
    case TtiTypeKind::DateTime:
    case TtiTypeKind::Float:
      return TtiPropValue(std::in_place_type<double>, value.toDouble());
    case TtiTypeKind::Fixed:
      // Fixed point goes through double in both directions.
      return TtiPropValue(std::in_place_type<TFixed>, TFixed::FromDouble(value.toDouble()));
    case TtiTypeKind::String:
      return TtiPropValue(std::in_place_type<std::string>, value.toString().toStdString());
    case TtiTypeKind::StringList: {
      std::vector<std::string> list;
      for (const QString& s : value.toStringList()) list.push_back(s.toStdString());
      return TtiPropValue(std::in_place_type<std::vector<std::string>>, std::move(list));
    }
    case TtiTypeKind::Object:
    case TtiTypeKind::ObjectList:
      return TtiPropValue(std::in_place_type<TtiObject*>, reinterpret_cast<TtiObject*>(value.value<quintptr>()));
  }
  return {};
}

std::string PropertyText(const TtiObject& subject, std::string_view propertyName) {
  const TtiProperty* p = subject.Properties().Find(propertyName);
  return p == nullptr ? std::string() : p->GetAsText(subject);
}

std::string DisplayText(const TtiObject& subject, std::string_view propertyName) {
  if (const TtiProperty* p = subject.Properties().Find(propertyName)) return p->GetAsText(subject);
  // Falls back to Caption() only for the name "Caption" in any case; any other unknown name gives
  // empty text.
  return SameText(propertyName, "Caption") ? subject.Caption() : std::string();
}

bool InheritsClass(const QObject& control, const QMetaObject* controlClass) {
  // A null class matches nothing. Otherwise the loop compares metaobject pointers up the
  // superclass chain.
  if (controlClass == nullptr) return false;
  for (const QMetaObject* mo = control.metaObject(); mo != nullptr; mo = mo->superClass())
    if (mo == controlClass) return true;
  return false;
}

// ---------------------------------------------------------------- TMediatorView

TMediatorView::TMediatorView(QObject* parent) : QObject(parent) {}

TMediatorView::~TMediatorView() { UnhookControl(); }

void TMediatorView::SetObjectUpdateMoment(TObjectUpdateMoment moment) {
  updateMoment_ = moment;
  // Rehooks only when hooks could exist; otherwise the next setup hooks for the new moment.
  if (active_ && view_ != nullptr && subject_ != nullptr) {
    UnhookControl();
    HookWriteBack();
  }
}

void TMediatorView::SetSubject(TtiObject* subject) {
  // The same subject returns early, with no detach, reattach or redraw.
  if (subject == subject_) return;
  // Detaches from the old subject before replacing it, so the old subject stops notifying this
  // view.
  detachSubject();
  subject_ = subject;
  if (!active_) return;
  attachSubject();
  // The old hooks belong to the old setup; SetupGUIandObject rehooks them below.
  UnhookControl();
  if (view_ == nullptr || subject_ == nullptr) return;
  SetupGUIandObject();
  ShowObject();
  if (mediator_ == nullptr) TestIfValid();
}

void TMediatorView::SetView(QWidget* view) {
  // A null view is accepted and unbinds the control.
  if (view != nullptr && !InheritsClass(*view, ControlClass()))
    throw EtiOPFException(Format("%s expects a control of class %s, not %s", metaObject()->className(),
                                 ControlClass()->className(), view->metaObject()->className()));
  // Unhooks before swapping, so the old control's signals no longer write back.
  UnhookControl();
  view_ = view;
  if (active_ && view_ != nullptr && subject_ != nullptr) {
    SetupGUIandObject();
    ShowObject();
    if (mediator_ == nullptr) TestIfValid();
  }
}

void TMediatorView::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  // Unhooks first, so nothing writes back while detaching; Deactivated runs last, for subclasses.
  if (!active_) {
    UnhookControl();
    detachSubject();
    Deactivated();
    return;
  }
  attachSubject();
  if (view_ == nullptr || subject_ == nullptr) return;
  SetupGUIandObject();
  ShowObject();
  if (mediator_ == nullptr) TestIfValid();
}

const TtiProperty* TMediatorView::SubjectProperty() const {
  if (subject_ == nullptr) return nullptr;
  return subject_->Properties().Find(fieldName_);
}

void TMediatorView::SetupGUIandObject() {
  // Unhooking first keeps a repeated setup from connecting the same signal twice.
  UnhookControl();
  HookWriteBack();
}

void TMediatorView::UpdateGuiValidStatus(const TtiObjectErrors& errors) {
  QWidget* w = View();
  if (w == nullptr) return;
  // With no error, the control gets back the application palette's base colour for that widget.
  ShowValidation(w, errors.FindByPropName(fieldName_), QPalette::Base,
                 QApplication::palette(w).color(QPalette::Base));
}

void TMediatorView::GUIToObject() {}

void TMediatorView::ObjectToGUI() {}

void TMediatorView::ShowObject() {
  if (view_ == nullptr || subject_ == nullptr) return;
  // Any change signal the control fires while being filled finds settingGUI_ set, so WriteBack
  // returns false.
  TFlagScope scope(settingGUI_);
  ObjectToGUI();
}

void TMediatorView::RefreshGUI() {
  ShowObject();
  if (mediator_ != nullptr)
    mediator_->ShowValidity();
  else
    TestIfValid();
}

void TMediatorView::TestIfValid() {
  if (view_ == nullptr || subject_ == nullptr) return;
  TtiObjectErrors errors;
  subject_->IsValid(errors);
  UpdateGuiValidStatus(errors);
}

bool TMediatorView::WriteBack() {
  if (!active_ || view_ == nullptr || subject_ == nullptr || settingGUI_ || writing_) return false;
  {
    // writing_ covers BeforeWriteBack and GUIToObject, so notifications the write triggers return
    // early in Update. It is cleared before ViewWroteBack runs.
    TFlagScope scope(writing_);
    if (mediator_ != nullptr) mediator_->BeforeWriteBack(this);
    GUIToObject();
  }
  // subject_ is checked again because a noFree notification during the write sets it to nullptr.
  if (mediator_ != nullptr)
    mediator_->ViewWroteBack(this);
  else if (subject_ != nullptr)
    TestIfValid();
  return true;
}

void TMediatorView::ControlChanged() {
  Guard([this] { WriteBack(); });
}

void TMediatorView::Update(TtiObject* subject, TNotifyOperation operation) {
  // Notifications from any other object are ignored.
  if (subject != subject_) return;
  if (operation == noFree) {
    // The subject is going away: forget it without a look.
    subject_ = nullptr;
    observing_ = false;
    return;
  }
  // A change caused by this view's own write or fill is not echoed back into the control.
  if (writing_ || settingGUI_) return;
  Guard([this] { RefreshGUI(); });
}

void TMediatorView::UnhookControl() {
  // Clearing the list lets later hooks start fresh.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
}

void TMediatorView::GenericObjectToGUI() {
  const TtiProperty* prop = SubjectProperty();
  // Expects a bound control and subject, as ShowObject ensures before calling ObjectToGUI.
  if (prop == nullptr)
    throw EtiOPFException(Format("Unknown property \"%s\" of class %s", fieldName_.c_str(), subject_->ClassName()));
  QMetaProperty mp = FindQtProperty(*view_, guiFieldName_);
  // Raises when the control has no such property or rejects the variant.
  if (!mp.isValid() || !mp.write(view_, PropertyToVariant(*prop, *subject_)))
    throw EtiOPFException(Format("Cannot write property \"%s\" of control %s", guiFieldName_.c_str(),
                                 view_->metaObject()->className()));
}

void TMediatorView::GenericGUIToObject() {
  const TtiProperty* prop = SubjectProperty();
  if (prop == nullptr)
    throw EtiOPFException(Format("Unknown property \"%s\" of class %s", fieldName_.c_str(), subject_->ClassName()));
  // A read-only property is skipped silently and leaves the subject untouched.
  if (prop->ReadOnly()) return;
  QMetaProperty mp = FindQtProperty(*view_, guiFieldName_);
  if (!mp.isValid())
    throw EtiOPFException(Format("Cannot read property \"%s\" of control %s", guiFieldName_.c_str(),
                                 view_->metaObject()->className()));
  prop->Set(*subject_, VariantToPropertyValue(*prop, mp.read(view_)));
}

void TMediatorView::ShowValidation(QWidget* widget, const TtiObjectError* error, QPalette::ColorRole role,
                                   const QColor& normal) {
  if (widget == nullptr) return;
  QPalette palette = widget->palette();
  palette.setColor(role, error != nullptr ? fromTColor(ValidationErrorColor) : normal);
  widget->setPalette(palette);
  widget->setToolTip(error != nullptr ? QString::fromStdString(error->ErrorMessage) : QString());
}

void TMediatorView::attachSubject() {
  // observing_ keeps the view from attaching twice. A view with a mediator does not observe its
  // subject.
  if (!active_ || mediator_ != nullptr || subject_ == nullptr || observing_) return;
  subject_->AttachObserver(this);
  observing_ = true;
}

void TMediatorView::detachSubject() {
  // Detaches only when attached; the flag is cleared either way.
  if (observing_ && subject_ != nullptr) subject_->DetachObserver(this);
  observing_ = false;
}

}  // namespace notilo
