/*
 * Sets up the point-entry window tests with a remote-mode gradebook. It holds three absence codes,
 * an "EX" type, one group with a subject, eight pupils whose memberships differ in period and
 * visibility, four tests of different value types and a few points, all marked clean. RecordSaves
 * installs TSaveRecorder in the "SavePunt" group, so every point that is saved is logged to
 * Saves() and settled, and a save for the pupil named in FailOn() fails. Open, Type and the grid
 * accessors drive the window, and TearDown unregisters the recorder and restores the global state.
 */
#include "tests/ui/ingave_fixture.h"

#include <QApplication>
#include <QTest>

#include "base/datetime.h"
#include "core/mdldisplay.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"

namespace notilo::testing {

namespace {

class TSaveRecorder : public TtiVisitor {
public:
  const char* ClassName() const override { return "TSaveRecorder"; }
  // Visited objects that are not points are ignored. For a point, the pupil's name, its state
  // before saving and its value are logged, with an empty string for a missing pupil or an empty
  // point.
  void Execute(TtiObject* visited) override {
    auto* punt = dynamic_cast<TBasePunt*>(visited);
    if (punt == nullptr) return;
    const std::string naam = punt->Leerling() ? punt->Leerling()->Naam() : "";
    const std::string value = punt->IsEmpty() ? "" : punt->GetValue()->GetAsString();
    IngaveSaves().push_back({naam, punt->ObjectStateAsString(), value});
    // Settled as a server's layer does: no answer leaves the outcome unknown.
    if (!IngaveFailOn().empty() && naam == IngaveFailOn()) {
      punt->SettleSave(soUnknown);
      throw ENotilo("De server antwoordt niet");
    }
    // After a stored outcome the state moves on as after a real save: a delete becomes posDeleted,
    // a create or update becomes posClean, and any other state is kept.
    punt->SettleSave(soStored);
    switch (punt->ObjectState()) {
      case posDelete: punt->SetObjectState(posDeleted); break;
      case posCreate:
      case posUpdate: punt->SetObjectState(posClean); break;
      default: break;
    }
  }
  static std::vector<TSavedPunt>& IngaveSaves() {
    static std::vector<TSavedPunt> saves;
    return saves;
  }
  static std::string& IngaveFailOn() {
    static std::string name;
    return name;
  }
};

}  // namespace

// The text is parsed with '.' as decimal separator, so "7.5" gives seven and a half. The TryParse
// result is not checked.
TFixed Fx(const char* text) {
  TFixed value;
  TFixed::TryParse(text, value, '.');
  return value;
}

std::vector<TSavedPunt>& IngaveTest::Saves() { return TSaveRecorder::IngaveSaves(); }
std::string& IngaveTest::FailOn() { return TSaveRecorder::IngaveFailOn(); }

void IngaveTest::RecordSaves() {
  // TearDown unregisters the whole "SavePunt" group, but only when this method has been called.
  GTIOPFManager().VisitorManager().RegisterVisitor<TSaveRecorder>("SavePunt");
  recording_ = true;
}

void IngaveTest::SetUp() {
  UiTest::SetUp();
  savedRemoteMode_ = GRemoteMode;
  // Remote mode is switched on for every test, and the previous mode is restored in TearDown.
  GRemoteMode = true;
  Saves().clear();
  FailOn().clear();

  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  notilo->SetName("Wiskunde 3A");
  notilo->OID().SetAsInt64(++nextID_);
  TConfiguratie* config = notilo->Configuratie();
  for (const auto& [code, omschrijving] :
       std::vector<std::pair<std::string, std::string>>{{"Z", "Ziek"}, {"A", "Afwezig"}, {"GW", "Gewettigd"}}) {
    TAfwezigCode* afwezig = config->AfwezigCodes()->AddAfwezigCode(false);
    afwezig->SetCode(code);
    afwezig->SetOmschrijving(omschrijving);
  }
  type = config->TypeBeoordelingen()->AddTypeBeoordeling(false);
  type->SetCode("EX");
  type->SetOmschrijving("Examen");
  groep = notilo->Groepen()->AddGroep(false);
  groep->OID().SetAsInt64(++nextID_);
  groep->SetOmschrijving("3A wiskunde");
  vak = groep->Vakken()->AddVak(false);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");
  vak->SetGroep(groep);

  // The memberships are placed around this test date. Dubois starts earlier, Wouters' membership
  // ends on the test's day and Peeters' on the day before, Smets only starts the day after, and
  // Verhoeven is a hidden member.
  datum = EncodeDateTime(2024, 3, 15, 10, 30, 0);
  aerts = AddLeerling("Aerts", "Bram", 1);
  claes = AddLeerling("Claes", "Emma", 2);
  dubois = AddLeerling("Dubois", "Lena", 3, EncodeDate(2023, 9, 1));
  janssens = AddLeerling("Janssens", "Tom", 4);
  wouters = AddLeerling("Wouters", "Nina", 5, 0, EncodeDate(2024, 3, 15));
  peeters = AddLeerling("Peeters", "Lotte", 6, 0, EncodeDate(2024, 3, 14));
  smets = AddLeerling("Smets", "Ruben", 7, EncodeDate(2024, 3, 16));
  verhoeven = AddLeerling("Verhoeven", "Jules", 8);
  verhoeven->Leden()->FindByGroep(groep)->SetVerbergen(true);

  t1 = AddToets<TIngaveToets>("T1", "Breuken");
  t1->SetValueType(vtNumerical);
  t1->SetMaximum(TFixed::FromInt(10));
  t1->SetGewenst(TFixed::FromInt(5));
  t1->SetCompetenties("Rekenen\r\nbreuken");
  letters = AddToets<TIngaveToets>("L1", "Houding");
  letters->SetValueType(vtCharacter);
  symbolen = AddToets<TIngaveToets>("S1", "Symbolen");
  symbolen->SetValueType(vtSymbol);
  totaal = AddToets<TBerekenToets>("TOT", "Totaal");
  totaal->SetFormule("2*T1");
  totaal->SetMaximum(TFixed::FromInt(20));

  AddPunt(t1, aerts, "7.5");
  AddPunt(t1, dubois, "", "Z");
  AddPunt(t1, janssens, "9", "", "goed");
  AddPunt(t1, wouters, "4");
  AddPunt(t1, peeters, "6");
  AddPunt(letters, aerts, "B");
  // The tests are marked clean last, after all their setters, so none of them counts as changed
  // when the window opens.
  for (TtiObject* obj : {static_cast<TtiObject*>(t1), static_cast<TtiObject*>(letters),
                         static_cast<TtiObject*>(symbolen), static_cast<TtiObject*>(totaal)})
    obj->SetObjectState(posClean);
}

void IngaveTest::TearDown() {
  form.reset();
  SetGNotilo(nullptr);
  if (recording_) GTIOPFManager().VisitorManager().UnRegisterVisitors("SavePunt");
  recording_ = false;
  GRemoteMode = savedRemoteMode_;
  UiTest::TearDown();
}

TLeerling* IngaveTest::AddLeerling(const std::string& naam, const std::string& voornaam, int nummer, TDateTime van,
                                   TDateTime tot) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
  leerling->OID().SetAsInt64(++nextID_);
  leerling->SetNaam(naam);
  leerling->SetVoornaam(voornaam);
  leerling->AddToGroep(groep, van);
  TLid* lid = leerling->Leden()->FindByGroep(groep);
  lid->SetKlas("3A");
  lid->SetKlasNummer(nummer);
  lid->SetTot(tot);
  // Both the membership and the pupil are marked clean, so neither is saved along with a point.
  lid->SetObjectState(posClean);
  leerling->SetObjectState(posClean);
  return leerling;
}

TBasePunt* IngaveTest::AddPunt(TBaseToets* toets, TLeerling* leerling, const char* value, const std::string& afwezig,
                               const std::string& commentaar) {
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
  punt->OID().SetAsInt64(++nextID_);
  punt->SetLeerling(leerling);
  groep->Punten()->Add(static_cast<TtiObject*>(punt));
  // An empty value leaves the point without a value. A numeric test stores the value through Fx,
  // and any other test stores the text as it is.
  if (*value != '\0') {
    if (toets->ValueType() == vtNumerical)
      punt->GetValue()->SetAsFloat(Fx(value));
    else
      punt->GetValue()->SetAsString(value);
  }
  punt->SetAfwezigheidsCode(afwezig);
  punt->SetCommentaar(commentaar);
  punt->SetObjectState(posClean);
  // A point's current value is a separate object and is marked clean too, when the point has one.
  if (punt->CurrentValue() != nullptr) punt->CurrentValue()->SetObjectState(posClean);
  return punt;
}

std::unique_ptr<TIngavePuntenForm> IngaveTest::Open(TBaseToets* toets) {
  auto result = std::make_unique<TIngavePuntenForm>();
  result->SetToets(toets);
  result->show();
  result->activateWindow();
  // The window is returned even when it never became active; the failed EXPECT only marks the
  // test.
  EXPECT_TRUE(QTest::qWaitForWindowActive(result.get()));
  return result;
}

QWidget* IngaveTest::EditorInput() const {
  QWidget* editor = Editor();
  // When the editor has a focus proxy, keys go to that inner widget instead.
  return editor != nullptr && editor->focusProxy() != nullptr ? editor->focusProxy() : editor;
}

// An empty text opens the editor with F2, then selects and deletes its content. Otherwise the
// first character, typed on the grid, starts editing, and the rest goes to the editor; for example
// "7.5" sends "7" to the grid and ".5" to the editor. The end key, such as Return, is sent last
// unless it is Key_unknown.
void IngaveTest::Type(int row, int column, const QString& text, Qt::Key end) {
  Grid()->setCurrentIndex(Grid()->model()->index(row, column));
  if (text.isEmpty()) {
    QTest::keyClick(Grid(), Qt::Key_F2);
    if (EditorInput() != nullptr) {
      QTest::keyClick(EditorInput(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(EditorInput(), Qt::Key_Backspace);
    }
  } else {
    QTest::keyClicks(Grid(), text.left(1));
    if (EditorInput() != nullptr) QTest::keyClicks(EditorInput(), text.mid(1));
  }
  if (end != Qt::Key_unknown && EditorInput() != nullptr) QTest::keyClick(EditorInput(), end);
}

QString IngaveTest::Cell(int row, int column) const { return Grid()->model()->index(row, column).data().toString(); }
std::vector<std::string> IngaveTest::ErrorTexts() const {
  std::vector<std::string> texts;
  // Only messages are collected, and confirmation messages are left out.
  for (const TPromptRequest& r : Asked())
    if (r.Kind == TPromptKind::Message && r.Type != mtConfirmation) texts.push_back(r.Text);
  return texts;
}

// This is -1 when the grid has no current index.
int IngaveTest::CurrentRow() const { return Grid()->currentIndex().row(); }
int IngaveTest::CurrentColumn() const { return Grid()->currentIndex().column(); }

int IngaveTest::RowOf(const TLeerling* leerling) const {
  const TMediatorIngavePunten* mediator = form->Mediator();
  // Rows come from the mediator, so the index is the window's row order. The result is -1 when
  // there is no mediator or the pupil is not shown.
  for (int i = 0; mediator != nullptr && i < mediator->rowCount(); ++i)
    if (mediator->Row(i)->Leerling == leerling) return i;
  return -1;
}

}  // namespace notilo::testing
