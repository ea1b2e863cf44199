// The editing dialogs on a local gradebook file whose save fails (a trigger
// refuses the row, or the action's commit fails): what the teacher is told,
// and that the file opened again holds what the window showed, or the
// gradebook stays marked unsaved so that closing asks.
#include <QAbstractItemModel>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>

#include "base/datetime.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "opf/tipersistence.h"
#include "tests/ui/coldlg_fixture.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/dateedit.h"
#include "ui/leerlingen/frmeditleerling.h"
#include "ui/leerlingen/frmleerlingen.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavetoets.h"
#include "tests/local/fulldisk.h"
#include "tests/support/soundfile.h"

namespace notilo {
namespace {

using testing::OnModal;
using TShown = std::map<std::string, std::string>;

// The actions Act can drive; each row of the table names one, and Run performs it once on a
// gradebook file made just for that row.
enum class TDo { Leerling, Kolom, NieuweKolom, Totaal, Configuratie, GroepWeg, CodeWeg };

// One case: what to break before or during the action, the action, the first error box expected
// and whether unsaved changes must remain afterwards.
struct TRow {
  // Handed to SCOPED_TRACE, so any failure reported inside Run names its case.
  const char* Name;
  TDo Action;
  // SQL run on the store's connection before the action (a trigger), "commit"
  // for a reference broken behind the store's back, which fails the commit,
  // or "full" for a disk that is full while the action runs.
  const char* Fault;
  // The first line of the first error box ("" when none shows).
  const char* Told;
  // Something is still unsaved once the action is done: closing asks.
  bool Unsaved;
};

// Run compares Fault with these by contents, not by pointer, so any other text in Fault is run as
// SQL.
const char* const kCommitFault = "commit";
const char* const kFullDisk = "full";

// Each Run makes a new file in a per-fixture temporary folder, and made_ numbers those files, so
// no row sees an earlier row's trigger or data.
class EditDialogLocalTest : public testing::UiTest {
protected:
  // The folder name joins the process ID with a counter shared by all fixtures in the process, so
  // parallel test processes and successive fixtures get distinct folders; the global remote mode
  // is saved, forced to local, and restored in TearDown.
  void SetUp() override {
    UiTest::SetUp();
    RegisterMediators();
    RegisterFallBackMediators();
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("notilo-dialogs-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(folder_);
    savedRemoteMode_ = GRemoteMode;
    GRemoteMode = false;
    RegisterLocalVisitors();
  }
  // Idle commits are switched off before anything closes; the gradebook is closed before the
  // databank, and the folder is removed through the error_code overload, which reports failure
  // instead of throwing.
  void TearDown() override {
    SetLocalCommitsAtIdle(false);
    Close();
    if (HasGDatabank()) CloseDatabank();
    GRemoteMode = savedRemoteMode_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    UiTest::TearDown();
  }

  // Drops the global gradebook, closes the local file and, when a default persistence layer
  // exists, empties its connection pools; Reopened and TearDown both rely on this.
  void Close() {
    SetGNotilo(nullptr);
    CloseLocalNotilo();
    if (TtiPersistenceLayer* layer = GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer())
      layer->DBConnectionPools().Clear();
  }

  // Runs every save visitor group over the whole gradebook in this order, then commits the local
  // action, so the file holds everything in memory.
  static void SaveAll() {
    for (const char* group : {"SaveNotilo", "SaveConfiguratie", "SaveAllConfiguratie", "SaveGroep", "SaveLid",
                              "SaveVak", "SaveToets", "SavePunt", "SaveBron"})
      GTIOPFManager().VisitorExecute(group, GNotilo());
    CommitLocalAction();
  }

  // Group 3A (subject WIS, pupils Peeters and Dubois; T1 entered, maximum 20,
  // points 15 and 8; TOT = T1, sent) and an empty group 3C, stored in a new file.
  void MakeGradebook(const std::string& name) {
    // made_ is incremented by Run before this call, so the files are named 1.ovn, 2.ovn and so on.
    file_ = (folder_ / (name + ".ovn")).string();
    // Reopened opens the same path with false instead of true.
    OpenLocalNotilo(file_, true);
    TNotilo& n = *GNotilo();
    TTypeBeoordelingList& types = *n.Configuratie()->TypeBeoordelingen();
    TTypeBeoordeling* type = types.AddTypeBeoordeling(true);
    type->SetCode("TOETS");
    type->SetOmschrijving("Toets");
    TTypeBeoordeling* totaal = types.AddTypeBeoordeling(true);
    totaal->SetCode("TOTAAL");
    totaal->SetOmschrijving("Totaal");
    TGroep* groep = n.Groepen()->AddGroep(true);
    groep->SetOmschrijving("3A");
    n.Groepen()->AddGroep(true)->SetOmschrijving("3C");
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetGroep(groep);
    vak->SetCode("WIS");
    vak->SetNaam("Wiskunde");
    // The list takes ownership through the unique_ptr; the raw pointer is kept so the column can
    // be set up after it is in the group's list.
    auto t1 = std::make_unique<TIngaveToets>();
    TIngaveToets* toets = t1.get();
    groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(t1)));
    toets->InitNew();
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode("T1");
    toets->SetOmschrijving("Breuken");
    toets->SetTypeBeoordeling(type);
    toets->SetDatum(EncodeDate(2024, 10, 1));
    toets->SetValueType(vtNumerical);
    toets->SetMaximum(TFixed::FromInt(20));
    auto tot = std::make_unique<TBerekenToets>();
    TBerekenToets* bereken = tot.get();
    groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(tot)));
    bereken->InitNew();
    bereken->SetGroep(groep);
    bereken->SetVak(vak);
    bereken->SetCode("TOT");
    bereken->SetOmschrijving("Totaal");
    bereken->SetTypeBeoordeling(totaal);
    bereken->SetDatum(EncodeDate(2024, 12, 1));
    // The total is one times T1, so TOT follows T1's points.
    bereken->SetFormule("(1*'T1')");
    bereken->SetDoorgestuurd(true);
    // Points 15 and 8 out of a maximum of 20.
    const std::pair<const char*, int> pupils[] = {{"Peeters", 15}, {"Dubois", 8}};
    for (const auto& [naam, value] : pupils) {
      TLeerling* leerling = n.Leerlingen()->AddLeerling(true);
      leerling->SetNaam(naam);
      leerling->SetVoornaam("Test");
      leerling->AddToGroep(groep, EncodeDate(2024, 9, 1));
      TBasePunt* punt = n.Punten()->AddPunt(toets, true);
      punt->SetLeerling(leerling);
      // The point goes into the group's list as well, which is where Groep, Shown and the rescale
      // read it.
      groep->Punten()->Add(static_cast<TtiObject*>(punt));
      punt->GetValue()->SetAsFloat(TFixed::FromInt(value));
    }
    // Everything is committed before Run sets up a fault, so the fault only touches the action
    // under test.
    SaveAll();
  }

  // The gradebook's group of that description, its lists read.
  static TGroep* Groep(const std::string& omschrijving) {
    // Deleted groups are skipped; each list is read only while it is empty, so a group whose list
    // stays empty is read again on every call. Returns nullptr when no group matches.
    for (TtiObject* item : *GNotilo()->Groepen()) {
      auto* groep = static_cast<TGroep*>(item);
      if (groep->Omschrijving() != omschrijving || IsDeletedState(*groep)) continue;
      if (groep->Leden()->Empty()) groep->Leden()->Read();
      if (groep->Toetsen()->Empty()) groep->Toetsen()->Read();
      if (groep->Punten()->Empty()) groep->Punten()->Read();
      return groep;
    }
    return nullptr;
  }

  // Searches only group 3A, which must exist; returns nullptr when no column has that code.
  static TBaseToets* Toets(const std::string& code) {
    for (TtiObject* item : *Groep("3A")->Toetsen())
      if (static_cast<TBaseToets*>(item)->Code() == code) return static_cast<TBaseToets*>(item);
    return nullptr;
  }

  // Members without a pupil are skipped; nullptr when no pupil of 3A has that name.
  static TLid* Lid(const std::string& naam) {
    for (TtiObject* item : *Groep("3A")->Leden()) {
      auto* lid = static_cast<TLid*>(item);
      if (lid->Leerling() != nullptr && lid->Leerling()->Naam() == naam) return lid;
    }
    return nullptr;
  }

  // Builds one labelled line per visible fact, so comparing two maps with EXPECT_EQ shows exactly
  // which lines differ. Anything in a deleted state is left out, so a delete still pending counts
  // as gone, and an empty point is shown as an empty string.
  static TShown Shown() {
    TShown shown;
    for (TtiObject* item : *GNotilo()->Groepen())
      if (!IsDeletedState(*item)) shown["groep " + static_cast<TGroep*>(item)->Omschrijving()] = "ja";
    shown["rijhoogte"] = std::to_string(GNotilo()->Configuratie()->RowHeight());
    for (TtiObject* item : *GNotilo()->Configuratie()->AfwezigCodes())
      if (!IsDeletedState(*item)) shown["afwezig " + static_cast<TAfwezigCode*>(item)->Code()] = "ja";
    TGroep* groep = Groep("3A");
    for (TtiObject* item : *groep->Leden()) {
      auto* lid = static_cast<TLid*>(item);
      shown["tot " + lid->Leerling()->Naam()] = std::to_string(lid->Tot());
    }
    for (TtiObject* item : *groep->Toetsen()) {
      auto* toets = static_cast<TBaseToets*>(item);
      if (IsDeletedState(*toets)) continue;
      std::string line = FormatPunt(toets->Maximum());
      if (auto* bereken = dynamic_cast<TBerekenToets*>(toets))
        line += " " + bereken->Formule() + (bereken->Doorgestuurd() ? " doorgestuurd" : "");
      shown["kolom " + toets->Code()] = line;
    }
    for (TtiObject* item : *groep->Punten()) {
      auto* punt = static_cast<TBasePunt*>(item);
      if (IsDeletedState(*punt) || punt->Toets() == nullptr || punt->Leerling() == nullptr) continue;
      shown["punt " + punt->Toets()->Code() + " " + punt->Leerling()->Naam()] =
          punt->IsEmpty() ? std::string() : FormatPunt(punt->GetValue()->GetAsFloat());
    }
    return shown;
  }

  // A number the open file answers.
  static int64_t Ask(const std::string& sql) {
    TLocalStatement& q = GLocalStore()->DB().Prepare(sql);
    const int64_t result = q.Step() ? q.Int(0) : -1;
    GLocalStore()->DB().ResetStatements();
    return result;
  }

  // The file opened again: sound, its references kept, one point per pupil
  // and column; what it holds as the window shows it.
  TShown Reopened() {
    // Everything in memory is closed first, so what follows is read from the file on disk; the
    // soundness checks query it through Ask.
    Close();
    OpenLocalNotilo(file_, false);
    testing::ExpectSoundGradebookFile(Ask);
    return Shown();
  }

  // Clicks OK; when the dialog stays open (its save failed), Annuleren.
  static void OKThenAnnuleren(QDialog& dialog, QPushButton* ok, QPushButton* cancel) {
    ok->click();
    if (dialog.isVisible()) cancel->click();
  }

  // OnModal registers a handler that runs when that dialog is shown modally, so each handler is
  // set up before the call that opens its dialog.
  void Act(TDo action) {
    switch (action) {
      case TDo::Leerling:
        OnModal<TEditLeerlingForm>([](TEditLeerlingForm& d) {
          d.ETot()->SetDate(EncodeDate(2025, 1, 31));
          OKThenAnnuleren(d, d.ButOK(), d.ButCancel());
        });
        EditLeerling(Lid("Peeters"));
        break;
      case TDo::Kolom: {
        // The column form is built directly and not shown modally; BMaxWijzigen opens the
        // new-maximum dialog, and button 1 is the choice that rescales the points.
        TIngaveToetsForm form;
        form.SetToets(static_cast<TIngaveToets*>(Toets("T1")));
        // The new maximum 10, the points rescaled.
        OnModal<TNieuwMaximumForm>([](TNieuwMaximumForm& n) {
          n.ENieuwMax()->setValue(10);
          n.Choices()->button(1)->click();
          n.BOK()->click();
        });
        form.BMaxWijzigen()->click();
        form.BOK()->click();
        // A form that reports no change after OK is closed through Annuleren.
        if (!form.Changed()) form.BCancel()->click();
        break;
      }
      case TDo::NieuweKolom: {
        // The new column is not in 3A's list yet; it joins the list only when the dialog reports
        // success, and otherwise the unique_ptr frees it when this case ends.
        TGroep* groep = Groep("3A");
        auto toets = std::make_unique<TIngaveToets>();
        toets->InitNew();
        toets->SetDatum(EncodeDate(2025, 2, 1));
        toets->SetValueType(vtNumerical);
        toets->SetGroep(groep);
        toets->SetVak(static_cast<TVak*>(groep->Vakken()->Items(0)));
        OnModal<TIngaveToetsForm>([](TIngaveToetsForm& d) {
          d.ECode()->setText("N1");
          d.EOmschrijving()->setText("Nieuw");
          d.CBToets()->setCurrentIndex(d.CBToets()->findText("Toets"));
          d.SEMaximum()->setValue(10);
          OKThenAnnuleren(d, d.BOK(), d.BCancel());
        });
        if (EditIngaveToets(toets.get())) {
          groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(toets)));
          break;
        }
        // A failed local save is a known outcome: the column was never stored.
        EXPECT_EQ(toets->ObjectState(), posCreate);
        EXPECT_FALSE(toets->CreateOutcomeUnknown());
        break;
      }
      case TDo::Totaal: {
        auto* tot = static_cast<TBerekenToets*>(Toets("TOT"));
        // A second list over the same 3A columns, handed to EditBerekendeToets together with the
        // total.
        TBaseToetsList zichtbaar(nullptr, false);
        for (TtiObject* item : *Groep("3A")->Toetsen()) zichtbaar.Add(item);
        OnModal<TBerekendeToetsForm>([](TBerekendeToetsForm& d) {
          QAbstractItemModel& model = *d.GFormule()->model();
          // The first cell of the formula grid becomes 3.
          model.setData(model.index(0, 0), QString("3"));
          OKThenAnnuleren(d, d.BOK(), d.BCancel());
        });
        EditBerekendeToets(tot, &zichtbaar);
        break;
      }
      case TDo::Configuratie:
        // The gradebook's pages show only with its entry current: it is open already.
        SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int) {});
        // A no-op handler stands in while the databank entry is opened, so the gradebook that is
        // already open is not opened a second time; the handler is cleared straight after.
        OpenDatabank(GEnvironment()->Databanken().AddDatabank(GNotilo()->Name(), GNotilo()->Schooljaar()), false);
        SetOpenNotiloHandler({});
        OnModal<TConfiguratieForm>([this](TConfiguratieForm& d) {
          d.ERijhoogte()->setValue(30);
          d.BClose()->click();
          // The dialog closed, so the save worked; otherwise the undo question is answered yes and
          // the dialog rejected.
          if (!d.isVisible()) return;
          // "Wijzigingen ongedaan maken?": yes.
          prompts_->Answers.push_front({mrYes, ""});
          d.reject();
        });
        ShowConfiguratie(GNotilo()->Configuratie());
        break;
      case TDo::CodeWeg:
        SetOpenNotiloHandler([](const std::string&, const std::string&, const std::string&, const std::string&, int) {});
        OpenDatabank(GEnvironment()->Databanken().AddDatabank(GNotilo()->Name(), GNotilo()->Schooljaar()), false);
        SetOpenNotiloHandler({});
        OnModal<TConfiguratieForm>([](TConfiguratieForm& d) {
          // Selects the first absence code in the grid and deletes it through the dialog's delete
          // action before closing.
          QTableView* grid = d.GAfwezigheden();
          grid->setCurrentIndex(grid->model()->index(0, 0));
          d.findChild<QAction*>("AACDelete")->trigger();
          d.BClose()->click();
        });
        ShowConfiguratie(GNotilo()->Configuratie());
        break;
      case TDo::GroepWeg: {
        // The groups window deletes 3C, which has no pupils.
        TLeerlingForm groepen;
        groepen.FillGroepen();
        groepen.SelectGroepInList(Groep("3C"));
        groepen.GRDeleteExecute();
        break;
      }
    }
  }

  void Run(const TRow& row) {
    // A fresh file for each row.
    MakeGradebook(std::to_string(++made_));
    // The store's outcomes settle each save; the action commits when it is done.
    SetLocalCommitsAtIdle(true);
    const bool commitFault = std::string(row.Fault) == kCommitFault;
    const bool fullDisk = std::string(row.Fault) == kFullDisk;
    // Any other fault is SQL, run on the store's connection before the action.
    if (!commitFault && !fullDisk) GLocalStore()->DB().Exec(row.Fault);
    // Three OK answers wait for the error boxes; the ones not used are cleared after the action.
    for (int i = 0; i < 3; ++i) Answer(mrOK);
    {
      // The disk is full only while the action runs: the object is destroyed at the end of this
      // block, before the commit below.
      const std::unique_ptr<testing::TFullDisk> full =
          fullDisk ? std::make_unique<testing::TFullDisk>(file_ + "-wal") : nullptr;
      Act(row.Action);
    }
    prompts_->Answers.clear();
    // Adds a member row whose group and person IDs point at nothing, so the commit that follows
    // fails; only rows with the commit fault expect it to throw.
    if (commitFault)
      GLocalStore()->DB().Exec("INSERT INTO NotiloLid (ID, GroepID, PersoonID) VALUES (999999, 999998, 999997)");
    bool committed = true;
    try {
      CommitLocalAction();
    } catch (const std::exception&) {
      committed = false;
    }
    EXPECT_EQ(committed, !commitFault);
    SetLocalCommitsAtIdle(false);
    // Every trigger in the table is named stop, so this removes any of them; IF EXISTS covers rows
    // that use no trigger.
    GLocalStore()->DB().Exec("DROP TRIGGER IF EXISTS stop");

    std::vector<std::string> errors;
    for (const TPromptRequest& r : Asked())
      if (r.Type == mtError) errors.push_back(r.Text);
    if (*row.Told == '\0') {
      // The streamed message is only built when the check fails, which is when errors has an
      // entry.
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_FALSE(errors.empty());
      // rfind with start 0 matches only at the beginning, so Told is checked as a prefix of the
      // first error.
      EXPECT_EQ(errors[0].rfind(row.Told, 0), 0u) << errors[0];
    }
    EXPECT_EQ(HasUnsavedChanges(*GNotilo()), row.Unsaved) << ShortNameList(DescribeUnsavedChanges(*GNotilo()));

    // Saved again when the teacher would be asked, the file opened anew holds
    // what the window showed, soundly.
    const TShown shown = Shown();
    if (HasUnsavedChanges(*GNotilo())) {
      SaveAll();
      EXPECT_FALSE(HasUnsavedChanges(*GNotilo())) << ShortNameList(DescribeUnsavedChanges(*GNotilo()));
    }
    EXPECT_EQ(Reopened(), shown);
    Close();
    // The prompts are cleared so the next row counts only its own error boxes.
    prompts_->Asked.clear();
  }

  std::filesystem::path folder_;
  std::string file_;
  int made_ = 0;
  bool savedRemoteMode_ = true;
};

// The rows run in order within this one fixture, each on its own file.
TEST_F(EditDialogLocalTest, LocalAFailedSaveIsToldAndTheFileHoldsWhatTheWindowShowsOrClosingAsks) {
  const char* const kLeerling = "De gegevens van de leerling konden niet bewaard worden.";
  const char* const kT1 = "De kolom T1 kon niet bewaard worden.";
  const char* const kT1Punten = "De kolom T1 werd bewaard, maar niet alle punten ervan.";
  const char* const kN1 = "De kolom N1 kon niet bewaard worden.";
  const char* const kTot = "De kolom TOT kon niet bewaard worden.";
  const char* const kInstellingen = "De instellingen konden niet bewaard worden.";
  const char* const kGroep = "De groep \"3C\" kon niet verwijderd worden.";
  // Builds a trigger named stop that aborts the given statement on the given table with the
  // message geweigerd.
  auto refuse = [](const char* when, const char* table) {
    return std::string("CREATE TRIGGER stop BEFORE ") + when + " ON " + table +
           " BEGIN SELECT RAISE(ABORT, 'geweigerd'); END";
  };
  const std::string lid = refuse("UPDATE", "NotiloLid");
  const std::string toets = refuse("UPDATE", "notilotoets");
  const std::string punt = refuse("UPDATE", "NotiloPunt");
  const std::string nieuw = refuse("INSERT", "notilotoets");
  const std::string notilo = refuse("UPDATE", "notilo");
  const std::string groep = refuse("DELETE", "notilogroep");
  const TRow rows[] = {
      {"pupil card, refused", TDo::Leerling, lid.c_str(), kLeerling, false},
      {"pupil card, the commit fails", TDo::Leerling, kCommitFault, "", true},
      {"column, refused", TDo::Kolom, toets.c_str(), kT1, false},
      {"column, its points refused", TDo::Kolom, punt.c_str(), kT1Punten, true},
      {"column, the commit fails", TDo::Kolom, kCommitFault, "", true},
      {"new column, refused", TDo::NieuweKolom, nieuw.c_str(), kN1, false},
      {"total, refused", TDo::Totaal, toets.c_str(), kTot, false},
      {"configuration, refused", TDo::Configuratie, notilo.c_str(), kInstellingen, false},
      {"group delete, refused", TDo::GroepWeg, groep.c_str(), kGroep, true},
      // The window commits the delete before it frees the group: the full
      // disk leaves the group marked for deletion, and closing asks.
      {"group delete, the disk full at its commit", TDo::GroepWeg, kFullDisk, kGroep, true},
      // An absence code is freed only once its delete is committed.
      {"absence code delete, the disk full at its commit", TDo::CodeWeg, kFullDisk,
       "De laatste wijzigingen konden niet bewaard worden.", true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Run(row);
    // A fatal failure leaves state the later rows would inherit, so the test stops there.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace notilo
