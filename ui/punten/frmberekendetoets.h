#pragma once
// The properties of a calculated total: dates, code, description, evaluation
// type, maximum and the formula, which the teacher edits as a list of weighted
// columns. Only the weights are typed; columns are added through the picker.
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

#include "ui/binding/editcopies.h"
#include "ui/binding/listmediators.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace notilo {

class TActionList;
class TBaseToetsList;
class TBerekenToets;
class TDateEdit;
class TDisplayFormuleList;
class TtiModelMediator;
class TtiObjectList;

// Weights are whole numbers from 0 to 999: any other text is refused.
inline constexpr char sWegingGeheel[] = "Een weging is een geheel getal: \"%s\" kan niet als weging dienen.";

// The formula items as rows; only the weight (column 0) can be edited: a
// whole number from 0 to 999 (a plus sign allowed); any other text is refused
// with a message and the weight stays.
class TFormuleModel : public TObjectListModel {
  Q_OBJECT
public:
  explicit TFormuleModel(QObject* parent = nullptr) : TObjectListModel(parent) {}

  // The test whose formula follows every change of a weight.
  TBerekenToets* BerekenToets() const { return toets_; }
  void SetBerekenToets(TBerekenToets* toets) { toets_ = toets; }

  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
  TBerekenToets* toets_ = nullptr;
};

// The weight editor: at most three characters, digits, a sign or a decimal
// separator (which the model refuses with a message rather than dropping it).
class TWeightDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// Binds the formula list of a calculated test to the formula grid.
class TMediatorFormule : public QObject {
  Q_OBJECT
public:
  explicit TMediatorFormule(QTableView* grid, QObject* parent = nullptr);
  ~TMediatorFormule() override;

  TBerekenToets* BerekenToets() const { return toets_; }
  void SetBerekenToets(TBerekenToets* toets);
  TDisplayFormuleList* Subject() const { return subject_; }
  void SetSubject(TDisplayFormuleList* list);
  bool Active() const { return active_; }
  void SetActive(bool value);

  QTableView* Grid() const { return grid_; }
  TFormuleModel* Model() const { return model_; }
  // The item of the grid's current row; nullptr when there is none.
  TtiObject* SelectedObject() const;
  // The test's formula := the formula of the list.
  void UpdateFormule();

private:
  QPointer<QTableView> grid_;
  TFormuleModel* model_;
  TWeightDelegate* delegate_;
  TBerekenToets* toets_ = nullptr;
  TDisplayFormuleList* subject_ = nullptr;
  bool active_ = false;
};

class TBerekendeToetsForm : public QDialog {
  Q_OBJECT
public:
  explicit TBerekendeToetsForm(QWidget* parent = nullptr);
  ~TBerekendeToetsForm() override;

  TBerekenToets* Toets() const { return toets_; }
  // Takes a memento and reads the test's formula into the weighted list
  // (an unknown code stops the reading with its error).
  void SetToets(TBerekenToets* toets);
  // The columns the formula may use.
  TBaseToetsList* Toetsen() const { return toetsen_; }
  void SetToetsen(TBaseToetsList* toetsen) { toetsen_ = toetsen; }
  TDisplayFormuleList* FormuleList() const { return formule_.get(); }
  TMediatorFormule* FormuleMediator() const { return formuleMediator_; }
  TtiModelMediator* Mediator() const { return mediator_; }
  TtiModelMediator* PeriodeMediator() const { return periodeMediator_; }

  // The columns the picker offers.
  std::unique_ptr<TBaseToetsList> Candidates() const;
  void AAddExecute();
  void ADeleteExecute();
  void OKClick();
  // Annuleren, Escape and the close box: the test gets its former values.
  void reject() override;

  TDateEdit* EDatum() const { return eDatum_; }
  QLineEdit* ECode() const { return eCode_; }
  QLineEdit* EOmschrijving() const { return eOmschrijving_; }
  QComboBox* CBToets() const { return cbToets_; }
  QLabel* LPeriodeCode() const { return lPeriodeCode_; }
  QLabel* LPeriodeOmschrijving() const { return lPeriodeOmschrijving_; }
  QTableView* GFormule() const { return gFormule_; }
  QToolButton* SBAddColumn() const { return sbAddColumn_; }
  QToolButton* SBDeleteColumn() const { return sbDeleteColumn_; }
  QAction* AAdd() const { return aAdd_; }
  QAction* ADelete() const { return aDelete_; }
  TActionList* Actions() const { return actions_; }
  QDoubleSpinBox* SEMaximum() const { return seMaximum_; }
  TDateEdit* DEPublicatieDatum() const { return dePublicatieDatum_; }
  QPushButton* BOK() const { return bOK_; }
  QPushButton* BCancel() const { return bCancel_; }

private:
  TBerekenToets* toets_ = nullptr;
  TEditCopies copies_;
  TBaseToetsList* toetsen_ = nullptr;
  std::unique_ptr<TDisplayFormuleList> formule_;
  std::unique_ptr<TtiObjectList> typeBeoordelingen_;
  TtiModelMediator* mediator_;
  TtiModelMediator* periodeMediator_;
  TMediatorFormule* formuleMediator_;
  TActionList* actions_;
  QAction* aAdd_;
  QAction* aDelete_;

  TDateEdit* eDatum_;
  QLineEdit* eCode_;
  QLineEdit* eOmschrijving_;
  QComboBox* cbToets_;
  QLabel* lPeriodeCode_;
  QLabel* lPeriodeOmschrijving_;
  QTableView* gFormule_;
  QToolButton* sbAddColumn_;
  QToolButton* sbDeleteColumn_;
  QDoubleSpinBox* seMaximum_;
  TDateEdit* dePublicatieDatum_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
};

// Edits a calculated test, new or existing, whose formula may use the given
// columns; true exactly when OK saved it.
bool EditBerekendeToets(TBerekenToets* toets, TBaseToetsList* toetsen);

}  // namespace notilo
