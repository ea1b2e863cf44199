// Points entry from the points window: after the dialog saved, the deleted
// points leave every list and are freed, the calculated columns that show
// the points lose their sent mark and are saved, and the grid shows it all.
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <map>

#include "base/fixedpoint.h"
#include "core/mdldisplay.h"
#include "core/mdldisplay_ingave.h"
#include "core/mdlunsaved.h"
#include "server/notiloload.h"
#include "tests/ui/commands_fixture.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/mednotilo_puntengrid.h"
#include "ui/punten/saveseries.h"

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

  // The totals lose their sent mark in the store first, from the last to the
  // first; then the points in row order (by name).
  EXPECT_EQ(RESTRequests(), (Strings{"PUT notilotoets/" + tot2->OID().AsString(),
                                     "PUT notilotoets/" + tot->OID().AsString(), "DELETE NotiloPunt/" + duboisID,
                                     "PUT NotiloPunt/" + peetersID}));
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

// A deletion left over from before is sent after the entry; when it fails,
// the point stays marked, the total still loses its mark, and the message
// says the column's points were stored only when none of them waits.
TEST_F(IngaveCommandTest, ADeletionLeftOverFromBeforeIsSentAndAFailingOneKeepsItsPointButNotTheTotalsMark) {
  struct TCase {
    const char* naam;
    const char* toets;
    const char* told;
  };
  const TCase cases[] = {
      {"Peeters", "F1", "De punten van T1 werden bewaard, maar niet alles wat ermee samenhangt."},
      {"Dubois", "T1", "Niet alle punten van T1 werden bewaard."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.toets);
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    TGroep* a = Groep("3A");
    TBaseToets* t1 = Toets("T1");
    auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
    // A point whose deletion never reached the server.
    TBasePunt* left = Punt(Leerling(c.naam), Toets(c.toets));
    ASSERT_NE(left, nullptr);
    left->SetObjectState(posDelete);
    const std::string leftID = left->OID().AsString();
    const int groepPunten = a->Punten()->Count();
    SelectToets(t1);

    // The first request unmarks the total, the second is the entry's own point,
    // the third the left-over deletion.
    ClearRequests();
    prompts_->Asked.clear();
    SetFaults("500@3");
    WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) {
      Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
      Click(d.ButOK());
    });
    Answer(mrOK);
    Trigger(f.AIngavePunten);
    SetFaults("");
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_EQ(Asked()[0].Text.rfind(c.told, 0), 0u) << Asked()[0].Text;
    EXPECT_EQ(left->ObjectState(), posDelete);
    EXPECT_EQ(a->Punten()->Count(), groepPunten);
    EXPECT_FALSE(tot->Doorgestuurd());
    EXPECT_EQ(tot->ObjectState(), posClean);

    // The next entry sends it and lets it go.
    ClearRequests();
    WhenModal<TIngavePuntenForm>([&](TIngavePuntenForm& d) { Click(d.ButOK()); });
    Trigger(f.AIngavePunten);
    const Strings requests = RESTRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "DELETE NotiloPunt/" + leftID), requests.end());
    EXPECT_EQ(a->Punten()->Count(), groepPunten - 1);
    EXPECT_EQ(Punt(Leerling(c.naam), Toets(c.toets)), nullptr);
    f.CloseNotilo();
    delete form.data();
    SetGNotilo(nullptr);
  }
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


// ---------------------------------------------------------------- failures on the way

// What a teacher sees of the subject: the point cells of its columns and
// whether each total is marked sent.
using TShown = std::map<std::string, std::string>;

enum class TDo { Annuleren, Herberekenen, Verwijderen, Totalen, KolomWeg };

struct TFaultCase {
  const char* Name;
  TDo Action;
  const char* Faults;
  // The first line of the first error box and a name it must give.
  const char* Told;
  const char* Names;
  // Something is still unsaved once the action is done.
  bool Unsaved;
  // The totals that show T1 lost their sent mark.
  bool Unmarked;
};

class SaveFaultTest : public IngaveCommandTest {
protected:
  // What the gradebook holds unsaved, but for the use stamp every save gives
  // the gradebook's own record.
  static std::vector<std::string> Unsaved() {
    std::vector<std::string> lines = DescribeUnsavedChanges(*GNotilo());
    std::erase(lines, std::string("Instellingen: gegevens van het notiloje"));
    return lines;
  }

  TShown Shown() {
    TShown shown;
    for (const std::string& code : GridCodes()) shown["kolommen"] += code + " ";
    for (const char* code : {"T1", "T2", "TOT", "TOT2"}) {
      TBaseToets* toets = Toets(code);
      if (toets == nullptr) continue;
      for (const char* naam : {"Peeters", "Dubois", "Janssens"})
        shown[std::string(code) + " " + naam] = CellText(toets, naam);
      if (auto* bereken = dynamic_cast<TBerekenToets*>(toets))
        shown[std::string(code) + " doorgestuurd"] = bereken->Doorgestuurd() ? "ja" : "nee";
    }
    return shown;
  }

  void CloseForm() {
    if (!form) return;
    form->CloseNotilo();
    delete form.data();
  }

  // The gradebook opened again from the server, in a new window.
  TShown Reopened() {
    CloseForm();
    SetGNotilo(nullptr);
    OpenNotiloByID("", "", "", "", notiloID);
    ShowForm();
    return Shown();
  }

  void ChangeMaximum(TPuntenForm& f, double maximum, int choice) {
    SelectToets(Toets("T1"));
    WhenModal<TIngaveToetsForm>([this, maximum, choice](TIngaveToetsForm& d) {
      WhenModal<TNieuwMaximumForm>([maximum, choice](TNieuwMaximumForm& n) {
        n.ENieuwMax()->setValue(maximum);
        n.Choices()->button(choice)->click();
        Click(n.BOK());
      });
      Click(d.BMaxWijzigen());
      Click(d.BOK());
    });
    Trigger(f.AEditToets);
  }

  void Run(const TFaultCase& c) {
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    if (c.Action == TDo::Totalen) AddTot2();
    if (c.Action == TDo::KolomWeg) {
      // T2 can go once the total that uses it went.
      SelectToets(Toets("TOT"));
      Answer(mrYes);
      Trigger(f.ADeleteToets);
    }
    TBaseToets* t2 = Toets("T2");
    // The gradebook's record is on the server, though reading it reads nothing.
    GNotilo()->SetObjectState(posClean);
    // What opening made up (default settings the server lacks) is stored first.
    SaveNotiloData();
    ASSERT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved());
    SelectToets(Toets("T1"));
    ClearRequests();
    SetFaults(c.Faults);
    for (int i = 0; i < 3; ++i) Answer(mrOK);
    switch (c.Action) {
      case TDo::Annuleren:
        WhenModal<TIngavePuntenForm>([this](TIngavePuntenForm& d) {
          Row(d, "Janssens")->SetPuntAsFloat(TFixed::FromInt(5));
          Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
          Click(d.ButOK());
          prompts_->Answers.clear();
          Answer(mrYes);
          Answer(mrOK);
          Click(d.ButAnnuleren());
        });
        Trigger(f.AIngavePunten);
        break;
      case TDo::Herberekenen: ChangeMaximum(f, 40, 1); break;
      case TDo::Verwijderen: ChangeMaximum(f, 10, 2); break;
      case TDo::Totalen:
        WhenModal<TIngavePuntenForm>([this](TIngavePuntenForm& d) {
          Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
          Click(d.ButOK());
          if (!d.isVisible()) return;
          // Nothing of the points was stored: the teacher takes them back.
          prompts_->Answers.clear();
          Answer(mrYes);
          Answer(mrOK);
          Click(d.ButAnnuleren());
        });
        Trigger(f.AIngavePunten);
        break;
      case TDo::KolomWeg:
        SelectToets(t2);
        prompts_->Answers.clear();
        Answer(mrYes);
        Answer(mrOK);
        Trigger(f.ADeleteToets);
        break;
    }
    SetFaults("");
    prompts_->Answers.clear();

    std::vector<std::string> errors;
    for (const TPromptRequest& r : Asked())
      if (r.Type == mtError) errors.push_back(r.Text + "|" + r.Details);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind(c.Told, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.Names), std::string::npos) << errors[0];
    // The server's raw reply is behind the details, not in the text.
    EXPECT_EQ(errors[0].substr(0, errors[0].find('|')).find("Request failed"), std::string::npos) << errors[0];
    EXPECT_EQ(!Unsaved().empty(), c.Unsaved) << ShortNameList(Unsaved(), 9, "; ");
    if (c.Action == TDo::KolomWeg) {
      // A column whose deletion awaits the store takes no points.
      EXPECT_EQ(t2->ObjectState(), posDelete);
      prompts_->Asked.clear();
      Answer(mrOK);
      EXPECT_FALSE(ShowIngavePunten(t2, &f));
      ASSERT_EQ(Asked().size(), 1u);
      EXPECT_EQ(Asked()[0].Text, kKolomWordtVerwijderd);
    }
    for (const char* code : {"TOT", "TOT2"}) {
      if (auto* total = dynamic_cast<TBerekenToets*>(Toets(code))) {
        EXPECT_EQ(total->Doorgestuurd(), !c.Unmarked) << code;
      }
    }

    // Saved again (or closed when nothing waits), the gradebook opened anew
    // shows what the grid showed.
    const TShown shown = Shown();
    if (c.Unsaved) {
      SaveNotiloData();
      EXPECT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved(), 9, "; ");
    }
    EXPECT_EQ(Reopened(), shown);
    CloseForm();
    SetGNotilo(nullptr);
    prompts_->Asked.clear();
  }
};

TEST_F(SaveFaultTest, WhatAFailedSaveLeavesIsToldKeptMarkedAndStoredByTheNextSave) {
  const char* const kPunten = "De punten konden niet bewaard worden.";
  const char* const kKolom = "De kolom T1 werd bewaard, maar niet alle punten ervan.";
  const char* const kKolomWeg = "De kolom T2 kon niet verwijderd worden. "
      "Ze wordt verwijderd bij het sluiten van het notiloje met \"Opnieuw bewaren\".";
  // A lost reply to an update is sent again by the transport, so only a
  // create's lost reply reaches the program as a failure.
  // The requests: Annuleren 1 TOT's sent mark, 2 Janssens' new point, 3 Peeters' point (then
  // the look-ups and sends of what was restored); a new maximum 1 the
  // column, 2 the total's sent mark, 3 and 4 its points; points of T1 1 TOT2, 2 TOT (their
  // sent marks go first), 3 Peeters; deleting T2 1 Peeters', 2 Janssens'
  // point, 3 the column.
  const TFaultCase cases[] = {
      {"new point refused", TDo::Annuleren, "500@2", kPunten, "Janssens", false, true},
      {"new point stored, 500", TDo::Annuleren, "applied-500@2", kPunten, "Janssens", false, true},
      {"new point stored, reply lost", TDo::Annuleren, "applied-drop@2", kPunten, "Janssens", false, true},
      {"changed point stored, 500", TDo::Annuleren, "applied-500@3", kPunten, "Peeters", false, true},
      {"restore fails too", TDo::Annuleren, "applied-drop@2;500@3", kPunten, "Janssens", true, true},
      {"total's mark before the rescaled points fails", TDo::Herberekenen, "500@2", kKolom, "Kolom TOT", true, true},
      {"rescaled point refused", TDo::Herberekenen, "500@3", kKolom, "Punt van Dubois", true, true},
      {"rescaled point stored, 500", TDo::Herberekenen, "applied-500@3", kKolom, "Punt van Peeters", true, true},
      {"second rescaled point stored, 500", TDo::Herberekenen, "applied-500@4", kKolom, "Punt van", true, true},
      {"cleared point refused", TDo::Verwijderen, "500@3", kKolom, "Punt van", true, true},
      {"cleared point stored, 500", TDo::Verwijderen, "applied-500@3", kKolom, "Punt van", true, true},
      {"total's mark refused", TDo::Totalen, "500@1", kPunten, "Kolom TOT2", true, true},
      {"total's mark stored, 500", TDo::Totalen, "applied-500@2", kPunten, "Kolom TOT\n", true, true},
      {"point after the marks refused", TDo::Totalen, "500@3", kPunten, "Peeters", false, true},
      {"point after the marks stored, 500", TDo::Totalen, "applied-500@3", kPunten, "Peeters", false, true},
      {"column delete, point refused", TDo::KolomWeg, "500@1", kKolomWeg, "Punt van Peeters", true, false},
      {"column delete, point stored, 500", TDo::KolomWeg, "applied-500@2", kKolomWeg, "Al verwijderd: de punten van Peeters", true, false},
      {"column delete, column refused", TDo::KolomWeg, "500@3", kKolomWeg, "Kolom T2", true, false},
      {"column delete, column's reply lost", TDo::KolomWeg, "applied-500@3", kKolomWeg, "Kolom T2", true, false},
  };
  for (const TFaultCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run(c);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace notilo
