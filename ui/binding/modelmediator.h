#pragma once
// Binds the published properties of one subject to the controls of a dialog.
// Each AddProperty names a property and a control; on activation the mediator
// manager picks a view per pair and the views copy the subject into the
// controls. The mediator observes the subject: a change refreshes every view,
// a freed subject is dropped without being touched.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "opf/tiobject.h"
#include "ui/binding/mediatorview.h"

namespace notilo {

// One binding: configured before activation, its view made on activation.
struct TtiPropertyLinkDef {
  std::string FieldName;
  QPointer<QWidget> Component;
  TtiObjectList* ValueList = nullptr;
  std::string DisplayFieldName = "Caption";
  std::string GUIFieldName;  // empty: the view's own
  TObjectUpdateMoment ObjectUpdateMoment = ouDefault;

  // The view made for this binding; nullptr while the mediator is inactive.
  TMediatorView* MediatorView() const { return view_.get(); }

private:
  friend class TtiModelMediator;
  std::unique_ptr<TMediatorView> view_;
};

class TtiModelMediator : public QObject, public TtiObserver {
  Q_OBJECT
public:
  explicit TtiModelMediator(QObject* parent = nullptr);
  ~TtiModelMediator() override;

  // Adds a binding; an active mediator makes its view at once.
  TtiPropertyLinkDef& AddProperty(const std::string& propertyName, QWidget* control);
  int Count() const { return static_cast<int>(defs_.size()); }
  TtiPropertyLinkDef& PropertyDef(int i) const { return *defs_.at(static_cast<size_t>(i)); }

  TtiObject* Subject() const { return subject_; }
  // An active mediator rebinds its views to the new subject and shows it.
  void SetSubject(TtiObject* subject);
  bool Active() const { return active_; }
  // Activation makes the views through GMediatorManager (raising
  // EtiOPFException for a pair no row handles) and copies object to controls.
  void SetActive(bool value);

  TMediatorView* FindByComponent(const QWidget* control) const;
  TMediatorView* FindByFieldName(const std::string& fieldName) const;

  // Copies the subject into every control.
  void ObjectToGUI();
  // Writes every enabled control into the subject, also those that write back
  // only on leaving the control: call before validating on OK.
  void GUIToObject();
  // Checks the subject once and shows the outcome on every view.
  void ShowValidity();
  // A view is about to write its control into the subject / has written it.
  void BeforeWriteBack(TMediatorView* view);
  void ViewWroteBack(TMediatorView* view);

  void Update(TtiObject* subject, TNotifyOperation operation) override;

private:
  void createViews();
  void destroyViews();
  void attach();
  void detach();

  std::vector<std::unique_ptr<TtiPropertyLinkDef>> defs_;
  TtiObject* subject_ = nullptr;
  bool active_ = false;
  bool observing_ = false;
  bool refreshing_ = false;
  bool notified_ = false;
  bool writingAll_ = false;
};

}  // namespace notilo
