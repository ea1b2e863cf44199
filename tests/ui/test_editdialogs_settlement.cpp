// The editing dialogs against a stand-in web service with its faults: what
// the teacher is told when a save fails, and that Annuleren afterwards leaves
// the server holding what the window shows, or the gradebook marked unsaved
// so that closing asks. A new column cancelled after a create that may have
// been applied is left to its caller to delete; a deleted group leaves memory
// only once the server confirmed it.
#include <QAbstractItemModel>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <map>

#include "base/datetime.h"
#include "core/mdlnotilo.h"
#include "core/config.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "server/notiloload.h"
#include "tests/ui/commands_fixture.h"
#include "ui/common/dateedit.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/leerlingen/frmleerlingen.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmpunten.h"

namespace notilo {
namespace {

using testing::CommandsTest;
// What the teacher sees of the gradebook, line by line.
using TShown = std::map<std::string, std::string>;

enum class TDo {
  Leerling,
  Kolom,
  NieuweKolom,
  Totaal,
  Configuratie,
  GroepWeg,
  TotaalWegDanNieuweKolom,
  AfwezigheidscodeWegDanAnderNotiloje
};

struct TRow {
  const char* Name;
  TDo Action;
  const char* Faults;
  // The first line of the first error box ("" when none shows).
  const char* Told;
  // Something is still unsaved once the action is done: closing asks.
  bool Unsaved;
  // The first line of a second error box, when one must show.
  const char* Then = "";
  // The service numbers a new row as its highest ID + 1, so a deleted last
  // row's ID comes back; otherwise it never hands out an ID twice.
  bool ReuseIDs = false;
};

class EditDialogSettlementTest : public CommandsTest {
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
    std::vector<std::string> groepen;
    for (TtiObject* item : *GNotilo()->Groepen())
      if (!IsDeletedState(*item)) groepen.push_back(static_cast<TGroep*>(item)->Omschrijving());
    std::sort(groepen.begin(), groepen.end());
    for (const std::string& g : groepen) shown["groep " + g] = "ja";
    shown["rijhoogte"] = std::to_string(GNotilo()->Configuratie()->RowHeight());
    std::string codes;
    for (TtiObject* item : *GNotilo()->Configuratie()->AfwezigCodes())
      if (!IsDeletedState(*item)) codes += static_cast<TCodeKleur*>(item)->Code() + " ";
    shown["afwezigheidscodes"] = codes;
    for (const char* naam : {"Peeters", "Dubois"})
      if (TLid* lid = Leerling(naam)->Leden()->FindByGroep(Groep("3A")))
        shown[std::string("tot ") + naam] = std::to_string(lid->Tot());
    for (TtiObject* item : *Groep("3A")->Toetsen()) {
      auto* toets = static_cast<TBaseToets*>(item);
      if (IsDeletedState(*toets)) continue;
      std::string line = FormatPunt(toets->Maximum());
      if (auto* bereken = dynamic_cast<TBerekenToets*>(toets))
        line += " " + bereken->Formule() + (bereken->Doorgestuurd() ? " doorgestuurd" : "");
      shown["kolom " + toets->Code()] = line;
    }
    for (const char* naam : {"Peeters", "Dubois"}) shown[std::string("T1 ") + naam] = CellText(Toets("T1"), naam);
    return shown;
  }

  void CloseForm() {
    if (!form) return;
    form->CloseNotilo();
    delete form.data();
  }

  TShown Reopened() {
    CloseForm();
    SetGNotilo(nullptr);
    OpenNotiloByID("", "", "", "", notiloID);
    ShowForm();
    return Shown();
  }

  // Clicks OK; when the dialog stays open (its save failed), Annuleren.
  template <class T>
  static void OKThenAnnuleren(T& dialog, QPushButton* ok, QPushButton* cancel) {
    Click(ok);
    if (dialog.isVisible()) Click(cancel);
  }

  // As the points window makes a new column of 3A: not in its group's list yet.
  std::unique_ptr<TIngaveToets> NewKolom() {
    auto toets = std::make_unique<TIngaveToets>();
    toets->InitNew();
    toets->SetValueType(vtNumerical);
    toets->SetGroep(Groep("3A"));
    toets->SetVak(Vak(Groep("3A"), "Wiskunde"));
    return toets;
  }
  // The teacher's N1 "Nieuw", a test out of 10.
  static void FillN1(TIngaveToetsForm& d) {
    d.ECode()->setText("N1");
    d.EOmschrijving()->setText("Nieuw");
    d.CBToets()->setCurrentIndex(d.CBToets()->findText("Toets"));
    d.SEMaximum()->setValue(10);
  }

  void Act(TDo action) {
    switch (action) {
      case TDo::Leerling:
        WhenModal<TEditLeerlingForm>([](TEditLeerlingForm& d) {
          d.ETot()->SetDate(EncodeDate(2025, 1, 31));
          OKThenAnnuleren(d, d.ButOK(), d.ButCancel());
        });
        EditLeerling(Leerling("Peeters")->Leden()->FindByGroep(Groep("3A")));
        break;
      case TDo::Kolom:
        SelectToets(Toets("T1"));
        WhenModal<TIngaveToetsForm>([this](TIngaveToetsForm& d) {
          // The new maximum 10 (was 20), the points rescaled.
          WhenModal<TNieuwMaximumForm>([](TNieuwMaximumForm& n) {
            n.ENieuwMax()->setValue(10);
            n.Choices()->button(1)->click();
            Click(n.BOK());
          });
          Click(d.BMaxWijzigen());
          OKThenAnnuleren(d, d.BOK(), d.BCancel());
        });
        Trigger(form->AEditToets);
        break;
      case TDo::NieuweKolom: {
        auto toets = NewKolom();
        toets->SetDatum(EncodeDate(2025, 2, 1));
        WhenModal<TIngaveToetsForm>([](TIngaveToetsForm& d) {
          FillN1(d);
          OKThenAnnuleren(d, d.BOK(), d.BCancel());
        });
        if (EditIngaveToets(toets.get())) {
          Groep("3A")->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(toets)));
          break;
        }
        // Never stored, or awaiting its delete (looked up when its create's
        // outcome is unknown): what the caller deletes before freeing it.
        EXPECT_TRUE(toets->ObjectState() == posCreate || toets->ObjectState() == posDelete)
            << toets->ObjectStateAsString();
        EXPECT_FALSE(toets->ObjectState() == posCreate && toets->CreateOutcomeUnknown());
        SetFaults("");
        if (toets->ObjectState() == posDelete) toets->Save();
        EXPECT_TRUE(toets->ObjectState() == posCreate || toets->ObjectState() == posDeleted)
            << toets->ObjectStateAsString();
        break;
      }
      case TDo::Totaal:
        SelectToets(Toets("TOT"));
        WhenModal<TBerekendeToetsForm>([](TBerekendeToetsForm& d) {
          QAbstractItemModel& model = *d.GFormule()->model();
          model.setData(model.index(0, 0), QString("3"));
          OKThenAnnuleren(d, d.BOK(), d.BCancel());
        });
        Trigger(form->AEditToets);
        break;
      case TDo::Configuratie: {
        // The gradebook's pages show only with its entry current: it is open already.
        SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int) {});
        OpenDatabank(GEnvironment()->Databanken().AddDatabank(GNotilo()->Name(), GNotilo()->Schooljaar()), false);
        SetOpenNotiloHandler({});
        WhenModal<TConfiguratieForm>([this](TConfiguratieForm& d) {
          d.ERijhoogte()->setValue(30);
          Click(d.BClose());
          if (!d.isVisible()) return;
          // "Wijzigingen ongedaan maken?": yes.
          prompts_->Answers.push_front({mrYes, ""});
          d.reject();
        });
        ShowConfiguratie(GNotilo()->Configuratie());
        break;
      }
      case TDo::TotaalWegDanNieuweKolom: {
        // The total is the last column made, so its ID is the one a service reusing IDs gives again.
        SelectToets(Toets("TOT"));
        prompts_->Answers.push_front({mrYes, ""});
        Trigger(form->ADeleteToets);
        // A new column through its dialog.
        auto toets = NewKolom();
        WhenModal<TIngaveToetsForm>([](TIngaveToetsForm& d) {
          FillN1(d);
          Click(d.BOK());
        });
        ASSERT_TRUE(EditIngaveToets(toets.get()));
        Groep("3A")->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(toets)));
        break;
      }
      case TDo::AfwezigheidscodeWegDanAnderNotiloje: {
        // A code saved last, so its ID is the one a service reusing IDs gives again.
        TAfwezigCode* code = GNotilo()->Configuratie()->AfwezigCodes()->AddAfwezigCode(true);
        code->SetCode("B");
        code->SetOmschrijving("Buitenland");
        code->Save();
        const std::string id = code->OID().AsString();
        SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int) {});
        OpenDatabank(GEnvironment()->Databanken().AddDatabank(GNotilo()->Name(), GNotilo()->Schooljaar()), false);
        SetOpenNotiloHandler({});
        WhenModal<TConfiguratieForm>([](TConfiguratieForm& d) {
          QTableView& grid = *d.GAfwezigheden();
          for (int r = 0; r < grid.model()->rowCount(); ++r)
            if (grid.model()->index(r, 0).data().toString() == "B") grid.setCurrentIndex(grid.model()->index(r, 0));
          d.findChild<QAction*>("AACDelete")->trigger();
          Click(d.BClose());
          if (d.isVisible()) d.reject();
        });
        ShowConfiguratie(GNotilo()->Configuratie());
        // Another gradebook is made with the same code.
        SetFaults("");
        const int other = standIn->AddNotilo("Ander notiloje", 2026);
        otherCode = RowRequiredInt64(client.RESTPost("NotiloParameter",
                                                     TJSON{{"ParameterType", TAfwezigCode::StaticParameterType()},
                                                           {"Code", "B"},
                                                           {"Omschrijving", "Buitenland"},
                                                           {"NotiloID", other}}),
                                     "ID");
        otherNotilo = other;
        if (standInReusesIDs && deleteApplied) {
          EXPECT_EQ(std::to_string(otherCode), id) << "the other gradebook's code got the deleted code's ID";
        }
        break;
      }
      case TDo::GroepWeg: {
        TLeerlingForm groepen;
        groepen.FillGroepen();
        groepen.SelectGroepInList(Groep("3C"));
        groepen.GRDeleteExecute();
        break;
      }
    }
  }

  void Run(const TRow& row) {
    OpenGradebook();
    ShowForm();
    GNotilo()->SetObjectState(posClean);
    // The total as the dialog writes it: weighted items.
    if (row.Action == TDo::Totaal) static_cast<TBerekenToets*>(Toets("TOT"))->SetFormule("(1*'T1')+(1*'T2')");
    SaveNotiloData();
    ASSERT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved());
    standIn->SetReuseIDs(row.ReuseIDs);
    standInReusesIDs = row.ReuseIDs;
    deleteApplied = std::string(row.Faults).rfind("applied", 0) == 0;
    ClearRequests();
    SetFaults(row.Faults);
    for (int i = 0; i < 3; ++i) Answer(mrOK);
    Act(row.Action);
    SetFaults("");
    prompts_->Answers.clear();

    std::vector<std::string> errors;
    for (const TPromptRequest& r : Asked())
      if (r.Type == mtError) errors.push_back(r.Text);
    if (*row.Told == '\0') {
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[0].rfind(row.Told, 0), 0u) << errors[0];
    }
    if (*row.Then != '\0') {
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[1].rfind(row.Then, 0), 0u) << errors[1];
    }
    // The server's raw reply stays behind the details.
    for (const std::string& e : errors) EXPECT_EQ(e.find("Request failed"), std::string::npos) << e;
    EXPECT_EQ(!Unsaved().empty(), row.Unsaved) << ShortNameList(Unsaved(), 9, "; ");

    // Saved again when the teacher would be asked, the gradebook opened anew
    // shows what the window showed.
    const TShown shown = Shown();
    if (!Unsaved().empty()) {
      SaveNotiloData();
      EXPECT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved(), 9, "; ");
    }
    if (HasGDatabank()) {
      CloseForm();
      CloseDatabank();
    }
    EXPECT_EQ(Reopened(), shown);
    // Another gradebook's row keeps what it holds.
    if (otherCode != 0) {
      const TJSON kept = client.RESTGetList("NotiloParameter", std::to_string(otherCode), "");
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0]["NotiloID"], otherNotilo);
      otherCode = 0;
    }
    standIn->SetReuseIDs(false);
    CloseForm();
    SetGNotilo(nullptr);
    prompts_->Asked.clear();
  }

  bool standInReusesIDs = false;
  bool deleteApplied = false;
  // The code another gradebook made, and that gradebook.
  int64_t otherCode = 0;
  int64_t otherNotilo = 0;
};

TEST_F(EditDialogSettlementTest, RemoteAnnulerenAfterAFailedSaveLeavesTheServerAsTheWindowShowsOrClosingAsks) {
  const char* const kLeerling = "De gegevens van de leerling konden niet bewaard worden.";
  const char* const kLeerlingTerug = "De vroegere gegevens van de leerling konden niet opnieuw bewaard worden.";
  const char* const kT1 = "De kolom T1 kon niet bewaard worden.";
  const char* const kN1 = "De kolom N1 kon niet bewaard worden.";
  const char* const kTot = "De kolom TOT kon niet bewaard worden.";
  const char* const kT1Punten = "De kolom T1 werd bewaard, maar niet alle punten ervan.";
  const char* const kInstellingen = "De instellingen konden niet bewaard worden.";
  const char* const kGroep = "De groep \"3C\" kon niet verwijderd worden.";
  const char* const kTotWeg = "De kolom TOT kon niet verwijderd worden";
  // Each action's first request is its save (a group delete reads the
  // group's members, subjects and sources first); a lost reply to an update
  // is sent again by the transport, so it fails nothing.
  const TRow rows[] = {
      {"pupil card, refused", TDo::Leerling, "500@1", kLeerling, false},
      {"pupil card, stored, 500", TDo::Leerling, "applied-500@1", kLeerling, false},
      {"pupil card, reply lost", TDo::Leerling, "applied-drop@1", "", false},
      {"pupil card, its restore fails too", TDo::Leerling, "applied-500@1;500@2", kLeerling, true, kLeerlingTerug},
      {"column, refused", TDo::Kolom, "500@1", kT1, false},
      {"column, stored, 500", TDo::Kolom, "applied-500@1", kT1, false},
      {"column, reply lost", TDo::Kolom, "applied-drop@1", "", false},
      {"column, a rescaled point fails", TDo::Kolom, "500@3", kT1Punten, true},
      {"new column, refused", TDo::NieuweKolom, "500@1", kN1, false},
      {"new column, stored, 500", TDo::NieuweKolom, "applied-500@1", kN1, false},
      {"new column, reply lost", TDo::NieuweKolom, "applied-drop@1", kN1, false},
      {"total, refused", TDo::Totaal, "500@1", kTot, false},
      {"total, stored, 500", TDo::Totaal, "applied-500@1", kTot, false},
      {"total, reply lost", TDo::Totaal, "applied-drop@1", "", false},
      {"configuration, refused", TDo::Configuratie, "500@1", kInstellingen, false},
      {"configuration, stored, 500", TDo::Configuratie, "applied-500@1", kInstellingen, false},
      {"configuration, reply lost", TDo::Configuratie, "applied-drop@1", "", false},
      {"group delete, refused", TDo::GroepWeg, "500@4", kGroep, true},
      {"group delete, stored, 500", TDo::GroepWeg, "applied-500@4", kGroep, true},
      // The client sends a DELETE whose reply was lost once more; the 404 counts as deleted.
      {"group delete, reply lost", TDo::GroepWeg, "applied-drop@4", "", false},
      // The total's delete was applied but answered with an error; a new
      // column follows before the next save finishes the delete, which reads
      // the row first: the new column may hold the total's old ID by then.
      {"total delete, answered 500, then a new column", TDo::TotaalWegDanNieuweKolom, "applied-500@1", kTotWeg, true},
      {"total delete, answered 500, then a new column under its old ID", TDo::TotaalWegDanNieuweKolom, "applied-500@1",
       kTotWeg, true, "", true},
      // The code is saved, then looked up in the points before its delete,
      // which was applied but answered with an error; another gradebook makes
      // the same code before the next save finishes the delete, which reads
      // the row first: it may be the other gradebook's.
      {"absence code delete, answered 500, then another gradebook's same code", TDo::AfwezigheidscodeWegDanAnderNotiloje,
       "applied-500@3", kInstellingen, true},
      {"absence code delete, answered 500, then another gradebook's same code under its old ID",
       TDo::AfwezigheidscodeWegDanAnderNotiloje, "applied-500@3", kInstellingen, true, "", true},
      {"absence code delete, refused, then another gradebook's same code under another ID",
       TDo::AfwezigheidscodeWegDanAnderNotiloje, "500@3", kInstellingen, true, "", true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Run(row);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace notilo
