#pragma once
// The point upload dialog: the points of a calculated column that delivers
// report points go to the administration's report, one record per member of
// the column's group, after the teacher has chosen the report subject part
// of every class and checked the values and comments.
#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeView;

namespace notilo {

class TBaseObjectList;
class TBerekenToets;
class TDisplayKlasVakonderdelen;
class TDisplaySelectKlasVakken;
class TMediatorUploadPunten;
class TPuntDataList;
class TSelectKlasVakOnderdelenMediator;
class TVakOnderdeelData;
class TWebSiteComm;

class TUploadPuntenForm : public QDialog {
  Q_OBJECT
public:
  explicit TUploadPuntenForm(QWidget* parent = nullptr);
  ~TUploadPuntenForm() override;

  TBerekenToets* Toets() const { return toets_; }
  // Reads the column's subject-part sources when it has none.
  void SetToets(TBerekenToets* toets);

  // Logs on with the saved website settings and prepares the classes, the
  // records and the grid, or says why nothing can be sent and closes; once,
  // when the dialog is first shown.
  void FormShow();
  // True when the page shown may be left; says which classes lack a part otherwise.
  bool PCUploadPuntenChanging();
  void PCUploadPuntenChange();
  // A double-click, a click or Enter on a part: it becomes its class's chosen one.
  void TVKlasVakkenDblClick();
  // Space on a part: chosen, or no longer chosen when it was.
  void ToggleVakOnderdeel();
  // Edits the comment of the grid's current row.
  void SGPuntenButtonClick();
  // Checks, confirms and sends; marks and saves the column after a
  // successful upload and closes with OK.
  void BUploadClick();
  // Sends the records until it succeeds or the teacher gives up; true on success.
  bool Send();

  // The entered columns the column is based on (0 unless counted).
  int ToetsAantal() const { return toetsAantal_; }
  TDisplaySelectKlasVakken* Klassen() const { return klassen_.get(); }
  TPuntDataList* Punten() const { return punten_.get(); }
  TBaseObjectList* Rows() const { return rows_.get(); }
  TSelectKlasVakOnderdelenMediator* KlasVakkenMediator() const { return klasVakkenMediator_.get(); }
  TMediatorUploadPunten* PuntenMediator() const { return puntenMediator_.get(); }
  TWebSiteComm* Comm() const { return comm_.get(); }

  QTabWidget* PCUploadPunten() const { return PCUploadPunten_; }
  QWidget* TSSelectVakonderdelen() const { return TSSelectVakonderdelen_; }
  QWidget* TSPunten() const { return TSPunten_; }
  QLabel* LSelectVakonderdelen() const { return LSelectVakonderdelen_; }
  QTreeView* TVKlasVakken() const { return TVKlasVakken_; }
  QLabel* LPunten() const { return LPunten_; }
  QTableView* SGPunten() const { return SGPunten_; }
  QCheckBox* CBCalcToetsaantal() const { return CBCalcToetsaantal_; }
  QPushButton* BUpload() const { return BUpload_; }
  QPushButton* BClose() const { return BClose_; }

protected:
  void showEvent(QShowEvent* event) override;
  // Enter and Space in the tree choose a part there and never press the
  // dialog's default button.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Prepare();
  void BuildKlassen();
  void Preselect();
  // The part matching the column's subject by name, else by code; null when none does.
  TVakOnderdeelData* MatchingVakOnderdeel(const TDisplayKlasVakonderdelen& klas) const;
  void BuildPunten();
  void BuildRows();
  void PageChanged(int index);
  // The column whose points a failure leaves unsent, as the failure box names it.
  std::string NotSent() const;
  std::string UnchosenMessage() const;

  TBerekenToets* toets_ = nullptr;
  bool shownOnce_ = false;
  bool shown_ = false;
  bool prepared_ = false;
  bool loading_ = false;
  bool sending_ = false;
  int shownPage_ = 0;
  int toetsAantal_ = 0;
  std::unique_ptr<TWebSiteComm> comm_;
  // The rows refer to the records: they go first.
  std::unique_ptr<TPuntDataList> punten_;
  std::unique_ptr<TBaseObjectList> rows_;
  std::unique_ptr<TDisplaySelectKlasVakken> klassen_;
  std::unique_ptr<TSelectKlasVakOnderdelenMediator> klasVakkenMediator_;
  std::unique_ptr<TMediatorUploadPunten> puntenMediator_;

  QTabWidget* PCUploadPunten_ = nullptr;
  QWidget* TSSelectVakonderdelen_ = nullptr;
  QWidget* TSPunten_ = nullptr;
  QLabel* LSelectVakonderdelen_ = nullptr;
  QTreeView* TVKlasVakken_ = nullptr;
  QLabel* LPunten_ = nullptr;
  QTableView* SGPunten_ = nullptr;
  QCheckBox* CBCalcToetsaantal_ = nullptr;
  QPushButton* BUpload_ = nullptr;
  QPushButton* BClose_ = nullptr;
};

// Told when the column has no period sources, with what makes its link again.
inline constexpr char sGeenPeriodes[] =
    "Geen periodes bij deze toets gevonden. Herstel de koppeling van de kolom met haar rapportperiode met "
    "\"Kolommen voor rapportpunten\" (de knop \"Kolommen aanmaken voor punten in het rapport\" in het "
    "puntenvenster) en stuur de punten daarna opnieuw door.";

// Shows the dialog modally for the column; true when it closed after a
// successful upload.
bool UploadPunten(TBerekenToets* toets);

}  // namespace notilo
