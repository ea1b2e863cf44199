#pragma once
// A small open gradebook for the points-entry dialog: one group with a
// subject, absence codes, pupils whose memberships start and end around the
// test date, an entered numeric column with stored points, a letters column,
// a symbols column and a calculated total; helpers to open the dialog and
// type into its grid as a teacher does.
#include <QString>
#include <Qt>

#include <memory>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "tests/ui/ui_fixture.h"
#include "ui/punten/frmingavepunten.h"

namespace notilo::testing {

TFixed Fx(const char* text);

// What a save group was handed: one line per point, "pupil state value".
struct TSavedPunt {
  std::string Leerling;
  std::string State;
  std::string Value;
  bool operator==(const TSavedPunt&) const = default;
};

class IngaveTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Stands in for the server's save group "SavePunt": records each point it
  // is handed and settles it as a successful save would; fails on the point
  // of the pupil named in FailOn.
  void RecordSaves();
  static std::vector<TSavedPunt>& Saves();
  static std::string& FailOn();

  TLeerling* AddLeerling(const std::string& naam, const std::string& voornaam, int nummer, TDateTime van = 0,
                         TDateTime tot = 0);
  template <class T>
  T* AddToets(const std::string& code, const std::string& omschrijving);
  // A stored point (clean, with an ID); a value "" leaves it without a value.
  TBasePunt* AddPunt(TBaseToets* toets, TLeerling* leerling, const char* value, const std::string& afwezig = "",
                     const std::string& commentaar = "");

  // The dialog on the test, shown and active.
  std::unique_ptr<TIngavePuntenForm> Open(TBaseToets* toets);
  TIngavePuntenGrid* Grid() const { return form->GPunten(); }
  QWidget* Editor() const { return form->GPunten()->Delegate()->OpenEditor(); }
  // The widget keys of the open editor go to.
  QWidget* EditorInput() const;
  // Makes the cell current and types the text as a teacher does: the first
  // key on the grid opens the editor, the rest goes into it, then `end`
  // (Enter, Tab, Escape, or Qt::Key_unknown to leave the editor open).
  void Type(int row, int column, const QString& text, Qt::Key end = Qt::Key_Return);
  QString Cell(int row, int column) const;
  // The texts of the messages shown, without the question before discarding.
  std::vector<std::string> ErrorTexts() const;
  int CurrentRow() const;
  int CurrentColumn() const;
  // The row of the pupil in the dialog; -1 without one.
  int RowOf(const TLeerling* leerling) const;

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;
  // In the name order: Aerts 7,5; Claes nothing; Dubois only "Z"; Janssens
  // 9 with a comment; Wouters 4 (membership ends on the test date). Peeters
  // left before the test, Smets came after it, Verhoeven is hidden.
  TLeerling* aerts = nullptr;
  TLeerling* claes = nullptr;
  TLeerling* dubois = nullptr;
  TLeerling* janssens = nullptr;
  TLeerling* wouters = nullptr;
  TLeerling* peeters = nullptr;
  TLeerling* smets = nullptr;
  TLeerling* verhoeven = nullptr;
  TIngaveToets* t1 = nullptr;       // numeric, maximum 10, desired 5
  TIngaveToets* letters = nullptr;  // letters
  TIngaveToets* symbolen = nullptr;
  TBerekenToets* totaal = nullptr;  // 2 * T1, maximum 20
  TDateTime datum = 0;
  std::unique_ptr<TIngavePuntenForm> form;

private:
  int nextID_ = 1000;
  bool savedRemoteMode_ = true;
  bool recording_ = false;
};

template <class T>
T* IngaveTest::AddToets(const std::string& code, const std::string& omschrijving) {
  auto owned = std::make_unique<T>();
  T* toets = owned.get();
  toets->OID().SetAsInt64(++nextID_);
  groep->Toetsen()->Add(std::move(owned));
  toets->SetGroep(groep);
  toets->SetVak(vak);
  toets->SetCode(code);
  toets->SetOmschrijving(omschrijving);
  toets->SetTypeBeoordeling(type);
  toets->SetDatum(datum);
  return toets;
}

}  // namespace notilo::testing
