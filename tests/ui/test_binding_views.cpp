// The property views: each writes its control back on its event, shows the
// subject's validation error for its property (yellow and the message as
// tooltip) and clears it again.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <exception>
#include <string>

#include "server/mdlconflict.h"
#include "tests/ui/binding_fixture.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/modelmediator.h"
#include "ui/common/colors.h"
#include "ui/common/guard.h"

namespace notilo::testing {
namespace {

// Builds a TDateTime from a calendar date through QDate, so expected dates read as year, month,
// day.
TDateTime Date(int y, int m, int d) { return FromQDate(QDate(y, m, d)); }

// Sends FocusOut straight to the widget without moving real focus, so a view that acts on leaving
// runs before the call returns.
void LoseFocus(QWidget* widget) {
  QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &event);
}

// A window holding the controls, shown so that painting can be checked.
class ViewTest : public BindingTest {
protected:
  template <class W>
  W* Add() {
    // The host becomes the parent and deletes the control, and the layout places it for the
    // painting checks.
    auto* w = new W(&host);
    layout->addWidget(w);
    return w;
  }
  // A control bound to the subject's property, the mediator active.
  template <class W>
  W* AddBound(const std::string& property, TtiObject& subject) {
    W* control = Add<W>();
    // Binding needs this order: property, then subject, then activation. The views are made and
    // filled only once the mediator is active.
    mediator.AddProperty(property, control);
    mediator.SetSubject(&subject);
    mediator.SetActive(true);
    return control;
  }
  void Show() {
    // A shown window with a real size is needed before PaintedColorAt can sample pixels.
    host.resize(300, 400);
    host.show();
  }
  QWidget host;
  // Members are built in declaration order, so host exists before the layout is attached to it.
  // The mediator is declared last and so is destroyed before host and its controls.
  QVBoxLayout* layout = new QVBoxLayout(&host);
  TtiModelMediator mediator;
};

TEST_F(ViewTest, EditWritesOnTypingAndShowsTheErrorOfItsProperty) {
  TBindingSubject subject;
  auto* edit = AddBound<QLineEdit>("Naam", subject);
  Show();
  // Piet and the length limit of 20 are read from the subject when the view is activated.
  EXPECT_EQ(edit->text(), "Piet");
  EXPECT_EQ(edit->maxLength(), 20);
  EXPECT_FALSE(ShowsValidationError(*edit));

  edit->selectAll();
  // Select all then Backspace empties the edit in one keystroke. The view writes on each change,
  // so the subject is already empty on the next line.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(subject.Naam(), "");
  EXPECT_TRUE(ShowsValidationError(*edit));
  EXPECT_EQ(edit->toolTip(), "Naam mag niet leeg zijn");
  // The pixel 6 from the right edge, at mid-height, lies inside the edit's background, which takes
  // the validation colour while the error lasts.
  EXPECT_EQ(PaintedColorAt(*edit, QPoint(edit->width() - 6, edit->height() / 2)), fromTColor(ValidationErrorColor));

  QTest::keyClicks(edit, "Jan");
  EXPECT_EQ(subject.Naam(), "Jan");
  EXPECT_FALSE(ShowsValidationError(*edit));
  EXPECT_EQ(edit->toolTip(), "");
  EXPECT_NE(PaintedColorAt(*edit, QPoint(edit->width() - 6, edit->height() / 2)), fromTColor(ValidationErrorColor));
}

TEST_F(ViewTest, ChangesOfTheSubjectReachEveryControl) {
  TBindingSubject subject;
  auto* edit = Add<QLineEdit>();
  auto* label = Add<QLabel>();
  auto* spin = Add<QSpinBox>();
  auto* memo = Add<QPlainTextEdit>();
  mediator.AddProperty("Naam", edit);
  // Two controls share Naam. Typing in the edit reaches the label only through the subject, as
  // Pietje below shows.
  mediator.AddProperty("Naam", label);
  mediator.AddProperty("Aantal", spin);
  mediator.AddProperty("Opmerking", memo);
  mediator.SetSubject(&subject);
  mediator.SetActive(true);

  // Setters on the subject update the controls with no mediator call, so the views observe the
  // subject.
  subject.SetAantal(7);
  subject.SetOpmerking("regel 1\nregel 2");
  EXPECT_EQ(spin->value(), 7);
  EXPECT_EQ(memo->toPlainText(), "regel 1\nregel 2");

  // The keystrokes are appended to Piet, which shows the cursor is left at the end when the text
  // is loaded.
  QTest::keyClicks(edit, "je");
  EXPECT_EQ(label->text(), "Pietje");
  EXPECT_EQ(edit->text(), "Pietje");

  spin->setValue(9);
  EXPECT_EQ(subject.Aantal(), 9);
  memo->setPlainText("kort");
  EXPECT_EQ(subject.Opmerking(), "kort");
  EXPECT_EQ(mediator.FindByComponent(spin)->FieldName(), "Aantal");
  // FindByComponent maps a control back to the view the mediator made for it.
  EXPECT_STREQ(mediator.FindByComponent(label)->metaObject()->className(), "notilo::TtiStaticTextMediatorView");
}

TEST_F(ViewTest, CheckBoxesFollowBooleansAndTheGenderEnumeration) {
  TBindingSubject subject;
  TPersoon persoon;
  auto* actief = Add<QCheckBox>();
  auto* geslacht = Add<QCheckBox>();
  mediator.AddProperty("Actief", actief);
  mediator.SetSubject(&subject);
  mediator.SetActive(true);
  // Geslacht belongs to TPersoon, so it needs a second mediator with its own subject.
  TtiModelMediator persoonMediator;
  persoonMediator.AddProperty("Geslacht", geslacht);
  persoonMediator.SetSubject(&persoon);
  persoonMediator.SetActive(true);

  EXPECT_FALSE(actief->isChecked());
  actief->click();
  EXPECT_TRUE(subject.Actief());
  subject.SetActief(false);
  EXPECT_FALSE(actief->isChecked());

  EXPECT_FALSE(geslacht->isChecked());
  // A tick stores vrouw and clearing it stores man, so the check box maps the two values of the
  // enumeration.
  geslacht->click();
  EXPECT_EQ(persoon.Geslacht(), vrouw);
  geslacht->click();
  EXPECT_EQ(persoon.Geslacht(), man);
}

TEST_F(ViewTest, ComboBoxesChooseAnOrdinalOrAnObjectOfTheList) {
  TBindingSubject subject;
  // Built with true, the owning form as the check-list tests use it, so the items live as long as
  // the list.
  TBaseObjectList keuzes(nullptr, true);
  keuzes.Add(std::make_unique<TBindingItem>("eerste"));
  keuzes.Add(std::make_unique<TBindingItem>("tweede"));
  auto* soort = Add<QComboBox>();
  soort->addItems({"een", "twee", "drie"});
  auto* keuze = Add<QComboBox>();
  mediator.AddProperty("Soort", soort);
  // AddProperty returns the link by reference, so the value list and display field are set before
  // activation fills the combo with each item's Naam.
  TtiPropertyLinkDef& def = mediator.AddProperty("Keuze", keuze);
  def.ValueList = &keuzes;
  def.DisplayFieldName = "Naam";
  mediator.SetSubject(&subject);
  mediator.SetActive(true);

  EXPECT_EQ(soort->currentIndex(), 0);
  ASSERT_EQ(keuze->count(), 2);
  EXPECT_EQ(keuze->itemText(1), "tweede");
  // No item is selected at the start, since the subject's Keuze is none of the list's items.
  EXPECT_EQ(keuze->currentIndex(), -1);

  // The combo index is the ordinal, so index 2 stores bsDrie.
  soort->setCurrentIndex(2);
  EXPECT_EQ(subject.Soort(), bsDrie);
  keuze->setCurrentIndex(1);
  EXPECT_EQ(subject.Keuze(), keuzes.Items(1));
  subject.SetKeuze(keuzes.Items(0));
  EXPECT_EQ(keuze->currentIndex(), 0);
}

TEST_F(ViewTest, FloatSpinWritesOnLeavingByDefaultAndOnEveryChangeWhenAsked) {
  TBindingSubject subject;
  auto* onExit = Add<QDoubleSpinBox>();
  auto* onChange = Add<QDoubleSpinBox>();
  onExit->setRange(0, 1000);
  onChange->setRange(0, 1000);
  mediator.AddProperty("Bedrag", onExit);
  // Only Factor writes on every change; Bedrag keeps the default and waits for leaving or Return.
  mediator.AddProperty("Factor", onChange).ObjectUpdateMoment = ouOnChange;
  mediator.SetSubject(&subject);
  mediator.SetActive(true);
  Show();

  onExit->setValue(150.5);
  // setValue alone writes nothing for Bedrag, so the subject still holds a default TFixed.
  EXPECT_EQ(subject.Bedrag(), TFixed());
  QTest::keyClick(onExit, Qt::Key_Return);
  EXPECT_EQ(subject.Bedrag(), TFixed::FromDouble(150.5));
  // 150.5 is stored even though it breaks validation; the subject's message becomes the tooltip.
  EXPECT_TRUE(ShowsValidationError(*onExit));
  EXPECT_EQ(onExit->toolTip(), "Bedrag te groot");

  onChange->setValue(2.25);
  EXPECT_DOUBLE_EQ(subject.Factor(), 2.25);

  // The moment can change while the view is active.
  mediator.FindByComponent(onExit)->SetObjectUpdateMoment(ouOnChange);
  onExit->setValue(50);
  EXPECT_EQ(subject.Bedrag(), TFixed::FromInt(50));
  EXPECT_FALSE(ShowsValidationError(*onExit));
  EXPECT_EQ(onExit->toolTip(), "");
}

TEST_F(ViewTest, GUIToObjectWritesTheControlsThatWaitForLeaving) {
  TBindingSubject subject;
  auto* spin = Add<QDoubleSpinBox>();
  spin->setRange(0, 1000);
  mediator.AddProperty("Bedrag", spin);
  mediator.SetSubject(&subject);
  mediator.SetActive(true);
  spin->setValue(12.5);
  EXPECT_EQ(subject.Bedrag(), TFixed());
  // GUIToObject writes the pending value of a control that waits for leaving, without any key or
  // focus event.
  mediator.GUIToObject();
  EXPECT_EQ(subject.Bedrag(), TFixed::FromDouble(12.5));
}

// ---------------------------------------------------------------- dates

TEST_F(ViewTest, DateEditShowsZeroAsEmptyAndWritesTypedDates) {
  TBindingSubject subject;
  auto* einde = AddBound<TDateEdit>("Einde", subject);
  // A zero date is shown as empty text, not as a day.
  EXPECT_EQ(einde->Edit()->text(), "");

  // Dates are typed day-month-year, so 01-02-2024 is 1 February 2024.
  QTest::keyClicks(einde->Edit(), "01-02-2024");
  EXPECT_EQ(subject.Einde(), Date(2024, 2, 1));
  subject.SetEinde(Date(2024, 3, 5));
  EXPECT_EQ(einde->Edit()->text(), "05-03-2024");
}

TEST_F(ViewTest, EmptyingADateThatMayBeEmptyClearsIt) {
  TBindingSubject subject;
  subject.SetEinde(Date(2024, 6, 30));
  auto* einde = AddBound<TDateEdit>("Einde", subject);

  einde->Edit()->selectAll();
  QTest::keyClick(einde->Edit(), Qt::Key_Backspace);
  // Einde may be empty, so clearing the text stores 0, and leaving keeps the edit empty.
  EXPECT_EQ(subject.Einde(), 0);
  LoseFocus(einde->Edit());
  EXPECT_EQ(einde->Edit()->text(), "");
}

TEST_F(ViewTest, EmptyingARequiredDateKeepsItAndShowsItAgainOnLeaving) {
  TBindingSubject subject;
  subject.SetBegin(Date(2024, 9, 1));
  // The subject is marked clean so the check below can show that clearing the edit wrote nothing
  // at all.
  subject.SetObjectState(posClean);
  auto* begin = AddBound<TDateEdit>("Begin", subject);

  begin->Edit()->selectAll();
  QTest::keyClick(begin->Edit(), Qt::Key_Backspace);
  // Begin is required: empty text is not written, the state stays posClean and no error is shown.
  // Leaving restores the stored date.
  EXPECT_EQ(subject.Begin(), Date(2024, 9, 1));
  EXPECT_EQ(subject.ObjectState(), posClean);
  EXPECT_FALSE(ShowsValidationError(*begin));

  LoseFocus(begin->Edit());
  EXPECT_EQ(begin->Edit()->text(), "01-09-2024");
}

TEST_F(ViewTest, HalfTypedDatesChangeNothingAndLeavingShowsTheStoredDate) {
  TBindingSubject subject;
  subject.SetEinde(Date(2024, 6, 30));
  auto* einde = AddBound<TDateEdit>("Einde", subject);

  einde->Edit()->selectAll();
  // 31-1 is not a complete date, so nothing is written. Leaving replaces the partial text with the
  // stored date.
  QTest::keyClicks(einde->Edit(), "31-1");
  EXPECT_EQ(subject.Einde(), Date(2024, 6, 30));
  LoseFocus(einde->Edit());
  EXPECT_EQ(einde->Edit()->text(), "30-06-2024");
}

TEST_F(ViewTest, DateEditShowsTheErrorOfItsDate) {
  TBindingSubject subject;
  subject.SetBegin(Date(2024, 9, 1));
  auto* einde = AddBound<TDateEdit>("Einde", subject);
  Show();

  // 1 August is before the Begin of 1 September, so the subject reports an error and the view
  // shows it.
  QTest::keyClicks(einde->Edit(), "01-08-2024");
  EXPECT_TRUE(ShowsValidationError(*einde));
  EXPECT_EQ(einde->toolTip(), "Einde ligt voor begin");
  // The sample is taken inside the inner line edit, 4 pixels from its right edge, because that is
  // the part that takes the colour.
  const QPoint inside(einde->Edit()->width() - 4, einde->Edit()->height() / 2);
  EXPECT_EQ(PaintedColorAt(*einde->Edit(), inside), fromTColor(ValidationErrorColor));

  einde->Edit()->selectAll();
  // selectAll is needed first, otherwise the keystrokes would be added to the invalid date.
  QTest::keyClicks(einde->Edit(), "01-10-2024");
  EXPECT_EQ(subject.Einde(), Date(2024, 10, 1));
  EXPECT_FALSE(ShowsValidationError(*einde));
  EXPECT_EQ(einde->toolTip(), "");
}

// ---------------------------------------------------------------- colour and folder

TEST_F(ViewTest, ColourButtonWritesTheChosenColourAndShowsItsError) {
  TBindingSubject subject;
  // -5 is kept as the button colour and fails validation, so the error shows at once. It is
  // checked on the Button palette role rather than on the background.
  subject.SetKleur(-5);
  auto* button = AddBound<TColorButton>("Kleur", subject);
  EXPECT_EQ(button->ButtonColor(), -5);
  EXPECT_TRUE(ShowsValidationError(*button, QPalette::Button));
  EXPECT_EQ(button->toolTip(), "Kleur ontbreekt");

  // Queues the reply for the colour prompt that the click opens; the reply text is the colour
  // value stored.
  Answer(mrOK, "255");
  button->click();
  EXPECT_EQ(subject.Kleur(), 255);
  EXPECT_FALSE(ShowsValidationError(*button, QPalette::Button));
  // Clearing the error restores the application's default button colour, not just some colour that
  // is not the error colour.
  EXPECT_EQ(button->palette().color(QPalette::Button), QApplication::palette(button).color(QPalette::Button));
  EXPECT_EQ(button->toolTip(), "");
}

TEST_F(ViewTest, DirectoryEditWritesTypedAndBrowsedFolders) {
  TBindingSubject subject;
  auto* map = AddBound<TDirectoryEdit>("Map", subject);
  EXPECT_STREQ(mediator.FindByComponent(map)->metaObject()->className(), "notilo::TMediatorDirectoryEditView");

  Answer(mrOK, "/home/docent/lijsten");
  // Browsing asks exactly one prompt, of the Directory kind, and stores the folder it returns.
  map->BrowseAction()->trigger();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::Directory);
  EXPECT_EQ(subject.Map(), "/home/docent/lijsten");

  // Typing adds to the browsed path and is written at once; the ? makes the folder invalid until
  // Backspace removes it.
  QTest::keyClicks(map, "?");
  EXPECT_EQ(subject.Map(), "/home/docent/lijsten?");
  EXPECT_TRUE(ShowsValidationError(*map));
  EXPECT_EQ(map->toolTip(), "Ongeldige map");
  QTest::keyClick(map, Qt::Key_Backspace);
  EXPECT_FALSE(ShowsValidationError(*map));
}

// ---------------------------------------------------------------- test columns

class TestColumnViewTest : public ViewTest {
protected:
  void Bind(TIngaveToets* toets) {
    valueType = Add<QComboBox>();
    // The items are added before the property is bound, so the value type's ordinal selects an
    // item: index 1 is vtNumerical.
    valueType->addItems({"onbekend", "cijfers", "letters", "symbolen"});
    gewenst = Add<QDoubleSpinBox>();
    maximum = Add<QDoubleSpinBox>();
    gewenst->setRange(0, 1000);
    maximum->setRange(0, 1000);
    mediator.AddProperty("ValueType", valueType);
    mediator.AddProperty("Gewenst", gewenst);
    mediator.AddProperty("Maximum", maximum);
    mediator.SetSubject(toets);
    mediator.SetActive(true);
  }
  QComboBox* valueType = nullptr;
  QDoubleSpinBox* gewenst = nullptr;
  QDoubleSpinBox* maximum = nullptr;
};

TEST_F(TestColumnViewTest, ANumericTestWithoutPointsOffersEverything) {
  MakeGradebook();
  TIngaveToets* toets = AddIngave("T1", 20);
  Bind(toets);
  EXPECT_TRUE(valueType->isEnabled());
  EXPECT_EQ(valueType->currentIndex(), 1);
  EXPECT_TRUE(gewenst->isEnabled());
  // The desired score starts at 10, half of the maximum of 20 given to AddIngave.
  EXPECT_DOUBLE_EQ(gewenst->value(), 10);
  EXPECT_TRUE(maximum->isEnabled());
  EXPECT_DOUBLE_EQ(maximum->value(), 20);

  // A new maximum moves the desired score that was half of the old one.
  maximum->setValue(40);
  // Return writes the maximum, because the spin edit otherwise waits for leaving.
  QTest::keyClick(maximum, Qt::Key_Return);
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(40));
  EXPECT_DOUBLE_EQ(gewenst->value(), 20);

  gewenst->setValue(50);
  // 50 is above the new maximum of 40, so the view shows the subject's error.
  QTest::keyClick(gewenst, Qt::Key_Return);
  EXPECT_TRUE(ShowsValidationError(*gewenst));
  EXPECT_EQ(gewenst->toolTip(), "Gewenste quotering mag niet groter zijn dan de maximum quotering.");
}

TEST_F(TestColumnViewTest, ALetterTestDisablesTheNumbersUntilItBecomesNumeric) {
  MakeGradebook();
  TIngaveToets* toets = AddIngave("T1", 20, vtCharacter);
  Bind(toets);
  EXPECT_FALSE(gewenst->isEnabled());
  // A letter test shows its disabled number fields as empty text with the value 0.
  EXPECT_EQ(gewenst->text(), "");
  EXPECT_DOUBLE_EQ(gewenst->value(), 0);
  EXPECT_FALSE(maximum->isEnabled());
  EXPECT_TRUE(valueType->isEnabled());

  // A disabled spin edit writes nothing back.
  mediator.GUIToObject();
  // The stored desired score stays 10, because GUIToObject skips the disabled spin edit.
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(10));

  // A combo change is written at once. Switching to numeric enables the fields again and shows the
  // stored 10.
  valueType->setCurrentIndex(1);
  EXPECT_EQ(toets->ValueType(), vtNumerical);
  EXPECT_TRUE(gewenst->isEnabled());
  EXPECT_DOUBLE_EQ(gewenst->value(), 10);
  EXPECT_NE(gewenst->text(), "");
  EXPECT_TRUE(maximum->isEnabled());
}

TEST_F(TestColumnViewTest, ATestWithPointsKeepsItsValueTypeAndMaximum) {
  MakeGradebook();
  TIngaveToets* toets = AddIngave("T1", 20);
  // A point entered for a pupil locks the value type and the maximum.
  SetPunt(AddLeerling("Peeters"), toets, 12);
  Bind(toets);
  EXPECT_FALSE(valueType->isEnabled());
  EXPECT_FALSE(maximum->isEnabled());
  EXPECT_DOUBLE_EQ(maximum->value(), 20);
  EXPECT_TRUE(gewenst->isEnabled());

  maximum->setValue(30);
  // The disabled maximum is skipped, so 30 is never written and 20 remains.
  mediator.GUIToObject();
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(20));
}

// ---------------------------------------------------------------- test conflicts

TEST_F(ViewTest, ConflictNewCodeFollowsTheActionAndTheSkipFlag) {
  TToetsConflict conflict;
  conflict.SetNewCode("T2");
  auto* newCode = Add<QLineEdit>();
  auto* action = Add<QLabel>();
  auto* skip = Add<QCheckBox>();
  mediator.AddProperty("NewCode", newCode);
  mediator.AddProperty("Action", action);
  mediator.AddProperty("DoNotSynchronize", skip);
  mediator.SetSubject(&conflict);
  mediator.SetActive(true);
  EXPECT_TRUE(newCode->isEnabled());
  EXPECT_EQ(newCode->text(), "T2");
  // The label shows the action's text, which here lists both possible actions.
  EXPECT_EQ(action->text(), "Hernoemen of Niet synchroniseren");

  // Ticking DoNotSynchronize disables and empties NewCode. Unticking enables it again, so the
  // typing below is written.
  skip->click();
  EXPECT_TRUE(conflict.DoNotSynchronize());
  EXPECT_FALSE(newCode->isEnabled());
  EXPECT_EQ(newCode->text(), "");

  skip->click();
  QTest::keyClicks(newCode, "T3");
  EXPECT_EQ(conflict.NewCode(), "T3");

  // Setting the action on the subject gives the same disabled, empty edit as ticking the box.
  conflict.SetAction(traDoNotSynchronize);
  EXPECT_EQ(action->text(), "Niet synchroniseren");
  EXPECT_FALSE(newCode->isEnabled());
  EXPECT_EQ(newCode->text(), "");
  // Whatever the code holds, the edit stays empty; emptying it wrote nothing.
  conflict.SetNewCode("T4");
  EXPECT_EQ(newCode->text(), "");
  EXPECT_FALSE(newCode->isEnabled());
  // The empty disabled edit writes nothing, so T4 survives GUIToObject.
  mediator.GUIToObject();
  EXPECT_EQ(conflict.NewCode(), "T4");
}

// ---------------------------------------------------------------- check list

class CheckListTest : public BindingTest {
protected:
  // Taak, the second candidate, starts as the only chosen item. The view is wired in order:
  // control, candidates, display field, subject, then activation.
  void SetUp() override {
    BindingTest::SetUp();
    for (const char* naam : {"Toets", "Taak", "Examen"}) candidates.Add(std::make_unique<TBindingItem>(naam));
    chosen.Add(candidates.Items(1));
    view.SetView(&box);
    view.SetCandidateList(&candidates);
    view.SetDisplayFieldName("Naam");
    view.SetSubject(&chosen);
    view.SetActive(true);
  }
  void Click(int index) {
    QListWidgetItem* item = box.item(index);
    // Toggles the check state directly, as a tick would; the mediator reacts to the item's change.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // candidates owns its items (true) and chosen does not (false), so chosen only points into
  // candidates and removing from it frees nothing.
  TBaseObjectList candidates{nullptr, true};
  TBaseObjectList chosen{nullptr, false};
  TCheckListBox box;
  // Declared after box, so the mediator is destroyed before the control it is bound to.
  TCheckListBoxMediator view;
};

TEST_F(CheckListTest, ShowsTheCandidatesInOrderTickedWhenChosen) {
  ASSERT_EQ(box.Count(), 3);
  EXPECT_EQ(box.ItemText(0), "Toets");
  EXPECT_EQ(box.ItemText(2), "Examen");
  EXPECT_EQ(box.ItemObject(2), candidates.Items(2));
  EXPECT_FALSE(box.Checked(0));
  EXPECT_TRUE(box.Checked(1));
  EXPECT_FALSE(box.Checked(2));
}

TEST_F(CheckListTest, UntickingRemovesWithoutFreeingAndTickingAddsOnce) {
  TtiObject* taak = candidates.Items(1);
  Click(1);
  EXPECT_EQ(chosen.Count(), 0);
  EXPECT_EQ(candidates.IndexOf(taak), 1);
  EXPECT_EQ(static_cast<TBindingItem*>(taak)->Naam(), "Taak");

  Click(2);
  // Ticks are appended in tick order, so Examen comes before Toets. GUIToObject afterwards adds no
  // duplicates.
  Click(0);
  ASSERT_EQ(chosen.Count(), 2);
  view.GUIToObject();
  EXPECT_EQ(chosen.Count(), 2);
  EXPECT_EQ(chosen.Items(0), candidates.Items(2));
  EXPECT_EQ(chosen.Items(1), candidates.Items(0));
}

TEST_F(CheckListTest, TheDefaultDisplayPropertyIsTheCaption) {
  TCheckListBoxMediator captions;
  EXPECT_EQ(captions.DisplayFieldName(), "Caption");
  TCheckListBox other;
  captions.SetView(&other);
  captions.SetCandidateList(&candidates);
  captions.SetSubject(&chosen);
  captions.SetActive(true);
  // With the default Caption, each item shows its class name TBindingItem.
  EXPECT_EQ(other.ItemText(0), "TBindingItem");
}

TEST_F(CheckListTest, AnOwningSubjectListIsRefusedBeforeAnythingIsFreed) {
  std::exception_ptr caught;
  // The refusal is caught by the application exception handler, so the test records it instead of
  // failing.
  SetApplicationExceptionEvent([&](std::exception_ptr e) { caught = e; });
  TBaseObjectList owning(nullptr, true);
  owning.Add(std::make_unique<TBindingItem>("eigen"));
  TCheckListBoxMediator wrong;
  TCheckListBox other;
  wrong.SetView(&other);
  wrong.SetCandidateList(&owning);
  wrong.SetSubject(&owning);
  wrong.SetActive(true);
  other.item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(caught);
  // The item is still present, so the refusal happened before anything was removed or freed.
  EXPECT_EQ(owning.Count(), 1);
}

// ---------------------------------------------------------------- lifetime

TEST_F(ViewTest, AFreedSubjectIsDroppedAndTypingChangesNothing) {
  auto subject = std::make_unique<TBindingSubject>();
  auto* edit = Add<QLineEdit>();
  mediator.AddProperty("Naam", edit);
  mediator.SetSubject(subject.get());
  mediator.SetActive(true);
  subject.reset();
  // Freeing the subject makes the mediator drop it. Typing then changes only the control and
  // writes nowhere.
  EXPECT_EQ(mediator.Subject(), nullptr);
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(edit->text(), "Pietx");
}

TEST_F(ViewTest, AViewMadeByHandObservesItsSubjectAndDropsItWhenFreed) {
  auto subject = std::make_unique<TBindingSubject>();
  auto* edit = Add<QLineEdit>();
  TtiEditMediatorView view;
  view.SetFieldName("Naam");
  view.SetView(edit);
  view.SetSubject(subject.get());
  view.SetActive(true);
  subject->SetNaam("Anna");
  EXPECT_EQ(edit->text(), "Anna");
  edit->clear();
  // Clearing the edit writes an empty Naam, so the view shows the error without any mediator.
  EXPECT_TRUE(ShowsValidationError(*edit));
  subject.reset();
  EXPECT_EQ(view.Subject(), nullptr);
  // Typing after the subject is gone runs the view with no subject; the test passes if this runs
  // through.
  QTest::keyClicks(edit, "x");
}

TEST_F(ViewTest, ANewSubjectOfTheSameClassIsShownAndAnotherClassGetsItsOwnViews) {
  TBindingSubject first;
  TBindingSubject second;
  second.SetNaam("Tweede");
  auto* edit = Add<QLineEdit>();
  mediator.AddProperty("Naam", edit);
  mediator.SetSubject(&first);
  mediator.SetActive(true);
  TMediatorView* view = mediator.FindByComponent(edit);
  mediator.SetSubject(&second);
  // A new subject of the same class keeps the same view and shows its values. The old subject is
  // no longer observed, as its later SetNaam shows.
  EXPECT_EQ(mediator.FindByComponent(edit), view);
  EXPECT_EQ(edit->text(), "Tweede");
  QTest::keyClicks(edit, "!");
  EXPECT_EQ(second.Naam(), "Tweede!");
  EXPECT_EQ(first.Naam(), "Piet");
  first.SetNaam("Niet getoond");
  EXPECT_EQ(edit->text(), "Tweede!");

  TPersoon persoon;
  persoon.SetNaam("Peeters");
  // A subject of another class still shows its Naam, since the mediator gives it views of its own.
  mediator.SetSubject(&persoon);
  EXPECT_EQ(edit->text(), "Peeters");
}

TEST_F(ViewTest, APropertyNoViewHandlesFailsTheActivation) {
  TBindingSubject subject;
  auto* check = Add<QCheckBox>();
  mediator.AddProperty("Naam", check);
  mediator.SetSubject(&subject);
  // No row handles Naam in a check box, so activation throws rather than leaving the control
  // unbound.
  EXPECT_THROW(mediator.SetActive(true), EtiOPFException);
}

}  // namespace
}  // namespace notilo::testing
