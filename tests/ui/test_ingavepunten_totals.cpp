// Totals follow the points typed in the points-entry dialog: a point emptied
// and typed again, or emptied and taken back with Annuleren, leaves every
// calculated column of the pupil right, in the values the grid and the upload
// read, in a fresh evaluation and in the column averages.
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mdldisplay.h"
#include "tests/ui/ingave_fixture.h"

namespace notilo {
namespace {

using testing::Fx;
using testing::IngaveTest;
using Col = TMediatorIngavePunten;

// "-" for no value.
std::string Shown(bool has, const std::unique_ptr<TPuntValue>& value) {
  return has && value ? value->GetAsString() : "-";
}

class IngaveTotalsTest : public IngaveTest {
protected:
  void SetUp() override {
    IngaveTest::SetUp();
    RecordSaves();
    t2 = AddToets<TIngaveToets>("T2", "Vergelijkingen");
    t2->SetValueType(vtNumerical);
    t2->SetMaximum(TFixed::FromInt(20));
    // Over two columns, and over another total.
    som = AddToets<TBerekenToets>("SOM", "Som");
    som->SetFormule("T1+T2");
    overTotaal = AddToets<TBerekenToets>("ALLES", "Alles");
    overTotaal->SetFormule("TOT+T2");
    AddPunt(t2, aerts, "10");
    AddPunt(t2, claes, "16");
    for (TtiObject* obj : {static_cast<TtiObject*>(t2), static_cast<TtiObject*>(som),
                           static_cast<TtiObject*>(overTotaal)})
      obj->SetObjectState(posClean);
  }

  std::vector<TBerekenToets*> Totals() const { return {totaal, som, overTotaal}; }

  // What the grid, the prints and the upload read: the pupil's calculated point.
  std::vector<std::string> Read(TLeerling* leerling) const {
    std::vector<std::string> values;
    for (TBerekenToets* toets : Totals()) {
      TBasePunt* punt = groep->Punten()->FindPunt(leerling, toets);
      values.push_back(punt == nullptr || punt->IsEmpty() ? "-" : punt->GetValue()->GetAsString());
    }
    return values;
  }

  // The formulas worked out anew, from parses made now.
  std::vector<std::string> Fresh(TLeerling* leerling) const {
    std::vector<std::string> values;
    for (TBerekenToets* toets : Totals()) {
      TBerekenToets copy;
      copy.SetGroep(groep);
      copy.SetVak(vak);
      copy.SetFormule(toets->Formule());
      copy.SetMaximum(toets->Maximum());
      std::unique_ptr<TPuntValue> value;
      const bool has = copy.CalculatePunt(value, leerling);
      values.push_back(Shown(has, value));
      copy.SetGroep(nullptr);
    }
    return values;
  }

  std::vector<std::string> Averages() const {
    std::vector<std::string> values;
    for (TBerekenToets* toets : Totals()) values.push_back(toets->GetGemiddelde());
    return values;
  }

  // Each step is read at once, as the grid repaints the pupil's row.
  void Empty() {
    Type(RowOf(aerts), Col::colPunt, "");
    EXPECT_EQ(Read(aerts), (std::vector<std::string>{"-", "15", "20"}));
  }
  void Retype() {
    Type(RowOf(aerts), Col::colPunt, "6");
    EXPECT_EQ(Read(aerts), (std::vector<std::string>{"12", "16", "22"}));
  }
  void RemoveAertsT1() {
    for (int i = groep->Punten()->Count() - 1; i >= 0; --i) {
      TBasePunt* punt = groep->Punten()->GetItems(i);
      if (punt->Leerling() != aerts || punt->Toets() != t1) continue;
      groep->Punten()->Delete(i);
      notilo->Punten()->Remove(punt);
    }
  }
  void Ok() { form->ButOK()->click(); }
  void Annuleren() {
    Answer(mrYes);
    form->ButAnnuleren()->click();
  }

  TIngaveToets* t2 = nullptr;      // maximum 20: Aerts 10, Claes 16
  TBerekenToets* som = nullptr;    // T1+T2, maximum 30
  TBerekenToets* overTotaal = nullptr;  // TOT+T2, maximum 40
};

TEST_F(IngaveTotalsTest, TotalsFollowAPointEmptiedAndTypedAgainOrTakenBack) {
  // Aerts: T1 7,5 and T2 10 give TOT 15, SOM 17,5 and ALLES 25; T1 6 gives 12, 16 and 22.
  const std::vector<std::string> before = {"15", "17,5", "25"};
  const std::vector<std::string> retyped = {"12", "16", "22"};
  struct TCase {
    const char* Name;
    std::function<void()> Steps;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"typed over", [&] { Retype(); Ok(); }, retyped},
      {"emptied and typed again", [&] { Empty(); Retype(); Ok(); }, retyped},
      {"emptied, typed again, emptied and typed again",
       [&] { Empty(); Retype(); Empty(); Retype(); Ok(); }, retyped},
      {"emptied and taken back", [&] { Empty(); Annuleren(); }, before},
      {"emptied, taken back, then typed in a new dialog",
       [&] {
         Empty();
         Annuleren();
         form = Open(t1);
         Retype();
         Ok();
       },
       retyped},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts from a stored 7,5.
    RemoveAertsT1();
    AddPunt(t1, aerts, "7.5");
    EXPECT_EQ(Read(aerts), before);
    const std::vector<std::string> averages = Averages();
    form = Open(t1);
    c.Steps();
    EXPECT_EQ(Read(aerts), c.Expected);
    EXPECT_EQ(Fresh(aerts), c.Expected);
    EXPECT_EQ(Read(claes), (std::vector<std::string>{"-", "24", "32"}));
    if (c.Expected == before) EXPECT_EQ(Averages(), averages);
    else EXPECT_NE(Averages(), averages);
    form.reset();
  }
}

}  // namespace
}  // namespace notilo
