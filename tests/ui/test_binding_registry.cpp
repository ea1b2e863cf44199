// Which view the registry picks for a subject, a control and a property.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>
#include <memory>

#include "server/mdlconflict.h"
#include "tests/ui/binding_fixture.h"
#include "ui/binding/mediatormanager.h"
#include "ui/binding/mednotilo.h"

namespace notilo::testing {
namespace {

using TSubjectMaker = std::function<std::unique_ptr<TtiObject>()>;
using TControlMaker = std::function<std::unique_ptr<QWidget>()>;

// Subject<T>() returns a maker that builds a new T on each call, upcast to TtiObject, so one table
// can hold rows with different subject classes and each case gets its own subject. T must derive
// from TtiObject or the conversion does not compile.
template <class T>
TSubjectMaker Subject() {
  return [] { return std::unique_ptr<TtiObject>(std::make_unique<T>()); };
}
// Works like Subject<T>() but for controls: W must derive from QWidget, and each call builds a
// fresh control owned by the returned pointer.
template <class W>
TControlMaker Control() {
  return [] { return std::unique_ptr<QWidget>(std::make_unique<W>()); };
}

// One row of the selection table: a label for SCOPED_TRACE, makers for subject and control, the
// property name passed to FindDefFor and the short view class name that must be chosen.
struct SelectionCase {
  const char* What;
  TSubjectMaker MakeSubject;
  TControlMaker MakeControl;
  const char* Property;
  // The same string is checked against the row's ViewClassName and against the class of the view
  // that the row's Factory builds.
  const char* Expected;  // "" when no row applies
};

// Adds nothing to BindingTest, so these tests see the global GMediatorManager() with whatever rows
// the fixture leaves registered.
class MediatorRegistryTest : public BindingTest {};

// The case labels record the precedence the global rows must keep, for example a name row beating
// a later float row, or a name row needing its own control class.
TEST_F(MediatorRegistryTest, TheRegisteredRowsPickTheViewOfTheSelectionRules) {
  const SelectionCase cases[] = {
      {"any Boolean in a check box", Subject<TBindingSubject>(), Control<QCheckBox>(), "Actief", "TCheckBoxMediatorView"},
      {"Boolean of a test", Subject<TIngaveToets>(), Control<QCheckBox>(), "Genormeerd", "TCheckBoxMediatorView"},
      {"gender by name", Subject<TPersoon>(), Control<QCheckBox>(), "Geslacht", "TCheckBoxMediatorView"},
      {"gender in a combo falls back", Subject<TPersoon>(), Control<QComboBox>(), "Geslacht", "TtiComboBoxItemMediatorView"},
      {"an enumeration of another class in a check box", Subject<TBindingSubject>(), Control<QCheckBox>(), "Soort", ""},
      {"pupil sort", Subject<TConfiguratie>(), Control<QComboBox>(), "LeerlingSort", "TtiComboBoxItemMediatorView"},
      {"value type", Subject<TIngaveToets>(), Control<QComboBox>(), "ValueType", "TValueTypeEditView"},
      {"value type, other letter case", Subject<TIngaveToets>(), Control<QComboBox>(), "valuetype", "TValueTypeEditView"},
      {"evaluation type", Subject<TIngaveToets>(), Control<QComboBox>(), "TypeBeoordeling", "TtiDynamicComboBoxMediatorView"},
      {"desired score by name beats the later float row", Subject<TIngaveToets>(), Control<QDoubleSpinBox>(), "Gewenst",
       "TGewenstPuntSpinEditView"},
      {"maximum of an entered test", Subject<TIngaveToets>(), Control<QDoubleSpinBox>(), "Maximum", "TMaxPuntSpinEditView"},
      {"maximum of a calculated test falls back", Subject<TBerekenToets>(), Control<QDoubleSpinBox>(), "Maximum",
       "TMediatorFloatSpinEditView"},
      {"fixed point in a float spin", Subject<TBindingSubject>(), Control<QDoubleSpinBox>(), "Bedrag",
       "TMediatorFloatSpinEditView"},
      {"the more derived directory edit beats the later edit row", Subject<TBindingSubject>(), Control<TDirectoryEdit>(),
       "Map", "TMediatorDirectoryEditView"},
      {"text in a plain edit", Subject<TBindingSubject>(), Control<QLineEdit>(), "Map", "TtiEditMediatorView"},
      {"date", Subject<TBindingSubject>(), Control<TDateEdit>(), "Begin", "TMediatorDateEditView"},
      {"date of a test", Subject<TIngaveToets>(), Control<TDateEdit>(), "Datum", "TMediatorDateEditView"},
      {"colour", Subject<TBindingSubject>(), Control<TColorButton>(), "Kleur", "TMediatorColorbuttonView"},
      {"integer in a spin box", Subject<TBindingSubject>(), Control<QSpinBox>(), "Kleur", "TtiSpinEditMediatorView"},
      {"conflict action", Subject<TToetsConflict>(), Control<QLabel>(), "Action", "TToetsConflictResolutionMediator"},
      {"conflict new code", Subject<TToetsConflict>(), Control<QLineEdit>(), "NewCode", "TToetsConflictNewCodeMediator"},
      {"by name beats the more derived control of a kinds row", Subject<TToetsConflict>(), Control<TDirectoryEdit>(),
       "NewCode", "TToetsConflictNewCodeMediator"},
      {"a name row needs its control class", Subject<TToetsConflict>(), Control<QLabel>(), "NewCode",
       "TtiStaticTextMediatorView"},
      {"static text", Subject<TBindingSubject>(), Control<QLabel>(), "Naam", "TtiStaticTextMediatorView"},
      {"memo", Subject<TBindingSubject>(), Control<QPlainTextEdit>(), "Opmerking", "TtiMemoMediatorView"},
      {"object from a list", Subject<TBindingSubject>(), Control<QComboBox>(), "Keuze", "TtiDynamicComboBoxMediatorView"},
      {"enumeration by item", Subject<TBindingSubject>(), Control<QComboBox>(), "Soort", "TtiComboBoxItemMediatorView"},
      {"text in a check box", Subject<TBindingSubject>(), Control<QCheckBox>(), "Naam", ""},
  };
  // Each case builds its own subject and control, and both are freed at the end of the iteration,
  // so no case can see state left by another.
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TtiObject> subject = c.MakeSubject();
    std::unique_ptr<QWidget> control = c.MakeControl();
    const TMediatorDef* def = GMediatorManager().FindDefFor(subject.get(), control.get(), c.Property);
    // A missing row is compared as "", so the two cases with "" pass only when FindDefFor returns
    // nullptr.
    EXPECT_EQ(def != nullptr ? def->ViewClassName : "", c.Expected);
    if (def != nullptr) {
      std::unique_ptr<TMediatorView> view = def->Factory();
      // The expected names carry no namespace, while className() gives names such as
      // notilo::TtiStaticTextMediatorView, so ShortClassName must remove the prefix for this to
      // match. This also keeps each row's label and its factory in step.
      EXPECT_EQ(TMediatorManager::ShortClassName(view->metaObject()->className()), c.Expected);
    }
  }
}

// Calling both registration functions again must leave the row count unchanged, so registering has
// to be repeatable without adding duplicates.
TEST_F(MediatorRegistryTest, RegisteringTwiceAddsNoRows) {
  const int count = GMediatorManager().Count();
  RegisterMediators();
  RegisterFallBackMediators();
  EXPECT_EQ(GMediatorManager().Count(), count);
  // The total number of rows is fixed here, so adding or removing a registration means updating
  // this count.
  EXPECT_EQ(count, 12 + 7);
}

TEST_F(MediatorRegistryTest, AnUnknownPropertyIsAnError) {
  TBindingSubject subject;
  QLineEdit edit;
  QCheckBox check;
  EXPECT_THROW(GMediatorManager().FindDefFor(&subject, &edit, "Bestaatniet"), EtiOPFException);
  // Naam in a check box has no row, as the last case of the table shows. FindDefFor returns null
  // for it, while CreateView throws instead.
  EXPECT_THROW(GMediatorManager().CreateView(&subject, &check, "Naam"), EtiOPFException);
}

// The rules on rows of our own: name over kinds, then the more derived
// control class, then the later registration; the subject class filters.
TEST(MediatorSelectionRules, NameThenDerivedControlThenLaterRow) {
  // A private manager, so the rows registered here never reach GMediatorManager() or the other
  // tests.
  TMediatorManager m;
  // Each row reuses the TtiEditMediatorView factory; only the overwritten ViewClassName tells rows
  // apart, and the factory is never called in this test.
  auto row = [&](const char* label, const QMetaObject* control, const char* subjectClass, const std::string& name,
                 std::set<TtiTypeKind> kinds) {
    TMediatorDef def = TMediatorManager::MakeDef<TtiEditMediatorView, TtiObject>(name, std::move(kinds));
    def.ViewClassName = label;
    def.ControlClass = control;
    // Only the name "TBindingChild" adds a subject filter; any other string leaves the filter that
    // MakeDef sets.
    if (std::string(subjectClass) == "TBindingChild") {
      // The dynamic_cast accepts TBindingChild and any class derived from it.
      def.IsSubjectClass = [](const TtiObject& o) { return dynamic_cast<const TBindingChild*>(&o) != nullptr; };
      def.SubjectClassName = subjectClass;
    }
    m.RegisterMediator(std::move(def));
  };
  using K = TtiTypeKind;
  row("edit-1", &QLineEdit::staticMetaObject, "", "", {K::String});
  // Has the same control and kind as edit-1, so the QLineEdit Map case expecting edit-2 shows that
  // the later row wins a tie.
  row("edit-2", &QLineEdit::staticMetaObject, "", "", {K::String});
  row("directory", &TDirectoryEdit::staticMetaObject, "", "", {K::String});
  // A name row with no kinds on plain QWidget. The Opmerking case on TDirectoryEdit picks it over
  // the more derived directory row, so name goes before control class.
  row("widget-by-name", &QWidget::staticMetaObject, "", "Opmerking", {});
  // The Naam case on a plain subject falls through to edit-2, so the filter holds. The lower-case
  // naam case on TDirectoryEdit still picks child-only, so name matching ignores letter case.
  row("child-only", &QLineEdit::staticMetaObject, "TBindingChild", "Naam", {});
  row("widget-ints", &QWidget::staticMetaObject, "", "", {K::Integer});
  // A QLabel Aantal case matches only widget-ints, and the QLabel Map case matches nothing, so a
  // row's control class must be the control's class or one of its bases.
  row("spin-ints", &QSpinBox::staticMetaObject, "", "", {K::Integer});

  struct Case {
    bool child;
    const QMetaObject* control;
    const char* property;
    const char* expected;
  };
  const Case cases[] = {
      {false, &QLineEdit::staticMetaObject, "Map", "edit-2"},
      {false, &TDirectoryEdit::staticMetaObject, "Map", "directory"},
      {false, &TDirectoryEdit::staticMetaObject, "Opmerking", "widget-by-name"},
      {false, &QLineEdit::staticMetaObject, "Naam", "edit-2"},
      {true, &QLineEdit::staticMetaObject, "Naam", "child-only"},
      {true, &TDirectoryEdit::staticMetaObject, "naam", "child-only"},
      {false, &QSpinBox::staticMetaObject, "Aantal", "spin-ints"},
      {false, &QLabel::staticMetaObject, "Aantal", "widget-ints"},
      {false, &QLabel::staticMetaObject, "Map", ""},
  };
  // Both subjects are built once and shared by all cases, since FindDefFor only reads them.
  TBindingSubject plain;
  TBindingChild child;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " on " + c.control->className() + (c.child ? " (child)" : ""));
    std::unique_ptr<QWidget> control;
    // The metaobject pointer in the case chooses which widget to build, so cases compare
    // staticMetaObject addresses.
    if (c.control == &QLineEdit::staticMetaObject) control = std::make_unique<QLineEdit>();
    if (c.control == &TDirectoryEdit::staticMetaObject) control = std::make_unique<TDirectoryEdit>();
    if (c.control == &QSpinBox::staticMetaObject) control = std::make_unique<QSpinBox>();
    if (c.control == &QLabel::staticMetaObject) control = std::make_unique<QLabel>();
    // The cast gives both branches of the conditional the type const TtiObject*, because &child
    // and &plain have different types.
    const TtiObject* subject = c.child ? static_cast<const TtiObject*>(&child) : &plain;
    const TMediatorDef* def = m.FindDefFor(subject, control.get(), c.property);
    EXPECT_EQ(def != nullptr ? def->ViewClassName : "", c.expected);
  }
}

}  // namespace
}  // namespace notilo::testing
