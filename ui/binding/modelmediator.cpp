/*
 * Keeps a list of property-to-control bindings. While active with a subject, it holds one view per
 * binding, made by the mediator manager. The mediator observes the subject and shows each
 * notification in the views. Views report their own writes through BeforeWriteBack and
 * ViewWroteBack. The flags notified_, writingAll_ and refreshing_ then decide whether the other
 * views are shown again and whether validity is rechecked. Activation and subject changes attach
 * the observer, create the views and show validity, in that order.
 */
#include "ui/binding/modelmediator.h"

#include <typeinfo>

#include "ui/binding/mediatormanager.h"
#include "ui/common/guard.h"

namespace notilo {

TtiModelMediator::TtiModelMediator(QObject* parent) : QObject(parent) {}

TtiModelMediator::~TtiModelMediator() {
  destroyViews();
  detach();
}

TtiPropertyLinkDef& TtiModelMediator::AddProperty(const std::string& propertyName, QWidget* control) {
  auto def = std::make_unique<TtiPropertyLinkDef>();
  def->FieldName = propertyName;
  def->Component = control;
  defs_.push_back(std::move(def));
  // Without activity or a subject, the view is made later by SetActive or SetSubject.
  if (active_ && subject_ != nullptr) {
    createViews();
    ShowValidity();
  }
  // The definition can still be changed, but an active mediator has already built its view from
  // the values it had at this point.
  return *defs_.back();
}

void TtiModelMediator::SetSubject(TtiObject* subject) {
  if (subject == subject_) return;
  // An inactive mediator only swaps the pointer; observing and views wait for SetActive.
  if (!active_) {
    detach();
    subject_ = subject;
    return;
  }
  // Views chosen for one class may not fit another: those are made again.
  const bool sameClass = subject_ != nullptr && subject != nullptr && typeid(*subject_) == typeid(*subject);
  detach();
  // Example: switching between two objects of one class keeps the views and hands each the new
  // subject. Switching to another class destroys them, so createViews picks fresh ones.
  if (!sameClass) destroyViews();
  subject_ = subject;
  if (subject_ == nullptr) {
    for (auto& def : defs_)
      if (def->view_) def->view_->SetSubject(nullptr);
    return;
  }
  attach();
  if (sameClass) {
    for (auto& def : defs_)
      if (def->view_) def->view_->SetSubject(subject_);
  }
  // createViews fills only bindings without a view, so after a same-class switch it makes nothing
  // new.
  createViews();
  ShowValidity();
}

void TtiModelMediator::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  if (!active_) {
    // Deactivation destroys every view and stops observing, but keeps the subject for the next
    // activation.
    destroyViews();
    detach();
    return;
  }
  if (subject_ == nullptr) return;
  attach();
  createViews();
  ShowValidity();
}

TMediatorView* TtiModelMediator::FindByComponent(const QWidget* control) const {
  for (const auto& def : defs_)
    if (def->Component == control && def->view_) return def->view_.get();
  return nullptr;
}

TMediatorView* TtiModelMediator::FindByFieldName(const std::string& fieldName) const {
  for (const auto& def : defs_)
    if (def->view_ && def->view_->FieldName() == fieldName) return def->view_.get();
  return nullptr;
}

void TtiModelMediator::ObjectToGUI() {
  if (subject_ == nullptr) return;
  for (const auto& def : defs_)
    if (def->view_) def->view_->ShowObject();
  ShowValidity();
}

void TtiModelMediator::GUIToObject() {
  {
    // A write that changes nothing must not show the subject again in the
    // controls still to come: that would undo what they hold.
    writingAll_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{writingAll_};
    for (const auto& def : defs_) {
      TMediatorView* view = def->view_.get();
      // A disabled control shows nothing the teacher chose (often it was emptied).
      if (view == nullptr || view->ObjectUpdateMoment() == ouNone || view->View() == nullptr ||
          !view->View()->isEnabled())
        continue;
      view->WriteBack();
    }
  }
  // A single ObjectToGUI at the end shows every control the stored values, including any that a
  // setter changed.
  ObjectToGUI();
}

void TtiModelMediator::ShowValidity() {
  if (subject_ == nullptr) return;
  TtiObjectErrors errors;
  subject_->IsValid(errors);
  for (const auto& def : defs_)
    if (def->view_) def->view_->UpdateGuiValidStatus(errors);
}

// Update sets notified_ again, so after the write it tells whether the subject notified during
// this write.
void TtiModelMediator::BeforeWriteBack(TMediatorView*) { notified_ = false; }

void TtiModelMediator::ViewWroteBack(TMediatorView* view) {
  if (subject_ == nullptr) return;
  // A setter that stores without notifying still changes what the others show.
  if (!notified_ && !writingAll_) {
    for (const auto& def : defs_)
      if (def->view_ && def->view_.get() != view) def->view_->ShowObject();
  }
  ShowValidity();
}

void TtiModelMediator::Update(TtiObject* subject, TNotifyOperation operation) {
  if (subject != subject_) return;
  if (operation == noFree) {
    // The subject is going away: its views forget it without a look.
    observing_ = false;
    subject_ = nullptr;
    for (auto& def : defs_)
      if (def->view_) def->view_->SetSubject(nullptr);
    return;
  }
  notified_ = true;
  // A ShowObject that itself causes a notification does not start a second refresh.
  if (refreshing_) return;
  refreshing_ = true;
  Guard([this] {
    bool writing = false;
    for (const auto& def : defs_) {
      if (!def->view_) continue;
      // A view in the middle of writing back is not shown again. Validity then waits for that
      // view's ViewWroteBack.
      if (def->view_->WritingBack()) {
        writing = true;
        continue;
      }
      def->view_->ShowObject();
    }
    if (!writing) ShowValidity();
  });
  refreshing_ = false;
}

void TtiModelMediator::createViews() {
  for (auto& def : defs_) {
    // QPointer makes a deleted control nullptr, so its binding gets no view.
    if (def->view_ || def->Component == nullptr) continue;
    std::unique_ptr<TMediatorView> view = GMediatorManager().CreateView(subject_, def->Component, def->FieldName);
    view->SetMediator(this);
    view->SetFieldName(def->FieldName);
    if (!def->GUIFieldName.empty()) view->SetGUIFieldName(def->GUIFieldName);
    view->SetValueList(def->ValueList);
    view->SetDisplayFieldName(def->DisplayFieldName);
    view->SetObjectUpdateMoment(def->ObjectUpdateMoment);
    view->SetView(def->Component);
    // Every setting and the subject are given before the view is stored and activated.
    view->SetSubject(subject_);
    def->view_ = std::move(view);
    def->view_->SetActive(true);
  }
}

void TtiModelMediator::destroyViews() {
  for (auto& def : defs_) def->view_.reset();
}

void TtiModelMediator::attach() {
  // The observing_ flag keeps a second attach from registering the mediator twice.
  if (subject_ == nullptr || observing_) return;
  subject_->AttachObserver(this);
  observing_ = true;
}

void TtiModelMediator::detach() {
  if (observing_ && subject_ != nullptr) subject_->DetachObserver(this);
  observing_ = false;
}

}  // namespace notilo
