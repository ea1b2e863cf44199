#pragma once
// The report-period columns dialog: for one group and subject, the calculated
// columns that carry report points to the administration's report periods,
// proposed from the periods of the group's sources and created on request.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeView;

namespace notilo {

class TGroep;
class TRapportPeriodeDataList;
class TUpdateActionMediator;
class TUpdateToetsPeriodes;
class TVak;
class TWebSiteComm;

class TSynchronizeToetsenForm : public QDialog {
  Q_OBJECT
public:
  explicit TSynchronizeToetsenForm(QWidget* parent = nullptr);
  ~TSynchronizeToetsenForm() override;

  TGroep* Groep() const { return groep_; }
  TVak* Vak() const { return vak_; }
  void SetGroep(TGroep* groep) { groep_ = groep; }
  void SetVak(TVak* vak) { vak_ = vak; }

  // Logs on, fetches the periods and proposes the columns, or says why there
  // is nothing to do and closes; once, when the dialog is first shown.
  void FormShow();
  // Creates the proposed columns, once; names those the server did not store.
  void BSynchroClick();
  // Every proposed column is stored: closing now answers success.
  bool Created() const { return created_; }

  TUpdateToetsPeriodes* Model() const { return model_.get(); }
  TUpdateActionMediator* Mediator() const { return mediator_.get(); }
  QLabel* Panel1() const { return Panel1_; }
  QTreeView* TVToetsen() const { return TVToetsen_; }
  QPushButton* BSynchro() const { return BSynchro_; }
  QPushButton* BClose() const { return BClose_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The body of FormShow; may raise halfway.
  void Prepare();
  // The columns a failure leaves unmade, as the failure box names them.
  std::string NotCreated() const;
  TGroep* groep_ = nullptr;
  TVak* vak_ = nullptr;
  bool shownOnce_ = false;
  bool shown_ = false;
  bool executed_ = false;
  // Every proposed column was created and stored.
  bool created_ = false;
  std::unique_ptr<TWebSiteComm> comm_;
  std::vector<std::unique_ptr<TRapportPeriodeDataList>> periodes_;
  std::unique_ptr<TUpdateToetsPeriodes> model_;
  std::unique_ptr<TUpdateActionMediator> mediator_;
  QLabel* Panel1_ = nullptr;
  QTreeView* TVToetsen_ = nullptr;
  QPushButton* BSynchro_ = nullptr;
  QPushButton* BClose_ = nullptr;
};

// Shows the dialog modally for the group and subject; true when it was closed
// with "&Sluiten" after the columns were created.
bool SynchronizeToetsen(TGroep* groep, TVak* vak);

}  // namespace notilo
