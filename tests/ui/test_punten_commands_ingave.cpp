// Points entry from the points window: after the dialog saved, the deleted
// points leave every list and are freed, the calculated columns that show
// the points lose their sent mark and are saved, and the grid shows it all.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "base/fixedpoint.h"
#include "core/mdldisplay.h"
#include "core/mdldisplay_ingave.h"
#include "tests/ui/commands_fixture.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using Strings = std::vector<std::string>;

class IngaveCommandTest : public CommandsTest {
protected:
  // The dialog's row of the pupil.
  static TDisplayPuntenIngave* Row(TIngavePuntenForm& d, const std::string& naam) {
    for (TtiObject* item : *d.Rows()) {
      auto* row = static_cast<TDisplayPuntenIngave*>(item);
      if (row->Leerling != nullptr && row->Leerling->Naam() == naam) return row;
    }
    ADD_FAILURE() << naam << " has no row";
    return nullptr;
  }

  // A second total of Wiskunde on the server, based on TOT, sent.
  TBerekenToets* AddTot2() {
    TGroep* a = Groep("3A");
    auto owned = std::make_unique<TBerekenToets>();
    owned->InitNew();
    TBerekenToets* tot2 = owned.get();
    a->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
    tot2->SetGroep(a);
    tot2->SetVak(Vak(a, "Wiskunde"));
    tot2->SetCode("TOT2");
    tot2->SetOmschrijving("Dubbel totaal");
    tot2->SetTypeBeoordeling(Toets("TOT")->TypeBeoordeling());
    tot2->SetDatum(Toets("TOT")->Datum() + 1);
    tot2->SetFormule("TOT*2");
    tot2->SetMaximum(TFixed::FromInt(60));
    tot2->SetDoorgestuurd(true);
    tot2->Save();
    form->SelectVak(form->CurrentVak(), false);
    return tot2;
  }

  // A report period for the total, as the window makes it from its period source.
  static void GiveRapportPeriode(TBerekenToets* toets) {
    auto periode = std::make_unique<TRapportPeriode>();
    periode->SetCode("R1");
    periode->SetOmschrijving("Rapport 1");
    periode->SetPE_ID(41);
    const TPerObjectState state = toets->ObjectState();
    toets->SetRapportPeriode(std::move(periode));
    toets->SetObjectState(state);
  }
};

TEST_F(IngaveCommandTest, SavedPointsFreeTheDeletedOnesAndTheTotalsThatShowThemAreToBeSentAgain) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TBaseToets* t1 = Toets("T1");
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  TBerekenToets* tot2 = AddTot2();
  GiveRapportPeriode(tot);
  TConfiguratie& configuratie = *GNotilo()->Configuratie();
  configuratie.SetKleurDoorgestuurd(0x00C0C0C0);
  configuratie.SetKleurRapportPunt(0x0000FF00);
  SelectToets(t1);
  ASSERT_TRUE(tot->Doorgestuurd());
  EXPECT_EQ(HeaderColor(tot), 0x00C0C0C0);
  EXPECT_EQ(CellText(tot, "Peeters"), "22");

  TBasePunt* dubois = Punt(Leerling("Dubois"), t1);
  TBasePunt* peeters = Punt(Leerling("Peeters"), t1);
  ASSERT_NE(dubois, nullptr);
  const std::string duboisID = dubois->OID().AsString();
  const std::string peetersID = peeters->OID().AsString();
  const int groepPunten = a->Punten()->Count();
  const int allePunten = GNotilo()->Punten()->Count();

  ClearRequests();
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    EXPECT_EQ(d.Toets(), t1);
    Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
    Row(d, "Dubois")->ClearPuntValue();
    Click(d.ButOK());
  });
  Trigger(f.AIngavePunten);

  // The points in row order (by name), then the totals from the last to the first.
  EXPECT_EQ(RESTRequests(), (Strings{"DELETE NotiloPunt/" + duboisID, "PUT NotiloPunt/" + peetersID,
                                     "PUT notilotoets/" + tot2->OID().AsString(),
                                     "PUT notilotoets/" + tot->OID().AsString()}));
  EXPECT_EQ(a->Punten()->Count(), groepPunten - 1);
  EXPECT_EQ(GNotilo()->Punten()->Count(), allePunten - 1);
  for (TtiObject* item : *GNotilo()->Punten()) {
    const auto* punt = static_cast<const TBasePunt*>(item);
    EXPECT_FALSE(punt->Leerling() == Leerling("Dubois") && punt->Toets() == t1);
  }
  EXPECT_TRUE(t1->SynchronisatieNodig());
  for (TBerekenToets* total : {tot, tot2}) {
    EXPECT_FALSE(total->Doorgestuurd()) << total->Code();
    EXPECT_EQ(total->ObjectState(), posClean) << total->Code();
    const auto records = Records("notilotoets", "ID", total->GetID());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["Flags"], 0);
  }
  EXPECT_EQ(HeaderColor(tot), 0x0000FF00);
  EXPECT_EQ(CellText(t1, "Dubois"), "");
  EXPECT_EQ(CellText(t1, "Peeters"), "16");
  EXPECT_EQ(CellText(tot, "Peeters"), "23");
  EXPECT_EQ(CellText(tot2, "Peeters"), "46");
}

TEST_F(IngaveCommandTest, ADeletionLeftOverFromBeforeIsSentAndAFailingOneKeepsItsPointButNotTheTotalsMark) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TGroep* a = Groep("3A");
  TBaseToets* t1 = Toets("T1");
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  // A point of Frans whose deletion never reached the server.
  TBasePunt* frans = Punt(Leerling("Peeters"), Toets("F1"));
  ASSERT_NE(frans, nullptr);
  frans->SetObjectState(posDelete);
  const std::string fransID = frans->OID().AsString();
  const int groepPunten = a->Punten()->Count();
  SelectToets(t1);

  // The first request is the entry's own point, the second the left-over deletion.
  SetFaults("500@2");
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
    Click(d.ButOK());
  });
  Answer(mrOK);
  Trigger(f.AIngavePunten);
  SetFaults("");
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Type, mtError);
  EXPECT_EQ(frans->ObjectState(), posDelete);
  EXPECT_EQ(a->Punten()->Count(), groepPunten);
  EXPECT_FALSE(tot->Doorgestuurd());
  EXPECT_EQ(tot->ObjectState(), posClean);

  // The next entry sends it and lets it go.
  ClearRequests();
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) { Click(d.ButOK()); });
  Trigger(f.AIngavePunten);
  const Strings requests = RESTRequests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE NotiloPunt/" + fransID), requests.end());
  EXPECT_EQ(a->Punten()->Count(), groepPunten - 1);
  EXPECT_EQ(Punt(Leerling("Peeters"), Toets("F1")), nullptr);
}

TEST_F(IngaveCommandTest, CancelledEntryLeavesPointsAndTotalsAsTheyWere) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* t1 = Toets("T1");
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  SelectToets(t1);
  ClearRequests();
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    Row(d, "Dubois")->ClearPuntValue();
    Answer(mrYes);
    Click(d.ButAnnuleren());
  });
  Trigger(f.AIngavePunten);
  EXPECT_TRUE(RESTRequests().empty());
  EXPECT_TRUE(tot->Doorgestuurd());
  EXPECT_EQ(CellText(t1, "Dubois"), "8");
  EXPECT_NE(Punt(Leerling("Dubois"), t1), nullptr);
}

TEST_F(IngaveCommandTest, ATotalWithAReportPeriodIsItselfToBeSentAgainAfterItsEntry) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
  TBerekenToets* tot2 = AddTot2();
  GiveRapportPeriode(tot);
  SelectToets(tot);
  ClearRequests();
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    EXPECT_EQ(d.Toets(), tot);
    Click(d.ButOK());
  });
  Trigger(f.AIngavePunten);
  Strings writes;
  for (const std::string& request : RESTRequests())
    if (request.find("notilotoets") != std::string::npos) writes.push_back(request);
  EXPECT_EQ(writes, (Strings{"PUT notilotoets/" + tot->OID().AsString(), "PUT notilotoets/" + tot2->OID().AsString()}));
  EXPECT_FALSE(tot->Doorgestuurd());
  EXPECT_FALSE(tot2->Doorgestuurd());
}

TEST_F(IngaveCommandTest, ADoubleClickOnATotalWithoutReportPeriodSaysWhyAndOpensNothing) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* tot = Toets("TOT");
  SelectToets(tot);
  const int col = f.GridMediator()->ColumnOfToets(tot);
  const QRect cell = f.GPunten->CellRect(col, 1);
  Answer(mrOK);
  QTest::mouseClick(f.GPunten->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(f.GPunten->viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
  EXPECT_EQ(MessageTexts(), Strings{"Voor deze beoordeling kunnen geen punten aangepast worden."});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(IngaveCommandTest, ADoubleClickOnAnEnteredColumnOpensItsPointsEntry) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* t2 = Toets("T2");
  const int col = f.GridMediator()->ColumnOfToets(t2);
  TBaseToets* shown = nullptr;
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    shown = d.Toets();
    Click(d.ButAnnuleren());
  });
  const QPoint at = f.GPunten->CellRect(col, 2).center();
  QTest::mouseClick(f.GPunten->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(f.GPunten->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(shown, t2);
}


TEST_F(IngaveCommandTest, TypingOnAPointCellOfAnEnteredColumnStartsItsEntryThere) {
  OpenGradebook();
  TPuntenForm& f = ShowForm();
  TBaseToets* t2 = Toets("T2");
  SelectToets(t2);
  int row = -1;
  for (int i = 0; i < f.Leden()->Count(); ++i)
    if (static_cast<TDisplayLid*>(f.Leden()->Items(i))->Lid()->Leerling() == Leerling("Dubois")) row = i + 1;
  ASSERT_GT(row, 0);
  f.GPunten->MoveTo(f.GridMediator()->ColumnOfToets(t2), row);
  QString typed;
  std::string pupil;
  bool focused = false;
  WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
    auto* editor = qobject_cast<QLineEdit*>(d.GPunten()->Delegate()->OpenEditor());
    if (editor == nullptr) {
      Click(d.ButAnnuleren());
      return;
    }
    typed = editor->text();
    pupil = d.Mediator()->Row(d.GPunten()->currentIndex().row())->Leerling->Naam();
    focused = QApplication::focusWidget() == editor;
    QTest::keyClicks(editor, ",5");
    QTest::keyClick(editor, Qt::Key_Return);
    Click(d.ButOK());
  }, [](TIngavePuntenForm& d) { return d.GPunten()->Delegate()->OpenEditor() != nullptr; });
  QTest::keyClicks(f.GPunten, "6");
  QApplication::processEvents();
  EXPECT_EQ(typed, "6");
  EXPECT_EQ(pupil, "Dubois");
  EXPECT_TRUE(focused);
  ASSERT_NE(Punt(Leerling("Dubois"), t2), nullptr);
  EXPECT_EQ(Punt(Leerling("Dubois"), t2)->GetValue()->GetAsFloat(), TFixed::FromDouble(6.5));
  EXPECT_EQ(CellText(t2, "Dubois"), "6,5");

  // A letter on a numeric column and a digit on a calculated total start nothing.
  QTest::keyClicks(f.GPunten, "x");
  TBaseToets* tot = Toets("TOT");
  SelectToets(tot);
  f.GPunten->MoveTo(f.GridMediator()->ColumnOfToets(tot), row);
  QTest::keyClicks(f.GPunten, "5");
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(MessageTexts().empty());
}

}  // namespace
}  // namespace notilo
