#pragma once
// The properties of one entered test column: date, code and description,
// evaluation type, kind of marking, maximum, competences and publication
// date. A maximum of a column with points changes only through the
// new-maximum dialog, which also says what becomes of the points.
#include <QDialog>

#include <memory>
#include <vector>

#include "base/fixedpoint.h"
#include "ui/binding/editcopies.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace notilo {

class TBasePunt;
class TBaseToets;
class TDateEdit;
class TIngaveToets;
class TtiModelMediator;
class TtiObjectList;

class TIngaveToetsForm : public QDialog {
  Q_OBJECT
public:
  explicit TIngaveToetsForm(QWidget* parent = nullptr);
  ~TIngaveToetsForm() override;

  TIngaveToets* Toets() const { return toets_; }
  // Takes a memento of the test and shows it.
  void SetToets(TIngaveToets* toets);
  // True once OK saved the test.
  bool Changed() const { return changed_; }
  bool MaximumChanged() const { return maxChanged_; }
  int Choice() const { return choice_; }
  TtiModelMediator* Mediator() const { return mediator_; }

  // The column's points: those of the group that belong to the test.
  std::vector<TBasePunt*> ColumnPunten() const;
  // The highest value among the points that have one; 0 when none is above 0.
  double HoogstePunt() const;

  // Asks for a new maximum and what to do with the points.
  void BMaxWijzigenClick();
  // Validates; applies the maximum choice to the points; saves the test.
  void OKClick();
  // Annuleren, Escape and the close box: the test gets its former values.
  void reject() override;

  TDateEdit* DEDatum() const { return deDatum_; }
  QLineEdit* ECode() const { return eCode_; }
  QLineEdit* EOmschrijving() const { return eOmschrijving_; }
  QComboBox* CBToets() const { return cbToets_; }
  QComboBox* CBSoortQuotering() const { return cbSoortQuotering_; }
  QDoubleSpinBox* SEMaximum() const { return seMaximum_; }
  QPushButton* BMaxWijzigen() const { return bMaxWijzigen_; }
  QDoubleSpinBox* SEGewenst() const { return seGewenst_; }
  QPlainTextEdit* MCompetenties() const { return mCompetenties_; }
  TDateEdit* DEPublicatieDatum() const { return dePublicatieDatum_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  void updateMaxWijzigen();
  // Carries out the choice of the new-maximum dialog on the column's points
  // in memory; `before` keeps what the changed points were. True when it
  // changed a point.
  bool applyMaximumChoice(TEditCopies& before);
  // Saves the totals that show the column's points and then every point of
  // the column awaiting its save; tells what was not stored. `changedPoints`
  // is the maximum choice that changed points (1 rescaled, 2 cleared; 0 none):
  // their column's new maximum is stored already, and what is not is told
  // and noted for the close question.
  void savePunten(int changedPoints);

  TIngaveToets* toets_ = nullptr;
  TEditCopies copies_;
  std::unique_ptr<TtiObjectList> typeBeoordelingen_;
  TtiModelMediator* mediator_;
  bool changed_ = false;
  bool maxChanged_ = false;
  TFixed startMaximum_;
  TFixed newMaximum_;
  int choice_ = 0;

  TDateEdit* deDatum_;
  QLineEdit* eCode_;
  QLineEdit* eOmschrijving_;
  QComboBox* cbToets_;
  QComboBox* cbSoortQuotering_;
  QDoubleSpinBox* seMaximum_;
  QPushButton* bMaxWijzigen_;
  QLabel* lGewenst_;
  QDoubleSpinBox* seGewenst_;
  QPlainTextEdit* mCompetenties_;
  TDateEdit* dePublicatieDatum_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

// The open gradebook's evaluation types sorted by description, in a list
// that does not own them (the choices of a test's type combo box).
std::unique_ptr<TtiObjectList> SortedTypeBeoordelingen();
// Binds a test's evaluation type to the combo box, which offers `types` by description.
void AddTypeBeoordelingProperty(TtiModelMediator& mediator, QComboBox* combo, TtiObjectList* types);

inline constexpr char sKolomNietBewaard[] = "De kolom %s kon niet bewaard worden.";
inline constexpr char sKolomNietHersteld[] = "De vroegere gegevens van kolom %s konden niet opnieuw bewaard worden.";
// New maximum, "herberekende" or "gewiste", old maximum.
inline constexpr char sMaximumAlBewaard[] =
    "Het nieuwe maximum %s is al bewaard, de %s punten nog niet: tot ze bewaard zijn, blijven die punten bewaard "
    "zoals bij het oude maximum %s. Bewaar ze opnieuw (bij het sluiten met \"Opnieuw bewaren\").";
// Told beside the unsaved changes: new maximum, code, group, "herberekende" or "gewiste".
inline constexpr char sMaximumAlBewaardNotitie[] =
    "Het nieuwe maximum %s van %s (%s) is al bewaard, de %s punten nog niet: "
    "zonder ze te bewaren blijven die punten bewaard zoals bij het oude maximum.";

// Keeps the column's stored copy; one its group does not list yet counts as
// made for the dialog.
void AddColumnCopy(TEditCopies& copies, TBaseToets& toets);

// Edits an entered test, new or existing; true exactly when OK saved it.
// Annuleren puts the column back by the store's outcome: a new column is then
// awaiting its create (never stored) or its delete (its create may have been
// applied), and its caller keeps or frees it.
bool EditIngaveToets(TIngaveToets* toets);

}  // namespace notilo
