// The shared dialog parts, and what the dialogs built from them must keep:
// their button rows, the accelerators of their labels and their Tab order.
#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "opf/tiobject.h"
#include "tests/ui/coldlg_fixture.h"
#include "ui/common/dialogparts.h"
#include "ui/main/frmconfiguratie.h"
#include "ui/main/frmeditparameter.h"
#include "ui/main/frmresolveconflicts.h"
#include "ui/main/frmselectnotilo.h"
#include "ui/main/frmweblogin.h"
#include "ui/print/dlgexportspreadsheet.h"
#include "ui/print/dlgprepareprint.h"
#include "ui/punten/dlgfiltertypebeoordelingen.h"
#include "ui/punten/dlgnieuwmaximum.h"
#include "ui/punten/dlgselectbeoordeling.h"
#include "ui/punten/dlgselecttests.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmvak.h"

namespace notilo {
namespace {

using DialogPartsTest = testing::ColDlgTest;
using TNames = std::vector<std::string>;

// Unnamed widgets show as "<ClassName>", as with a QLineEdit that Qt makes inside a composite
// control.
std::string NameOf(const QWidget* widget) {
  const QString name = widget->objectName();
  return name.isEmpty() ? std::string("<") + widget->metaObject()->className() + ">" : name.toStdString();
}

// The widgets Tab reaches, in order; Qt's own inner editors left out.
TNames TabChain(QWidget& window) {
  // Starts after the window and stops when the focus chain wraps back to it. Only widgets that
  // take Tab focus are kept, in focus-chain order rather than layout order.
  TNames chain;
  for (QWidget* w = window.nextInFocusChain(); w != nullptr && w != &window; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && !w->objectName().startsWith("qt_")) chain.push_back(NameOf(w));
  return chain;
}

// Every label with a buddy as "caption>buddy", sorted.
TNames Buddies(QWidget& window) {
  // Sorted, so the order in which labels are created or laid out does not matter. The caption
  // keeps its '&' accelerator mark.
  TNames buddies;
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy() != nullptr) buddies.push_back(label->text().toStdString() + ">" + NameOf(label->buddy()));
  std::sort(buddies.begin(), buddies.end());
  return buddies;
}

// Depth-first search: a layout that holds the widget directly is returned before its nested
// layouts are searched. A window without a layout gives nullptr.
QLayout* LayoutHolding(QLayout* layout, QWidget* widget) {
  if (layout == nullptr) return nullptr;
  if (layout->indexOf(widget) >= 0) return layout;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* found = LayoutHolding(layout->itemAt(i)->layout(), widget)) return found;
  return nullptr;
}

// The row that holds the button: "~" and its stretch factor for a stretch,
// a push button with its caption and [icon, default, auto] as they are set.
std::string ButtonRow(QWidget& window, const char* buttonName) {
  // Sentinel texts such as "no button" and "not in a row" make a missing button or row show up in
  // the compared string instead of crashing.
  auto* button = window.findChild<QPushButton*>(buttonName);
  if (button == nullptr) return "no button";
  auto* row = qobject_cast<QBoxLayout*>(LayoutHolding(window.layout(), button));
  if (row == nullptr) return "not in a row";
  std::string text;
  for (int i = 0; i < row->count(); ++i) {
    if (!text.empty()) text += " ";
    QLayoutItem* item = row->itemAt(i);
    if (item->spacerItem() != nullptr) {
      // A stretch shows as "~" with its factor. Example: a row of stretch 1, OK and Annuleren
      // reads "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)".
      text.append("~").append(std::to_string(row->stretch(i)));
      continue;
    }
    QWidget* widget = item->widget();
    if (widget == nullptr) {
      // Items that are neither spacer nor widget, such as nested layouts, show as "?".
      text += "?";
      continue;
    }
    text += NameOf(widget);
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      text.append("(").append(push->text().toStdString());
      if (!push->icon().isNull()) text += ",icon";
      if (push->isDefault()) text += ",default";
      if (push->autoDefault()) text += ",auto";
      text += ")";
    }
  }
  return text;
}

// A null OKName means no button row is checked, so Row must be empty. A null CancelName skips the
// check that Cancel rejects. Tab and Labels are the expected TabChain and Buddies.
struct TDialogCase {
  const char* Name;
  std::function<std::unique_ptr<QDialog>()> Make;
  const char* OKName;
  const char* CancelName;
  const char* Row;
  TNames Tab;
  TNames Labels;
};

template <class T>
std::function<std::unique_ptr<QDialog>()> Make() {
  // Each call of the returned function builds a fresh, default-constructed dialog, so no case
  // shares widgets with another.
  return [] { return std::make_unique<T>(); };
}

const std::vector<TDialogCase>& DialogCases() {
  // Static, so the table is built once, on first use.
  static const std::vector<TDialogCase> cases = {
      {"Vak",
       Make<TVakForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"ECode", "ENaam", "EPubliekeNaam", "BOK", "BCancel"},
       {"&Code>ECode", "O&mschrijving>ENaam", "Omschrijving website>EPubliekeNaam"}},
      {"IngaveToets",
       Make<TIngaveToetsForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"<QLineEdit>", "ECode", "EOmschrijving", "CBToets", "CBSoortQuotering", "SEMaximum", "BMaxWijzigen",
        "MCompetenties", "SEGewenst", "<QLineEdit>", "BOK", "BCancel"},
       {"Competenties>MCompetenties", "Datum Publicatie>DEPublicatieDatum", "Datum>DEDatum",
        "Gewenste quotering>SEGewenst", "Korte omschrijving>ECode", "Lange omschrijving>EOmschrijving",
        "Max. quotering>SEMaximum", "Soort quotering>CBSoortQuotering", "Type beoordeling>CBToets"}},
      {"BerekendeToets",
       Make<TBerekendeToetsForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"<QLineEdit>", "ECode", "EOmschrijving", "CBToets", "GFormule", "SEMaximum", "SBAddColumn", "SBDeleteColumn",
        "<QLineEdit>", "BOK", "BCancel"},
       {"&Datum>EDatum", "&Formule>GFormule", "&Korte omschrijving>ECode", "&Lange omschrijving>EOmschrijving",
        "&Type>CBToets", "Datum publicatie>DEPublicatieDatum", "Ma&ximum>SEMaximum"}},
      {"NieuwMaximum",
       Make<TNieuwMaximumForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"ENieuwMax", "<QRadioButton>", "BOK", "BCancel", "<QRadioButton>", "<QRadioButton>"},
       {"Nieuw maximum>ENieuwMax"}},
      {"SelectTests",
       Make<TSelectTestsForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"CLBToetsen", "CBSelect", "BOK", "BCancel"},
       {}},
      {"FilterTypeBeoordeling",
       Make<TFilterTypeBeoordelingForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"CLBBeoordelingen", "CBSelect", "BOK", "BCancel"},
       {"A&lleen de volgende types beoordelingen tonen:>CLBBeoordelingen"}},
      {"SelectBeoordelingen",
       Make<TSelectBeoordelingenform>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"LVBeoordelingen", "BOK", "BCancel"},
       {}},
      {"ResolveToetsConflict",
       Make<TResolveToetsConflictForm>(),
       "BOK",
       "BCancel",
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)",
       {"<QToolButton>", "<QToolButton>", "CBNietSynchroniseren", "ENewCode", "BOK", "BCancel"},
       {"Code>LConflictCode", "Nieuwe code>ENewCode", "Server omschrijving>LRemoteDescription",
        "lokale omschrijving>LLocalDescription"}},
      {"EditParameter",
       Make<TEditParameterForm>(),
       "ButOK",
       "ButCancel",
       // The stretch only grows the row's left side, whatever its factor.
       "~1 ButCancel(&Annuleren,icon) ButOK(&OK,icon,default,auto)",
       {"ECode", "EOmschrijving", "CBKleur", "ButCancel", "ButOK"},
       {"Code>ECode", "Kleur>CBKleur", "Omschrijving>EOmschrijving"}},
      {"SelectNotilo",
       Make<TSelectNotiloForm>(),
       "BOK",
       "BCancel",
       "CBToonAlleNotilojes ~1 BOK(&OK,default,auto) BCancel(&Annuleren)",
       {"RBExisting", "LBNotiloen", "BDelete", "RbNew", "ENaam", "CBToonAlleNotilojes", "BOK", "BCancel"},
       {}},
      {"WebsiteLogin",
       Make<TWebsiteLoginForm>(),
       "BOK",
       "BCancel",
       "~1 BCancel(&Annuleren,auto) BOK(&OK,default,auto)",
       {"EWebsite", "EUser", "CBLoginType", "EPassword", "CBSavePassword", "CBoffline", "BCancel", "BOK"},
       {"&Gebruiker>EUser", "&Wachtwoord>EPassword", "W&ebsite>EWebsite"}},
      {"Configuratie",
       Make<TConfiguratieForm>(),
       "BClose",
       nullptr,
       "~0 BClose(&OK,icon,default,auto)",
       {"PageControl", "ScrollLeftButton", "ScrollRightButton", "CBNietInGroep", "CBPuntTekort", "CBPuntTrim1",
        "CBPuntRapport", "CBPuntVergrendeld", "CBPuntTochIngegeven", "CBPuntDoorgestuurd", "CBSortering",
        "ERijhoogte", "GBeoordelingen", "GAfwezigheden", "GSymbolen", "ESyncWebsite", "ESyncUsername",
        "ESyncPassword", "CBSaveSyncPassword", "CBCheckUpdates", "CBShowNotSentOnChange", "CBShowCalcToetsAantal",
        "CBOpenPuntenDefault", "BClose"},
       {"&Gebruikersnaam>ESyncUsername", "&Website>ESyncWebsite", "Berekend punt is aangepast>CBPuntTochIngegeven",
        "Berekend punt>CBPuntTrim1", "Leerling niet in groep op datum>CBNietInGroep",
        "Punt is een tekort>CBPuntTekort", "Punt is vergrendeld>CBPuntVergrendeld",
        "Punt voor op rapport doorgestuurd naar Brelko>CBPuntDoorgestuurd", "Punt voor op rapport>CBPuntRapport",
        "Rij hoogte>ERijhoogte", "Sortering leerlingen>CBSortering", "W&achtwoord>ESyncPassword"}},
      {"SpreadSheertExport",
       Make<TSpreadSheertExportForm>(),
       nullptr,
       nullptr,
       "",
       {"FEExport", "FEExportButton", "Code", "Datum", "Maximum", "Omschrijving", "Groep", "Vak", "Voornaam", "Naam",
        "Stamboeknummer", "Klas", "KlasNummer", "CBFormat", "<QPushButton>", "<QPushButton>"},
       {"&Bestand>FEExport", "&Formaat>CBFormat"}},
      {"PreparePrint",
       Make<TPreparePrintForm>(),
       nullptr,
       nullptr,
       "",
       {"edtNoDecimals", "btnFontSelect", "RBSingle", "CBHideGroupNameColumn", "RBMulti", "CBSelectAllNothing",
        "CLBToetsen", "<QRadioButton>", "<QRadioButton>", "edtFontSelect", "<QPushButton>", "<QPushButton>"},
       {"Aantal decimalen>edtNoDecimals", "Font>btnFontSelect"}},
  };
  return cases;
}

TEST_F(DialogPartsTest, DialogsKeepTheirButtonRowsAcceleratorsAndTabOrder) {
  for (const TDialogCase& c : DialogCases()) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<QDialog> dialog = c.Make();
    // With no OK name, the expected row is compared with an empty string.
    EXPECT_EQ(c.OKName != nullptr ? ButtonRow(*dialog, c.OKName) : std::string(), c.Row);
    EXPECT_EQ(TabChain(*dialog), c.Tab);
    EXPECT_EQ(Buddies(*dialog), c.Labels);
    if (c.CancelName == nullptr) continue;
    // Clicking Cancel must emit rejected exactly once.
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->findChild<QPushButton*>(c.CancelName)->click();
    EXPECT_EQ(rejected.count(), 1);
  }
}

TEST_F(DialogPartsTest, FormLabelLendsItsAcceleratorToTheControl) {
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  // FormLabel gives the caption to a label owned by the given parent and buddies it to the
  // control, so the label's accelerator moves focus to the control.
  QLabel* label = FormLabel("&Naam", edit, &dialog);
  EXPECT_EQ(label->parent(), &dialog);
  EXPECT_EQ(label->text(), "&Naam");
  EXPECT_EQ(label->buddy(), edit);
}

// A dialog with one edit above the row the options make.
struct TButtonDialog {
  // The edit goes in first, so Tab reaches "Edit" before the buttons. The default OK handler does
  // nothing.
  explicit TButtonDialog(const TDialogButtonOptions& options, std::function<void()> okClick = [] {}) {
    edit = new QLineEdit(&dialog);
    edit->setObjectName("Edit");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    buttons = AddDialogButtons(&dialog, layout, std::move(okClick), options);
  }
  QDialog dialog;
  QLineEdit* edit;
  TDialogButtons buttons{};
};

// Each case changes one option from the defaults. In the plain case the OK button is found under
// "BOK", so that is the default OKName.
TEST_F(DialogPartsTest, DialogButtonsFollowTheirOptions) {
  struct TCase {
    const char* Name;
    TDialogButtonOptions Options;
    const char* Row;
    TNames Tab;
  };
  const TCase cases[] = {
      {"plain", {}, "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon)", {"Edit", "BOK", "BCancel"}},
      {"names",
       {.OKName = "ButOK", .CancelName = "ButCancel"},
       "~1 ButOK(&OK,icon,default,auto) ButCancel(&Annuleren,icon)",
       {"Edit", "ButOK", "ButCancel"}},
      {"no icons", {.Icons = false}, "~1 BOK(&OK,default,auto) BCancel(&Annuleren)", {"Edit", "BOK", "BCancel"}},
      {"cancel first",
       {.CancelFirst = true},
       "~1 BCancel(&Annuleren,icon) BOK(&OK,icon,default,auto)",
       {"Edit", "BCancel", "BOK"}},
      {"cancel auto-default",
       {.CancelAutoDefault = true},
       "~1 BOK(&OK,icon,default,auto) BCancel(&Annuleren,icon,auto)",
       {"Edit", "BOK", "BCancel"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TButtonDialog d(c.Options);
    // The row is looked up by the OK name from the options, so renamed buttons are found too.
    EXPECT_EQ(ButtonRow(d.dialog, c.Options.OKName), c.Row);
    EXPECT_EQ(TabChain(d.dialog), c.Tab);
    // The row AddDialogButtons reports must be the layout that directly holds OK.
    EXPECT_EQ(LayoutHolding(d.dialog.layout(), d.buttons.OK), d.buttons.Row);
  }
}

// OK runs the handler without closing the dialog. Annuleren finishes it as Rejected and does not
// run the handler.
TEST_F(DialogPartsTest, OKRunsItsHandlerAndAnnulerenRejects) {
  int clicks = 0;
  TButtonDialog d({}, [&] { ++clicks; });
  QSignalSpy finished(&d.dialog, &QDialog::finished);
  d.buttons.OK->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(finished.count(), 0);
  d.buttons.Cancel->click();
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

TEST_F(DialogPartsTest, AnErrorOfTheOKHandlerIsShownAndTheDialogStays) {
  // The answer is queued for the message showing the thrown text. The dialog does not finish, so
  // the user can correct input and try again.
  TButtonDialog d({}, [] { throw std::runtime_error("Kapot"); });
  QSignalSpy finished(&d.dialog, &QDialog::finished);
  Answer(mrOK);
  d.buttons.OK->click();
  EXPECT_EQ(MessageTexts(), TNames{"Kapot"});
  EXPECT_EQ(finished.count(), 0);
}

TEST_F(DialogPartsTest, SpeedButtonShowsAndRunsItsAction) {
  QDialog dialog;
  auto* action = new QAction("Volgende", &dialog);
  int runs = 0;
  QObject::connect(action, &QAction::triggered, [&] { ++runs; });
  // The button is owned by the given parent, takes the action as its default action and is
  // auto-raised, so a click triggers the action once.
  QToolButton* button = SpeedButton(action, &dialog);
  EXPECT_EQ(button->parent(), &dialog);
  EXPECT_EQ(button->defaultAction(), action);
  EXPECT_TRUE(button->autoRaise());
  button->click();
  EXPECT_EQ(runs, 1);
}

// An object whose checks fail with the given messages.
class TCheckedObject : public TtiObject {
public:
  explicit TCheckedObject(std::vector<std::string> faults) : TtiObject(nullptr), faults_(std::move(faults)) {}
  // Clears earlier errors first, then adds each fault, so an object is valid exactly when it was
  // given no faults.
  bool IsValid(TtiObjectErrors& errors) const override {
    errors.Clear();
    for (const std::string& fault : faults_) errors.AddError(fault);
    return errors.Count() == 0;
  }

private:
  std::vector<std::string> faults_;
};

TEST_F(DialogPartsTest, CheckValidShowsTheErrorsOfAnInvalidObjectOnePerLine) {
  // No errors: true and no message, with or without a prefix.
  EXPECT_TRUE(CheckValid(TCheckedObject({})));
  EXPECT_TRUE(CheckValid(TCheckedObject({}), "Kan niet bewaren:\r\n"));
  EXPECT_TRUE(MessageTexts().empty());

  // One queued answer per failing call. Without a prefix the message is just the error. With "Kan
  // niet bewaren:\r\n" the prefix is followed by the errors joined by "\n".
  Answer(mrOK);
  EXPECT_FALSE(CheckValid(TCheckedObject({"Code mag niet leeg zijn"})));
  Answer(mrOK);
  EXPECT_FALSE(CheckValid(TCheckedObject({"Code mag niet leeg zijn", "Naam mag niet leeg zijn"}),
                          "Kan niet bewaren:\r\n"));
  EXPECT_EQ(MessageTexts(), (TNames{"Code mag niet leeg zijn",
                                    "Kan niet bewaren:\r\nCode mag niet leeg zijn\nNaam mag niet leeg zijn"}));
}

TEST_F(DialogPartsTest, SetTabOrderChainsTheWidgetsInTheOrderGiven) {
  QDialog dialog;
  auto edit = [&](const char* name) {
    auto* widget = new QLineEdit(&dialog);
    widget->setObjectName(name);
    return widget;
  };
  QLineEdit* a = edit("A");
  QLineEdit* b = edit("B");
  QLineEdit* c = edit("C");
  QLineEdit* d = edit("D");
  // Widgets are created in the order A, B, C, D; the chain given here must put C before B.
  SetTabOrder({a, c, b, d});
  EXPECT_EQ(TabChain(dialog), (TNames{"A", "C", "B", "D"}));
}

}  // namespace
}  // namespace notilo
