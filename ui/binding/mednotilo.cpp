/*
 * Binds the program's own controls to properties of their subjects. Each view copies a property
 * into its control in ObjectToGUI and writes it back in GUIToObject when the signal hooked in
 * HookWriteBack fires. Several views also colour their control from the subject's validation
 * errors. Some views enable or disable their control from the state of an entered test or a test
 * conflict; a disabled spin edit is shown empty and is not written back. RegisterMediators adds
 * rows to the global mediator manager, keyed by subject class and property name or by property
 * kind, from which the model mediator picks a view per binding.
 */
#include "ui/binding/mednotilo.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>
#include <unordered_set>

#include "core/mdlnotilo.h"
#include "core/mdlnotilo_toets.h"
#include "server/mdlconflict.h"
#include "ui/binding/mediatormanager.h"
#include "ui/common/guard.h"

namespace notilo {

namespace {

// Looks up the subject's property named by the view's field name. A missing property raises
// EtiOPFException naming the field and the subject's class, or "(none)" without a subject, so
// every caller below may dereference the result.
const TtiProperty& RequireProperty(const TMediatorView& view) {
  const TtiProperty* prop = view.SubjectProperty();
  if (prop == nullptr)
    throw EtiOPFException("Unknown property \"" + view.FieldName() + "\" of class " +
                          (view.Subject() != nullptr ? view.Subject()->ClassName() : "(none)"));
  return *prop;
}

// The colour the application palette gives this widget for the role; it is passed to
// ShowValidation as the colour of a valid control.
QColor NormalColor(const QWidget* widget, QPalette::ColorRole role) { return QApplication::palette(widget).color(role); }

}  // namespace

// ---------------------------------------------------------------- check box

void TCheckBoxMediatorView::GUIToObject() { GenericGUIToObject(); }

void TCheckBoxMediatorView::ObjectToGUI() { GenericObjectToGUI(); }

// ---------------------------------------------------------------- value type

void TValueTypeEditView::ObjectToGUI() {
  // The base class fills and selects the combo box first. Only then is the enabled state set: the
  // value type can change only while the entered test has no points. Any other subject leaves the
  // enabled state as it is.
  TtiComboBoxItemMediatorView::ObjectToGUI();
  if (const auto* toets = dynamic_cast<const TIngaveToets*>(Subject()); toets != nullptr && ComboBox() != nullptr)
    ComboBox()->setEnabled(toets->HasNoPunten());
}

// ---------------------------------------------------------------- float spin edits

TMediatorFloatSpinEditView::TMediatorFloatSpinEditView(QObject* parent) : TtiControlMediatorView(parent) {
  // Values pass through the spin edit's "Value" property unless a binding sets its own GUI field
  // name.
  SetGUIFieldName("Value");
}

void TMediatorFloatSpinEditView::SetupGUIandObject() {
  if (TFloatSpinEdit* spin = SpinControl()) {
    // With signals blocked, resetting to 0 reaches no slot connected to valueChanged.
    const QSignalBlocker blocker(spin);
    spin->setValue(0);
  }
  TtiControlMediatorView::SetupGUIandObject();
}

void TMediatorFloatSpinEditView::SetObjectUpdateMoment(TObjectUpdateMoment moment) {
  TtiControlMediatorView::SetObjectUpdateMoment(moment);
}

void TMediatorFloatSpinEditView::HookWriteBack() {
  TFloatSpinEdit* spin = SpinControl();
  if (spin == nullptr) return;
  // ouOnChange and ouCustom write back on every valueChanged; any other moment writes back only on
  // editingFinished.
  if (ObjectUpdateMoment() == ouOnChange || ObjectUpdateMoment() == ouCustom)
    HookControl(spin, &TFloatSpinEdit::valueChanged);
  else
    HookControl(spin, &TFloatSpinEdit::editingFinished);
}

void TMediatorFloatSpinEditView::ShowEmpty() {
  TFloatSpinEdit* spin = SpinControl();
  if (spin == nullptr) return;
  // The value stays 0 while clearing the inner line edit leaves no visible text.
  spin->setValue(0);
  if (auto* edit = spin->findChild<QLineEdit*>()) edit->clear();
}

void TGewenstPuntSpinEditView::GUIToObject() {
  // A disabled spin edit was emptied by ShowEmpty and holds 0, which must not overwrite the test's
  // score.
  if (SpinControl() != nullptr && SpinControl()->isEnabled()) GenericGUIToObject();
}

void TGewenstPuntSpinEditView::ObjectToGUI() {
  TFloatSpinEdit* spin = SpinControl();
  const auto* toets = dynamic_cast<const TIngaveToets*>(Subject());
  if (spin == nullptr || toets == nullptr) {
    GenericObjectToGUI();
    return;
  }
  // Only a numerical test has a desired score; any other value type disables the control and shows
  // it empty. Without a TIngaveToets subject or a control, the generic copy runs unchanged.
  const bool numeric = toets->ValueType() == vtNumerical;
  spin->setEnabled(numeric);
  if (numeric) {
    GenericObjectToGUI();
    // A spin edit emptied while disabled shows its value again.
    if (spin->text().isEmpty()) spin->setValue(spin->value());
    // If the line edit is still empty after that, its text is set straight from the value.
    if (auto* edit = spin->findChild<QLineEdit*>(); edit != nullptr && edit->text().isEmpty())
      edit->setText(spin->textFromValue(spin->value()));
  } else {
    ShowEmpty();
  }
}

void TMaxPuntSpinEditView::GUIToObject() {
  if (SpinControl() != nullptr && SpinControl()->isEnabled()) GenericGUIToObject();
}

void TMaxPuntSpinEditView::ObjectToGUI() {
  TFloatSpinEdit* spin = SpinControl();
  // The maximum is editable only for a numerical test that has no points yet. Unlike the desired
  // score, it is copied whether enabled or not.
  if (const auto* toets = dynamic_cast<const TIngaveToets*>(Subject()); spin != nullptr && toets != nullptr)
    spin->setEnabled(toets->ValueType() == vtNumerical && toets->HasNoPunten());
  GenericObjectToGUI();
}

// ---------------------------------------------------------------- date edit

TMediatorDateEditView::TMediatorDateEditView(QObject* parent) : TMediatorView(parent) { SetGUIFieldName("Date"); }

void TMediatorDateEditView::SetView(QWidget* view) {
  // The event filter moves from the old date edit's inner edit to the new one, so only the bound
  // edit's focus loss reaches eventFilter.
  if (TDateEdit* old = DateEdit()) old->Edit()->removeEventFilter(this);
  TMediatorView::SetView(view);
  if (TDateEdit* edit = DateEdit()) edit->Edit()->installEventFilter(this);
}

void TMediatorDateEditView::HookWriteBack() {
  if (DateEdit() != nullptr && ObjectUpdateMoment() != ouNone) HookControl(DateEdit(), &TDateEdit::changed);
}

void TMediatorDateEditView::UpdateGuiValidStatus(const TtiObjectErrors& errors) {
  if (TDateEdit* edit = DateEdit())
    ShowValidation(edit, errors.FindByPropName(FieldName()), QPalette::Base, NormalColor(edit->Edit(), QPalette::Base));
}

void TMediatorDateEditView::ObjectToGUI() {
  TDateEdit* edit = DateEdit();
  if (edit == nullptr) return;
  // The date is read as a float, which is why both DateTime and Float properties can use this
  // view.
  const double value = RequireProperty(*this).GetFloat(*Subject());
  edit->SetDate(value != 0 ? value : 0);
}

void TMediatorDateEditView::GUIToObject() {
  TDateEdit* edit = DateEdit();
  if (edit == nullptr) return;
  const TtiProperty& prop = RequireProperty(*this);
  if (prop.ReadOnly()) return;
  TtiObject& subject = *Subject();
  const TDateTime date = edit->Date();
  // Example: a stored value of 45000.75 with the edit on day 45000 writes nothing. With the edit
  // on 45001 the whole value becomes 45001, and the time of day is dropped.
  if (date != 0) {
    // The edit shows the day only: a property on that day keeps its time of day.
    if (std::trunc(prop.GetFloat(subject)) == date) return;
    prop.Set(subject, VariantToPropertyValue(prop, QVariant(date)));
    return;
  }
  // A text that is no date yet (still being typed) changes nothing.
  if (!edit->Edit()->text().trimmed().isEmpty()) return;
  const double old = prop.GetFloat(subject);
  // The property already holds no date, so nothing is written and the object state stays
  // untouched.
  if (old == 0) return;
  // An emptied edit means "no date", where the subject accepts that for the property.
  const TPerObjectState state = subject.ObjectState();
  prop.Set(subject, VariantToPropertyValue(prop, QVariant(0.0)));
  TtiObjectErrors errors;
  subject.IsValid(errors);
  if (errors.FindByPropName(FieldName()) == nullptr) return;
  prop.Set(subject, VariantToPropertyValue(prop, QVariant(old)));
  if (subject.ObjectState() != state) subject.SetObjectState(state);
}

bool TMediatorDateEditView::eventFilter(QObject* watched, QEvent* event) {
  // Focus lost to a popup does not count as leaving the edit.
  if (event->type() == QEvent::FocusOut && DateEdit() != nullptr && watched == DateEdit()->Edit() &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    Guard([this] {
      // Leaving the edit shows the stored date whenever the text says otherwise.
      if (Active() && Subject() != nullptr && SubjectProperty() != nullptr &&
          DateEdit()->Date() != SubjectProperty()->GetFloat(*Subject()))
        ShowObject();
    });
  }
  // The event is never consumed here; the base filter still sees it.
  return TMediatorView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- colour button

TMediatorColorbuttonView::TMediatorColorbuttonView(QObject* parent) : TMediatorView(parent) {
  SetGUIFieldName("ButtonColor");
}

void TMediatorColorbuttonView::HookWriteBack() {
  if (ColorButton() != nullptr && ObjectUpdateMoment() != ouNone)
    HookControl(ColorButton(), &TColorButton::colorChanged);
}

void TMediatorColorbuttonView::UpdateGuiValidStatus(const TtiObjectErrors& errors) {
  if (TColorButton* button = ColorButton())
    ShowValidation(button, errors.FindByPropName(FieldName()), QPalette::Button, NormalColor(button, QPalette::Button));
}

void TMediatorColorbuttonView::GUIToObject() {
  if (ColorButton() == nullptr) return;
  const TtiProperty& prop = RequireProperty(*this);
  if (prop.ReadOnly()) return;
  // The colour goes through a qlonglong variant, which fits both the Integer and Int64 kinds this
  // view is registered for.
  prop.Set(*Subject(), VariantToPropertyValue(prop, QVariant(static_cast<qlonglong>(ColorButton()->ButtonColor()))));
}

void TMediatorColorbuttonView::ObjectToGUI() {
  if (ColorButton() == nullptr) return;
  // The integer property is narrowed to 32 bits for the button.
  ColorButton()->SetButtonColor(static_cast<int32_t>(RequireProperty(*this).GetInt(*Subject())));
}

// ---------------------------------------------------------------- directory edit

TMediatorDirectoryEditView::TMediatorDirectoryEditView(QObject* parent) : TMediatorView(parent) {
  SetGUIFieldName("Directory");
}

void TMediatorDirectoryEditView::HookWriteBack() {
  // Hooking textChanged writes back on every edit of the text, for any moment but ouNone.
  if (DirectoryEdit() != nullptr && ObjectUpdateMoment() != ouNone)
    HookControl(DirectoryEdit(), &TDirectoryEdit::textChanged);
}

void TMediatorDirectoryEditView::UpdateGuiValidStatus(const TtiObjectErrors& errors) {
  if (TDirectoryEdit* edit = DirectoryEdit())
    ShowValidation(edit, errors.FindByPropName(FieldName()), QPalette::Base, NormalColor(edit, QPalette::Base));
}

void TMediatorDirectoryEditView::GUIToObject() {
  if (DirectoryEdit() == nullptr) return;
  const TtiProperty& prop = RequireProperty(*this);
  if (prop.ReadOnly()) return;
  prop.Set(*Subject(), VariantToPropertyValue(prop, QVariant(DirectoryEdit()->text())));
}

void TMediatorDirectoryEditView::ObjectToGUI() {
  if (DirectoryEdit() == nullptr) return;
  const std::string text = RequireProperty(*this).GetString(*Subject());
  // An edit that already shows the stored text is left untouched.
  if (DirectoryEdit()->Directory() != text) DirectoryEdit()->SetDirectory(text);
}

// ---------------------------------------------------------------- test conflicts

void TToetsConflictResolutionMediator::ObjectToGUI() {
  const auto* conflict = dynamic_cast<const TToetsConflict*>(Subject());
  if (conflict == nullptr || StaticText() == nullptr) {
    TtiStaticTextMediatorView::ObjectToGUI();
    return;
  }
  // traDoRename offers both choices in the text; any other action shows only the "Niet
  // synchroniseren" text.
  StaticText()->setText(conflict->Action() == traDoRename ? "Hernoemen of Niet synchroniseren" : "Niet synchroniseren");
}

void TToetsConflictNewCodeMediator::ObjectToGUI() {
  const auto* conflict = dynamic_cast<const TToetsConflict*>(Subject());
  QLineEdit* edit = EditControl();
  if (conflict == nullptr || edit == nullptr) {
    TtiEditMediatorView::ObjectToGUI();
    return;
  }
  // The new code is editable only for a rename that is still synchronised. Otherwise the edit is
  // disabled and cleared, and the conflict's code is not shown.
  const bool enabled = conflict->Action() == traDoRename && !conflict->DoNotSynchronize();
  edit->setEnabled(enabled);
  if (enabled) {
    // An edit that already holds the conflict's new code is not reloaded.
    if (edit->text().toStdString() != conflict->NewCode()) TtiEditMediatorView::ObjectToGUI();
  } else {
    edit->clear();
  }
}

// ---------------------------------------------------------------- check list box

TCheckListBoxMediator::TCheckListBoxMediator(QObject* parent) : TMediatorView(parent) {}

void TCheckListBoxMediator::HookWriteBack() {
  if (CheckListBox() != nullptr && ObjectUpdateMoment() != ouNone)
    HookControl(CheckListBox(), &TCheckListBox::clickCheck);
}

void TCheckListBoxMediator::ObjectToGUI() {
  auto* list = dynamic_cast<TtiObjectList*>(Subject());
  TCheckListBox* box = CheckListBox();
  if (list == nullptr || box == nullptr || CandidateList() == nullptr) return;
  // Rebuilds the items in the candidate list's order, each item carrying its candidate. A set of
  // the current members makes each tick a single lookup. Members that are not candidates get no
  // item.
  const std::vector<TtiObject*> members = list->Raw();
  const std::unordered_set<const TtiObject*> chosen(members.begin(), members.end());
  box->ClearItems();
  for (TtiObject* candidate : *CandidateList()) {
    const int index = box->AddItem(DisplayText(*candidate, DisplayFieldName()), candidate);
    box->SetChecked(index, chosen.count(candidate) != 0);
  }
}

void TCheckListBoxMediator::GUIToObject() {
  auto* list = dynamic_cast<TtiObjectList*>(Subject());
  TCheckListBox* box = CheckListBox();
  if (list == nullptr || box == nullptr || CandidateList() == nullptr) return;
  // Removing from a list that owns its items would free the candidates.
  if (list->OwnsObjects()) throw EtiOPFException("The subject of a check list box must not own its items");
  const std::vector<TtiObject*> members = list->Raw();
  // chosen is kept in step with every Add and Remove, so a candidate listed twice in the box is
  // added or removed only once.
  std::unordered_set<const TtiObject*> chosen(members.begin(), members.end());
  // All adds and removes happen inside one update scope on the list.
  TtiUpdateScope scope(*list);
  for (int i = 0; i < box->Count(); ++i) {
    TtiObject* candidate = box->ItemObject(i);
    // Items without an object are skipped.
    if (candidate == nullptr) continue;
    const bool isChosen = chosen.count(candidate) != 0;
    if (!box->Checked(i) && isChosen) {
      list->Remove(candidate);
      chosen.erase(candidate);
    } else if (box->Checked(i) && !isChosen) {
      list->Add(candidate);
      chosen.insert(candidate);
    }
  }
}

// ---------------------------------------------------------------- registration

void RegisterMediators() {
  TMediatorManager& m = GMediatorManager();
  // BeginRegistrationGroup returning false ends the call before any row is added.
  if (!m.BeginRegistrationGroup("notilo")) return;
  using K = TtiTypeKind;
  // A row keyed by a set of kinds serves any property of those kinds on any TtiObject. A row keyed
  // by a name binds one property of one class, for example Geslacht of TPersoon to a check box.
  m.RegisterMediator<TCheckBoxMediatorView, TtiObject>(std::set<K>{K::Boolean});
  m.RegisterMediator<TCheckBoxMediatorView, TPersoon>("Geslacht");
  m.RegisterMediator<TtiComboBoxItemMediatorView, TConfiguratie>("LeerlingSort");
  m.RegisterMediator<TValueTypeEditView, TIngaveToets>("ValueType");
  m.RegisterMediator<TtiDynamicComboBoxMediatorView, TBaseToets>("TypeBeoordeling");
  m.RegisterMediator<TGewenstPuntSpinEditView, TIngaveToets>("Gewenst");
  m.RegisterMediator<TMaxPuntSpinEditView, TIngaveToets>("Maximum");
  m.RegisterMediator<TMediatorDirectoryEditView, TtiObject>(std::set<K>{K::String});
  // Dates are floating-point values.
  m.RegisterMediator<TMediatorDateEditView, TtiObject>(std::set<K>{K::DateTime, K::Float});
  m.RegisterMediator<TMediatorColorbuttonView, TtiObject>(std::set<K>{K::Integer, K::Int64});
  m.RegisterMediator<TToetsConflictResolutionMediator, TToetsConflict>("Action");
  m.RegisterMediator<TToetsConflictNewCodeMediator, TToetsConflict>("NewCode");
}

}  // namespace notilo
