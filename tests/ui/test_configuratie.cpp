// The configuration dialog and the code-item dialog: pages per state, the
// bindings to the gradebook and program settings, the code lists' commands
// with their edit dialog, closing, and the configuration file.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "base/inifile.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "tests/ui/config_ui_fixture.h"
#include "tests/ui/layout_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/binding/listmediators.h"
#include "ui/common/actions.h"
#include "ui/common/colorbutton.h"
#include "ui/common/colors.h"
#include "ui/common/guitools.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/main/frmeditparameter.h"

namespace notilo {
namespace {

using testing::ItemKleur;
using testing::TConfigGradebook;
using testing::UiTest;

// A configuration that never passes its check.
class TInvalidConfiguratie : public TConfiguratie {
public:
  // Clears any earlier errors, then adds one error for the row height and one for the sort order,
  // and always fails; the form is expected to list both messages.
  bool IsValid(TtiObjectErrors& errors) const override {
    errors.Clear();
    errors.AddError("RowHeight", "Rij hoogte klopt niet");
    errors.AddError("LeerlingSort", "Sortering klopt niet");
    return false;
  }
};

// Each test owns an optional gradebook and the configuration form; bindings are registered in
// SetUp before any form is built.
class ConfiguratieTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    testing::RegisterBindings();
  }
  void TearDown() override {
    // The form is bound to the configuration inside book_, so it is destroyed first.
    form_.reset();
    book_.reset();
    UiTest::TearDown();
  }

  // Builds the test gradebook; the tests rely on its type codes T0–T2 and absence codes A0–A2.
  void OpenGradebook(int types = 3, int codes = 3) { book_ = std::make_unique<TConfigGradebook>(10, types, codes); }
  TConfiguratie* Config() const { return book_->Configuratie(); }

  // Builds the form on first use. Only when a gradebook is open is it bound to its configuration;
  // both code grids then get a model tester that reports through QtTest and is parented to the
  // form, so it goes with it.
  TConfiguratieForm& Form() {
    if (!form_) {
      form_ = std::make_unique<TConfiguratieForm>();
      if (book_) {
        form_->SetConfiguratie(Config());
        for (QTableView* grid : {form_->GBeoordelingen(), form_->GAfwezigheden()})
          new QAbstractItemModelTester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, form_.get());
      }
    }
    return *form_;
  }
  QAction* Action(const char* name) { return Form().findChild<QAction*>(name); }
  // Flushes pending action updates first, so the answer reflects the current selection and rules.
  bool Enabled(const char* name) {
    FlushActionUpdates();
    return Action(name)->isEnabled();
  }
  // Texts of the visible pages only, in tab order.
  QStringList VisibleTabs() {
    QStringList tabs;
    for (int i = 0; i < Form().PageControl()->count(); ++i)
      if (Form().PageControl()->isTabVisible(i)) tabs << Form().PageControl()->tabText(i);
    return tabs;
  }
  QStringList Codes(QTableView* grid) {
    QStringList codes;
    for (int r = 0; r < grid->model()->rowCount(); ++r) codes << grid->model()->index(r, 0).data().toString();
    return codes;
  }
  // Selection follows the current index, which the edit and delete rules read.
  void Select(QTableView* grid, int row) { grid->setCurrentIndex(grid->model()->index(row, 0)); }

  // Runs `act` on the code-item dialog as soon as it runs modally; `act` must end it.
  void OnEditDialog(std::function<void(TEditParameterForm&)> act) {
    // Bound to the form, so a dialog that never opened leaves no timer behind.
    QTimer::singleShot(0, &Form(), [this, act] {
      // The timer fires inside the dialog's modal loop, where it is the active modal widget.
      auto* dialog = qobject_cast<TEditParameterForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "the code-item dialog did not open";
        return;
      }
      // Counts dialogs that really opened; tests compare it with the number of commands run.
      ++dialogsSeen_;
      act(*dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the code-item dialog stayed open";
        // Rejecting ends the modal loop, so a forgotten close fails the test instead of hanging
        // it.
        dialog->reject();
      }
    });
  }
  static void TypeInto(QLineEdit* edit, const QString& text) {
    // Selecting first makes the typed text replace the old one; keyClicks sends real key events,
    // so edit handlers run as for a user.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  TTypeBeoordeling* Type(int i) const { return Config()->TypeBeoordelingen()->GetTypeItems(i); }

  std::unique_ptr<TConfigGradebook> book_;
  std::unique_ptr<TConfiguratieForm> form_;
  int dialogsSeen_ = 0;
};

TEST_F(ConfiguratieTest, WithoutAGradebookOnlyProgramSettingsShowOKCancelsAndTheFileIsWritten) {
  Form().show();
  EXPECT_EQ(Form().windowTitle(), "Configuratie");
  // With no gradebook, only the program settings page is shown and becomes current.
  EXPECT_EQ(VisibleTabs(), QStringList{"Programma instellingen"});
  EXPECT_EQ(Form().PageControl()->currentWidget()->objectName(), "PEnvironment");

  auto* website = Form().findChild<QLineEdit*>("ESyncWebsite");
  auto* user = Form().findChild<QLineEdit*>("ESyncUsername");
  auto* password = Form().findChild<QLineEdit*>("ESyncPassword");
  auto* openPunten = Form().findChild<QCheckBox*>("CBOpenPuntenDefault");
  auto* checkUpdates = Form().findChild<QCheckBox*>("CBCheckUpdates");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(openPunten->text(), "Dadelijk toetsen tonen bij openen notilo");
  TypeInto(website, "https://school.example/");
  TypeInto(user, "docent");
  // Program settings are written into the global environment while typing, not on close.
  EXPECT_EQ(GEnvironment()->SyncWebSite(), "https://school.example/") << "takes effect at once";
  EXPECT_EQ(GEnvironment()->SyncUser(), "docent");
  openPunten->setChecked(!GEnvironment()->OpenPuntenDefault());
  const bool openPuntenWanted = openPunten->isChecked();
  checkUpdates->setChecked(!checkUpdates->isChecked());
  EXPECT_EQ(GEnvironment()->OpenPuntenDefault(), openPuntenWanted);

  // Without a gradebook the close button rejects the dialog.
  Form().BClose()->click();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().result(), QDialog::Rejected);
  // Read before the form is destroyed, since the form owns the checkbox.
  const bool checkUpdatesWanted = checkUpdates->isChecked();
  // The settings file is checked only after the form is destroyed.
  form_.reset();
  TIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadString("Synchronization", "WebSite", ""), "https://school.example/");
  // Each default is the opposite of the expected value, so a missing key fails.
  EXPECT_EQ(ini.ReadBool("Configuration", "OpenPuntenDefault", !openPuntenWanted), openPuntenWanted);
  EXPECT_EQ(ini.ReadBool("Synchronization", "CheckUpdates", !checkUpdatesWanted), checkUpdatesWanted);
  EXPECT_TRUE(Asked().empty());
}

TEST_F(ConfiguratieTest, WithAGradebookItsPagesComeFirstBoundToTheConfiguration) {
  OpenGradebook();
  Config()->SetKleurTekort(0x0000FF);
  Config()->SetRowHeight(30);
  Config()->SetLeerlingSort(lsNummer);
  Form().show();
  EXPECT_EQ(VisibleTabs(),
            (QStringList{"Visuele opmaak", "Soorten beoordelingen", "Afwezigheidscodes", "Programma instellingen"}));
  // With a gradebook its pages come first and the colour page opens.
  EXPECT_EQ(Form().PageControl()->currentWidget()->objectName(), "PKleuren");
  EXPECT_EQ(Form().findChild<TColorButton*>("CBPuntTekort")->ButtonColor(), 0x0000FF);
  EXPECT_EQ(Form().findChild<TColorButton*>("CBNietInGroep")->ButtonColor(), Config()->KleurNietInGroep());
  EXPECT_EQ(Form().findChild<TColorButton*>("CBPuntDoorgestuurd")->ButtonColor(), Config()->KleurDoorgestuurd());
  EXPECT_EQ(Form().CBSortering()->currentText(), "Klasnummer");
  EXPECT_EQ(Form().ERijhoogte()->value(), 30);
  // The row height also sets the default row size of the symbol grid.
  EXPECT_EQ(Form().GSymbolen()->verticalHeader()->defaultSectionSize(), 30);

  // Controls write into the configuration at once.
  Answer(mrOK, std::to_string(0x00FF00));
  Form().findChild<TColorButton*>("CBPuntVergrendeld")->click();
  EXPECT_EQ(Config()->KleurVergrendeld(), 0x00FF00);
  Form().CBSortering()->setCurrentIndex(0);
  // Sort index 0 is sorting by name.
  EXPECT_EQ(Config()->LeerlingSort(), lsNaam);

  for (QTableView* grid : {Form().GBeoordelingen(), Form().GAfwezigheden()}) {
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Omschrijving");
    // Both column widths go through ScaleX, so they follow the design resolution.
    EXPECT_EQ(grid->columnWidth(0), ScaleX(60));
    EXPECT_EQ(grid->columnWidth(1), ScaleX(150));
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  }
  EXPECT_EQ(Codes(Form().GBeoordelingen()), (QStringList{"T0", "T1", "T2"}));
  EXPECT_EQ(Codes(Form().GAfwezigheden()), (QStringList{"A0", "A1", "A2"}));
  EXPECT_EQ(Form().GBeoordelingen()->model()->index(1, 1).data().toString(), "Type 1");
}

TEST_F(ConfiguratieTest, RowHeightStaysBetween12And64) {
  OpenGradebook();
  // Values outside 12..64 are clamped to the nearest bound: 5 → 12, 100 → 64; the configuration
  // receives the clamped value.
  const std::pair<int, int> cases[] = {{5, 12}, {12, 12}, {40, 40}, {64, 64}, {100, 64}};
  for (const auto& [typed, kept] : cases) {
    Form().ERijhoogte()->setValue(typed);
    EXPECT_EQ(Form().ERijhoogte()->value(), kept) << typed;
    EXPECT_EQ(Config()->RowHeight(), kept) << typed;
  }
  Form().ERijhoogte()->selectAll();
  // Typed input is held to the same range as setValue.
  QTest::keyClicks(Form().ERijhoogte(), "99");
  Form().ERijhoogte()->interpretText();
  EXPECT_LE(Config()->RowHeight(), 64);
  EXPECT_GE(Config()->RowHeight(), 12);
}

TEST_F(ConfiguratieTest, CommandsHaveTheirHintsAndEditAndDeleteNeedASelection) {
  OpenGradebook();
  const std::pair<const char*, const char*> hints[] = {
      {"ABTInsert", "Toevoegen van een nieuw type beoordeling"},
      {"ABTEdit", "Type beoordeling bewerken"},
      {"ABTDelete", "Verwijderen van een type beoordeling"},
      {"AACInsert", "Nieuwe afwezigheidscode toevoegen"},
      {"AACEdit", "Afwezigheidscode veranderen"},
      {"AACDelete", "Afwezigheidscode verwijderen"},
      {"ASYInsert", "Nieuw symbool toevoegen"},
      {"ASYEdit", "Symbool bewerken"},
      {"ASYDelete", "Symbool verwijderen"},
  };
  for (const auto& [name, hint] : hints) {
    ASSERT_NE(Action(name), nullptr) << name;
    EXPECT_EQ(Action(name)->toolTip(), hint);
  }
  EXPECT_TRUE(Enabled("ABTInsert"));
  EXPECT_FALSE(Enabled("ABTEdit"));
  EXPECT_FALSE(Enabled("ABTDelete"));
  EXPECT_FALSE(Enabled("AACEdit"));
  Select(Form().GBeoordelingen(), 1);
  EXPECT_TRUE(Enabled("ABTEdit"));
  EXPECT_TRUE(Enabled("ABTDelete"));
  // Each edit and delete rule looks only at its own grid: a selection in the type grid leaves the
  // absence-code commands disabled.
  EXPECT_FALSE(Enabled("AACDelete"));
  Select(Form().GAfwezigheden(), 0);
  EXPECT_TRUE(Enabled("AACEdit"));
  EXPECT_TRUE(Enabled("AACDelete"));
}

TEST_F(ConfiguratieTest, InsertSavesAndSelectsOnOKAndRemovesTheItemOnCancel) {
  OpenGradebook();
  // Cancel: the new item leaves the list and the grid again.
  OnEditDialog([](TEditParameterForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Bewerken parameter");
    TypeInto(dialog.ECode(), "NIEUW");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Action("ABTInsert")->trigger();
  EXPECT_EQ(dialogsSeen_, 1);
  EXPECT_EQ(Config()->TypeBeoordelingen()->Count(), 3);
  EXPECT_EQ(Codes(Form().GBeoordelingen()), (QStringList{"T0", "T1", "T2"}));
  EXPECT_TRUE(book_->Saved().empty());

  // An empty item is refused with the errors, then completed and accepted.
  OnEditDialog([this](TEditParameterForm& dialog) {
    // The warning prompt for the empty item is answered; the dialog stays open for correction.
    Answer(mrOK);
    dialog.ButOK()->click();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Caption, "Verkeerde gegevens");
    EXPECT_EQ(Asked()[0].Type, mtWarning);
    EXPECT_EQ(Asked()[0].Text,
              "De ingebrachte gegevens zijn niet correct:\r\nCode mag niet leeg zijn\r\nOmschrijving mag niet leeg zijn");
    EXPECT_TRUE(dialog.isVisible());
    TypeInto(dialog.ECode(), "Z");
    TypeInto(dialog.EOmschrijving(), "Ziek");
    // Answers the colour prompt opened by the dialog's colour button.
    Answer(mrOK, std::to_string(0x123456));
    dialog.CBKleur()->click();
    dialog.ButOK()->click();
  });
  Action("AACInsert")->trigger();
  EXPECT_EQ(dialogsSeen_, 2);
  ASSERT_EQ(Config()->AfwezigCodes()->Count(), 4);
  TCodeKleur* added = Config()->AfwezigCodes()->GetItems(3);
  EXPECT_EQ(added->Code(), "Z");
  EXPECT_EQ(added->Omschrijving(), "Ziek");
  EXPECT_EQ(added->Kleur(), 0x123456);
  // Only an accepted insert saves, as a posCreate of the new item; the item is appended and
  // becomes the grid's selection.
  EXPECT_EQ(book_->Saved(), std::vector<std::string>{"SaveAfwezigCode: TAfwezigCode Z posCreate"});
  EXPECT_EQ(Codes(Form().GAfwezigheden()), (QStringList{"A0", "A1", "A2", "Z"}));
  EXPECT_EQ(Form().AfwezighedenMediator()->SelectedObject(), added);
}

TEST_F(ConfiguratieTest, EditRestoresCodeAndColourOnCancelAndSavesOnOK) {
  OpenGradebook();
  TTypeBeoordeling* item = Type(1);
  Select(Form().GBeoordelingen(), 1);
  OnEditDialog([&](TEditParameterForm& dialog) {
    EXPECT_EQ(dialog.ECode()->text(), "T1");
    EXPECT_EQ(dialog.CBKleur()->ButtonColor(), ItemKleur(1));
    TypeInto(dialog.ECode(), "ANDERS");
    Answer(mrOK, std::to_string(0x00FF00));
    dialog.CBKleur()->click();
    // The dialog writes into the item while editing, so Cancel has to put the old code and colour
    // back.
    EXPECT_EQ(item->Code(), "ANDERS") << "the item follows the controls";
    EXPECT_EQ(item->Kleur(), 0x00FF00);
    dialog.ButCancel()->click();
  });
  Action("ABTEdit")->trigger();
  EXPECT_EQ(item->Code(), "T1");
  EXPECT_EQ(item->Kleur(), ItemKleur(1));
  EXPECT_EQ(item->Omschrijving(), "Type 1");
  EXPECT_TRUE(book_->Saved().empty());
  EXPECT_EQ(Codes(Form().GBeoordelingen()), (QStringList{"T0", "T1", "T2"}));

  // A double click edits as well; OK saves.
  QTableView* grid = Form().GBeoordelingen();
  Form().show();
  Form().PageControl()->setCurrentWidget(Form().findChild<QWidget*>("PTypeBeoordeling"));
  QApplication::processEvents();
  const QRect cell = grid->visualRect(grid->model()->index(1, 1));
  // The single click selects row 1, so the double click that follows edits that row.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  OnEditDialog([](TEditParameterForm& dialog) {
    TypeInto(dialog.EOmschrijving(), "Herhaling");
    dialog.ButOK()->click();
  });
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(dialogsSeen_, 2);
  EXPECT_EQ(item->Omschrijving(), "Herhaling");
  // OK saves the item as posUpdate and the grid shows the new description.
  EXPECT_EQ(book_->Saved(), std::vector<std::string>{"SaveTypeBeoordeling: TTypeBeoordeling T1 posUpdate"});
  EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "Herhaling");
}

TEST_F(ConfiguratieTest, TheCodeCellStandsOnTheItemsColourUnlessItHasNone) {
  OpenGradebook();
  Form().resize(500, 400);
  Form().show();
  Form().PageControl()->setCurrentWidget(Form().findChild<QWidget*>("PTypeBeoordeling"));
  QTableView* grid = Form().GBeoordelingen();
  // A base colour of its own, so that "no colour" cannot pass for white.
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Base, QColor(250, 240, 200));
  grid->setPalette(palette);
  // Clearing current index and selection keeps the highlight from covering the sampled cells.
  grid->setCurrentIndex(QModelIndex());
  grid->clearSelection();
  QApplication::processEvents();
  const QImage image = grid->viewport()->grab().toImage();
  auto pixel = [&](int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    // Sampled 3 pixels in from the cell's right edge, at mid-height.
    return image.pixelColor(cell.right() - 3, cell.center().y());
  };
  const QColor base(250, 240, 200);
  EXPECT_EQ(pixel(0, 0), base) << "T0 has no colour";
  EXPECT_EQ(pixel(1, 0), fromTColor(ItemKleur(1))) << "T1 is red";
  EXPECT_EQ(pixel(2, 0), fromTColor(ItemKleur(2)));
  EXPECT_EQ(pixel(1, 1), base) << "only the code column is coloured";
}

TEST_F(ConfiguratieTest, DeleteSavesAndRemovesAnUnusedItemButAUsedTypeStays) {
  OpenGradebook();
  // Marks type T0 as used by assessments, so it must not be deleted.
  book_->UseType(Type(0));
  Select(Form().GBeoordelingen(), 0);
  Answer(mrOK);
  Action("ABTDelete")->trigger();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Type, mtError);
  // A used type is refused with an error naming its code; it stays in the list, unchanged and
  // unsaved.
  EXPECT_EQ(Asked()[0].Text, "Code \"T0\" wordt nog gebruikt in beoordelingen en kan niet verwijderd worden.");
  EXPECT_EQ(Config()->TypeBeoordelingen()->Count(), 3);
  EXPECT_EQ(Type(0)->ObjectState(), posClean);
  EXPECT_EQ(Codes(Form().GBeoordelingen()), (QStringList{"T0", "T1", "T2"}));
  EXPECT_TRUE(book_->Saved().empty());

  Select(Form().GBeoordelingen(), 2);
  Action("ABTDelete")->trigger();
  Select(Form().GAfwezigheden(), 1);
  Action("AACDelete")->trigger();
  // Unused items are deleted at once, without a confirmation question.
  EXPECT_EQ(Asked().size(), 1u) << "no question before deleting";
  // Each deletion is saved as posDelete right away and the row leaves its grid.
  EXPECT_EQ(book_->Saved(), (std::vector<std::string>{"SaveTypeBeoordeling: TTypeBeoordeling T2 posDelete",
                                                      "SaveAfwezigCode: TAfwezigCode A1 posDelete"}));
  EXPECT_EQ(Codes(Form().GBeoordelingen()), (QStringList{"T0", "T1"}));
  EXPECT_EQ(Codes(Form().GAfwezigheden()), (QStringList{"A0", "A2"}));
  EXPECT_EQ(Config()->TypeBeoordelingen()->Count(), 2);
  EXPECT_EQ(Config()->AfwezigCodes()->Count(), 2);
}

TEST_F(ConfiguratieTest, OKSavesAValidConfigurationAndNamesTheErrorsOfAnInvalidOne) {
  OpenGradebook();
  Form().show();
  Form().ERijhoogte()->setValue(25);
  // Space activates BClose as OK: a valid configuration is accepted and saved, with the
  // configuration as the first save.
  QTest::keyClick(Form().BClose(), Qt::Key_Space);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().result(), QDialog::Accepted);
  ASSERT_FALSE(book_->Saved().empty());
  EXPECT_EQ(book_->Saved()[0], "SaveConfiguratie: TConfiguratie posUpdate");
  form_.reset();

  book_->ClearSaved();
  TInvalidConfiguratie invalid;
  {
    TConfiguratieForm form;
    form.SetConfiguratie(&invalid);
    form.show();
    Answer(mrOK);
    form.BClose()->click();
    // An invalid configuration keeps the dialog open and lists every error message under the
    // heading; nothing is saved.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"Kan de configuratie niet bewaren:\r\nRij hoogte klopt niet\r\nSortering klopt niet"});
    EXPECT_TRUE(book_->Saved().empty());
    // Unchanged, Escape closes without asking.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  }
  // The program settings file is written whether the dialog was accepted or not.
  EXPECT_TRUE(TIniFile(IniPath()).ReadSections().size() > 0) << "the program settings are written however it ends";
}

TEST_F(ConfiguratieTest, EscapeOrTheCloseBoxAfterChangesAsksAndDiscardingPutsEverySettingBack) {
  struct Case {
    const char* how;
    std::function<void(TConfiguratieForm&)> leave;
    TModalResult answer;
  };
  // Escape and the close box behave alike; each is tried once keeping the edits and once
  // discarding them.
  const std::vector<Case> cases = {
      {"Escape, keep editing", [](TConfiguratieForm& form) { QTest::keyClick(&form, Qt::Key_Escape); }, mrNo},
      {"Escape, discard", [](TConfiguratieForm& form) { QTest::keyClick(&form, Qt::Key_Escape); }, mrYes},
      {"close box, keep editing", [](TConfiguratieForm& form) { form.close(); }, mrNo},
      {"close box, discard", [](TConfiguratieForm& form) { form.close(); }, mrYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A fresh gradebook and form per case, so no change carries over.
    form_.reset();
    book_.reset();
    OpenGradebook();
    const int kleur = Config()->KleurTekort();
    Form().show();
    Form().ERijhoogte()->setValue(30);
    Form().CBSortering()->setCurrentIndex(1);
    Form().findChild<QCheckBox*>("CBShowCalcToetsAantal")->setChecked(true);
    // A change made straight on the configuration counts as well and is reverted on discard.
    Config()->SetKleurTekort(0x0000FE);
    ASSERT_TRUE(Form().HasChanges());
    Answer(c.answer);
    c.leave(Form());
    const TPromptRequest& question = Asked().back();
    EXPECT_EQ(question.Caption, "Wijzigingen ongedaan maken");
    EXPECT_EQ(question.Text, "De instellingen werden gewijzigd.\r\nWilt u deze wijzigingen ongedaan maken?");
    // "No", keep editing, is the default answer.
    EXPECT_EQ(question.DefaultButton, mrNo);
    if (c.answer == mrNo) {
      EXPECT_TRUE(Form().isVisible());
      EXPECT_EQ(Config()->RowHeight(), 30);
      EXPECT_TRUE(GEnvironment()->ShowCalcToetsAantal());
      // ShowCalcToetsAantal is global environment state that would otherwise carry into the next
      // case.
      GEnvironment()->SetShowCalcToetsAantal(false);
      continue;
    }
    EXPECT_FALSE(Form().isVisible());
    // Discarding restores every setting to its value when the form opened (row height 20, sort by
    // name, the old colour, the environment flag), leaves no unsaved changes and saves nothing.
    EXPECT_EQ(Config()->RowHeight(), 20);
    EXPECT_EQ(Config()->LeerlingSort(), lsNaam);
    EXPECT_EQ(Config()->KleurTekort(), kleur);
    EXPECT_FALSE(GEnvironment()->ShowCalcToetsAantal());
    EXPECT_FALSE(HasUnsavedChanges(*GNotilo()));
    EXPECT_TRUE(book_->Saved().empty());
  }
  // Unchanged, Escape asks nothing.
  form_.reset();
  // Prompts collected by the earlier cases are counted, so only new ones would show.
  const size_t asked = Asked().size();
  Form().show();
  QTest::keyClick(&Form(), Qt::Key_Escape);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Asked().size(), asked);
}

TEST_F(ConfiguratieTest, ShowRoutineRunsTheDialogModallyAndAnswersOK) {
  OpenGradebook();
  bool ran = false;
  // The timer runs inside ShowConfiguratie's modal loop, where the form is the active modal
  // widget.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TConfiguratieForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    ran = true;
    EXPECT_EQ(form->Configuratie(), Config());
    form->findChild<QCheckBox*>("CBShowCalcToetsAantal")->setChecked(true);
    form->BClose()->click();
  });
  // Closing with OK makes ShowConfiguratie return true and writes the changed setting to the file.
  EXPECT_TRUE(ShowConfiguratie(Config()));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(TIniFile(IniPath()).ReadBool("Configuration", "ShowCalcToetsAantal", false));
}

TEST_F(ConfiguratieTest, FirstOpensShowingEveryTabAndControl) {
  OpenGradebook();
  testing::ShowAtFirstSize(Form());
  ASSERT_GE(VisibleTabs().size(), 4);
  // Each visible page is brought forward in turn and checked for controls that do not fit at the
  // first size.
  for (int page = 0; page < Form().PageControl()->count(); ++page) {
    if (!Form().PageControl()->isTabVisible(page)) continue;
    Form().PageControl()->setCurrentIndex(page);
    QApplication::processEvents();
    EXPECT_EQ(testing::ClippedControls(Form()), std::vector<std::string>{}) << Form().PageControl()->tabText(page).toStdString();
  }
}

}  // namespace
}  // namespace notilo
