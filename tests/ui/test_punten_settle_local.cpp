// The points window on a local gradebook file whose saves fail by a trigger or
// a commit that fails: what the teacher is told, what closing would ask, and
// that the file opened again shows what the grid showed, with one point per
// pupil and column and its checks passing.
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/fixedpoint.h"
#include "core/mdldisplay_ingave.h"
#include "core/mdlunsaved.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localvisitors.h"
#include "server/notiloload.h"
#include "server/registervisitors.h"
#include "tests/ui/commands_fixture.h"
#include "base/format.h"
#include "ui/common/awaitingdeletion.h"
#include "ui/common/savefailure.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmpunten.h"
#include "ui/punten/frmvak.h"
#include "ui/punten/saveseries.h"
#include "tests/local/fulldisk.h"
#include "tests/support/soundfile.h"

namespace notilo {
namespace {

using testing::CommandsTest;
using TShown = std::map<std::string, std::string>;

TDisplayPuntenIngave* Row(TIngavePuntenForm& d, const std::string& naam) {
  for (int i = 0; i < d.Rows()->Count(); ++i) {
    auto* row = static_cast<TDisplayPuntenIngave*>(d.Rows()->Items(i));
    if (row->Leerling != nullptr && row->Leerling->Naam() == naam) return row;
  }
  ADD_FAILURE() << naam << " has no row";
  return nullptr;
}

// KolomWegVol, Leeg and LeegDanNieuw meet a full disk at the commit the
// window makes when its action is over.
enum class TDo { Annuleren, TerugGenomen, Totaal, KolomWeg, KolomWegVol, Leeg, LeegDanNieuw, Verwijderen };

struct TLocalCase {
  const char* Name;
  TDo Action;
  // The trigger that refuses a save; empty: none.
  const char* Trigger;
  // The first line of the first error box, and a text the boxes must hold.
  const char* Told;
  const char* Names;
  bool Unsaved;
};

class LocalPuntenTest : public CommandsTest {
protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    GRemoteMode = false;
    RegisterLocalVisitors();
  }
  // The window, the idle commits and the file let go, as quitting does.
  void CloseGradebook() {
    CloseForm();
    SetLocalCommitsAtIdle(false);
    SetGNotilo(nullptr);
    CloseLocalNotilo();
  }
  // The reopened file let go again; what it holds must be a sound gradebook.
  void CloseSound() {
    CloseForm();
    SetGNotilo(nullptr);
    CloseLocalNotilo();
    testing::ExpectSoundGradebookFile([this](const std::string& sql) { return Count(sql); });
    prompts_->Asked.clear();
  }
  void TearDown() override {
    CloseForm();
    SetLocalCommitsAtIdle(false);
    CloseLocalNotilo();
    GRemoteMode = true;
    RegisterRESTVisitors();
    CommandsTest::TearDown();
  }

  void CloseForm() {
    if (!form) return;
    form->CloseNotilo();
    delete form.data();
  }

  static std::vector<std::string> Unsaved() {
    std::vector<std::string> lines = DescribeUnsavedChanges(*GNotilo());
    std::erase(lines, std::string("Instellingen: gegevens van het notiloje"));
    return lines;
  }

  TShown Shown() {
    TShown shown;
    for (const std::string& code : GridCodes()) shown["kolommen"] += code + " ";
    for (const char* code : {"T1", "T2", "TOT"}) {
      TBaseToets* toets = Toets(code);
      if (toets == nullptr) continue;
      for (const char* naam : {"Peeters", "Dubois", "Janssens"})
        shown[std::string(code) + " " + naam] = CellText(toets, naam);
      if (auto* bereken = dynamic_cast<TBerekenToets*>(toets))
        shown[std::string(code) + " doorgestuurd"] = bereken->Doorgestuurd() ? "ja" : "nee";
    }
    return shown;
  }

  int Count(const std::string& sql) const {
    sqlite3* db = nullptr;
    int result = -1;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_open(localFile.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
      result = sqlite3_column_int(q, 0);
    else
      ADD_FAILURE() << sql;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return result;
  }

  // The program's end of an action: its commit, told when it fails.
  static void Commit() { CommitOrShowFailure([] { CommitLocalAction(); }); }

  void Run(const TLocalCase& c) {
    localFile = dir.filePath(QString::fromStdString(std::string(c.Name) + ".ovn")).toStdString();
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    const bool kolomWeg = c.Action == TDo::KolomWeg || c.Action == TDo::KolomWegVol;
    if (kolomWeg) {
      SelectToets(Toets("TOT"));
      Answer(mrYes);
      Trigger(f.ADeleteToets);
    }
    TBaseToets* t2 = Toets("T2");
    ASSERT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved());
    SelectToets(Toets("T1"));
    // One teacher action is one transaction, committed when it is over.
    SetLocalCommitsAtIdle(true);
    if (*c.Trigger != '\0') GLocalStore()->DB().Exec(std::string("CREATE TRIGGER stop ") + c.Trigger);
    prompts_->Asked.clear();
    for (int i = 0; i < 3; ++i) Answer(mrOK);
    switch (c.Action) {
      case TDo::Annuleren:
      case TDo::TerugGenomen:
      case TDo::Totaal:
        WhenModal<TIngavePuntenForm>([this, &c](TIngavePuntenForm& d) {
          Row(d, "Peeters")->SetPuntAsFloat(TFixed::FromInt(16));
          Row(d, "Dubois")->SetPuntAsFloat(TFixed::FromInt(9));
          Row(d, "Janssens")->SetPuntAsFloat(TFixed::FromInt(5));
          if (c.Action == TDo::TerugGenomen) {
            // The OK ends with its commit, which meets a full disk: what it
            // stored before the refused point is taken back.
            testing::TFullDisk full(localFile + "-wal");
            Click(d.ButOK());
          } else {
            Click(d.ButOK());
          }
          ASSERT_TRUE(d.isVisible());
          GLocalStore()->DB().Exec("DROP TRIGGER IF EXISTS stop");
          prompts_->Answers.clear();
          Answer(mrYes);
          Answer(mrOK);
          Click(d.ButAnnuleren());
        });
        Trigger(f.AIngavePunten);
        break;
      case TDo::KolomWeg:
      case TDo::KolomWegVol: {
        SelectToets(t2);
        prompts_->Answers.clear();
        Answer(mrYes);
        Answer(mrOK);
        const std::unique_ptr<testing::TFullDisk> full =
            c.Action == TDo::KolomWegVol ? std::make_unique<testing::TFullDisk>(localFile + "-wal") : nullptr;
        Trigger(f.ADeleteToets);
        break;
      }
      case TDo::Leeg:
      case TDo::LeegDanNieuw:
        WhenModal<TIngavePuntenForm>([](TIngavePuntenForm& d) {
          Row(d, "Dubois")->ClearPuntValue();
          Click(d.ButOK());
        });
        {
          testing::TFullDisk full(localFile + "-wal");
          Trigger(f.AIngavePunten);
        }
        if (c.Action == TDo::Leeg) break;
        // The point awaits its deletion and its row is still in the file
        // when the teacher types a new mark for the pupil.
        ASSERT_TRUE(Unsaved().size() > 0);
        WhenModal<TIngavePuntenForm>([](TIngavePuntenForm& d) {
          Row(d, "Dubois")->SetPuntAsFloat(TFixed::FromInt(9));
          Click(d.ButOK());
        });
        Trigger(f.AIngavePunten);
        break;
      case TDo::Verwijderen:
        WhenModal<TIngaveToetsForm>([this](TIngaveToetsForm& d) {
          WhenModal<TNieuwMaximumForm>([](TNieuwMaximumForm& n) {
            n.ENieuwMax()->setValue(10);
            n.Choices()->button(2)->click();
            Click(n.BOK());
          });
          Click(d.BMaxWijzigen());
          Click(d.BOK());
        });
        Trigger(f.AEditToets);
        break;
    }
    Commit();
    prompts_->Answers.clear();
    GLocalStore()->DB().Exec("DROP TRIGGER IF EXISTS stop");

    std::string told;
    bool error = false;
    for (const TPromptRequest& r : Asked()) {
      if (r.Type == mtError && !error) {
        EXPECT_EQ(r.Text.rfind(c.Told, 0), 0u) << r.Text;
        error = true;
      }
      told += r.Text + "\n";
    }
    EXPECT_TRUE(error) << told;
    // Annuleren's question names as stored only what the store still holds.
    if (c.Action == TDo::TerugGenomen) {
      EXPECT_EQ(told.find("werden al bewaard"), std::string::npos) << told;
    }
    // Nothing counts as deleted that the commit did not store.
    if (c.Action == TDo::KolomWegVol) {
      EXPECT_EQ(told.find("Al verwijderd"), std::string::npos) << told;
      EXPECT_NE(told.find("Punt van Janssens Test"), std::string::npos) << told;
    }
    EXPECT_NE(told.find(c.Names), std::string::npos) << told;
    EXPECT_EQ(!Unsaved().empty(), c.Unsaved) << ShortNameList(Unsaved(), 9, "; ");
    if (kolomWeg) {
      // A column whose deletion awaits the store takes no points.
      EXPECT_EQ(t2->ObjectState(), posDelete);
      prompts_->Asked.clear();
      Answer(mrOK);
      EXPECT_FALSE(ShowIngavePunten(t2, &f));
      ASSERT_EQ(Asked().size(), 1u);
      EXPECT_EQ(Asked()[0].Text, kKolomWordtVerwijderd);
    }

    // What waits is stored by the next save; the file opened again shows
    // what the grid showed.
    const TShown shown = Shown();
    if (c.Unsaved) {
      SaveNotiloData();
      Commit();
      EXPECT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved(), 9, "; ");
    }
    CloseGradebook();
    OpenLocalNotilo(localFile, false);
    ShowForm();
    EXPECT_EQ(Shown(), shown);
    CloseSound();
  }

  QTemporaryDir dir;
};

TEST_F(LocalPuntenTest, WhatTheStoreRefusedIsToldKeptMarkedAndTheFileHoldsWhatTheGridShows) {
  const char* const kPunten = "De punten konden niet bewaard worden.";
  const char* const kKolomWeg = "De kolom T2 kon niet verwijderd worden. "
      "Ze wordt verwijderd bij het sluiten van het notiloje met \"Opnieuw bewaren\".";
  const char* const kKolom = "De kolom T1 werd bewaard, maar niet alle punten ervan.";
  // The pupils in the entry by name: Dubois, Janssens, Peeters; the totals' marks go first.
  const TLocalCase cases[] = {
      {"entry, third point refused, Annuleren", TDo::Annuleren,
       "BEFORE INSERT ON NotiloPunt BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kPunten,
       "De punten van Dubois Test werden al bewaard", false},
      {"entry, the stored points taken back by a failed commit, Annuleren", TDo::TerugGenomen,
       "BEFORE INSERT ON NotiloPunt BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kPunten, "Peeters Test\nDubois Test",
       false},
      {"total's mark refused before the points", TDo::Totaal,
       "BEFORE UPDATE ON notilotoets WHEN NEW.Code = 'TOT' BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kPunten,
       "Kolom TOT", true},
      {"column delete, a point refused", TDo::KolomWeg,
       "BEFORE DELETE ON NotiloPunt WHEN OLD.Numeriek = 9 BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kKolomWeg,
       "Al verwijderd: de punten van Peeters Test.", true},
      {"column delete, the column refused", TDo::KolomWeg,
       "BEFORE DELETE ON notilotoets BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kKolomWeg, "Kolom T2", true},
      // The window's own commit of the delete meets the full disk: nothing
      // was freed before it, so all of it awaits the next save.
      {"column delete, the disk full at its commit", TDo::KolomWegVol, "", kKolomWeg,
       "Kolom T2", true},
      {"emptied point, the disk full at the commit", TDo::Leeg, "", "Niet alle punten van T1 werden bewaard.",
       "Punt van Dubois Test", true},
      {"emptied point whose commit failed, then a new mark for the pupil", TDo::LeegDanNieuw, "",
       "Niet alle punten van T1 werden bewaard.", "Punt van Dubois Test", false},
      {"points cleared by a new maximum, one refused", TDo::Verwijderen,
       "BEFORE UPDATE ON NotiloPunt WHEN OLD.Numeriek = 8 BEGIN SELECT RAISE(ABORT, 'geweigerd'); END", kKolom,
       "Punt van Dubois", true},
  };
  for (const TLocalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Run(c);
    if (HasFatalFailure()) return;
  }
}

// A subject whose delete meets a full disk at the window's commit is told
// with when it goes, takes no new column and goes when the teacher deletes it
// again or at the save of the whole gradebook; the file opened again holds
// the group without it, and no column was ever stored under it.
TEST_F(LocalPuntenTest, ASubjectWhoseDeleteMetAFullDiskTakesNoColumnAndGoesLater) {
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "deleted again" : "saved");
    localFile = dir.filePath(again ? "vak-opnieuw.ovn" : "vak-bewaard.ovn").toStdString();
    OpenGradebook();
    TPuntenForm& f = ShowForm();
    TGroep* b = Groep("3B");
    f.SelectGroep(b);
    QApplication::processEvents();
    TVak* ges = Vak(b, "Geschiedenis");
    ASSERT_EQ(f.CurrentVak(), ges);
    SetLocalCommitsAtIdle(true);
    prompts_->Asked.clear();
    Answer(mrOK);
    {
      testing::TFullDisk full(localFile + "-wal");
      Trigger(f.ADeleteVak);
    }
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Type, mtError);
    EXPECT_EQ(Asked()[0].Text.rfind(Format(sVakNietVerwijderd, "GES"), 0), 0u) << Asked()[0].Text;
    EXPECT_NE(Asked()[0].Text.find("\n\nNiet bewaard:\nPuntenblad GES"), std::string::npos) << Asked()[0].Text;
    ASSERT_EQ(ges->ObjectState(), posDelete);
    EXPECT_EQ(f.CurrentVak(), ges);

    // A new column is refused: nothing reaches the file under the subject.
    prompts_->Asked.clear();
    Answer(mrOK);
    Trigger(f.AAddIngaveToets);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind(Format(sVakWordtVerwijderd, "GES"), 0), 0u) << MessageTexts()[0];
    Commit();
    EXPECT_EQ(b->Toetsen()->Count(), 0);

    prompts_->Asked.clear();
    if (again) {
      Trigger(f.ADeleteVak);
      Commit();
      EXPECT_TRUE(Asked().empty()) << Asked()[0].Text;
      EXPECT_EQ(f.CurrentVak(), nullptr);
    } else {
      SaveNotiloData();
      Commit();
    }
    EXPECT_TRUE(Unsaved().empty()) << ShortNameList(Unsaved(), 9, "; ");
    CloseGradebook();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM notilovak WHERE Code = 'GES'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM notilotoets WHERE VakID NOT IN (SELECT ID FROM notilovak)"), 0);
    OpenLocalNotilo(localFile, false);
    Answer(mrNo);  // no subject sheet for 3B
    TPuntenForm& reopened = ShowForm();
    reopened.SelectGroep(Groep("3B"));
    QApplication::processEvents();
    EXPECT_EQ(reopened.CurrentGroep(), Groep("3B"));
    EXPECT_EQ(Groep("3B")->Vakken()->Count(), 0);
    CloseSound();
  }
}

}  // namespace
}  // namespace notilo
