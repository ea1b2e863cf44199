#pragma once
// The configuration dialog: the open gradebook's settings (colours, pupil
// order, row height, evaluation types, absence codes) and the program
// settings the teacher may change. Program settings take effect at once and
// are written to the configuration file whenever the dialog ends.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "core/storedcopy.h"

class QAction;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace notilo {

class TActionList;
class TCodeKleur;
class TCodeKleurList;
class TColorButton;
class TConfiguratie;
class TDisplayEnvironment;
class TEnvironment;
class TtiMemento;
class TtiModelMediator;
class TtiObject;
class TtiStringGridMediatorView;

// The first line of the message of a failed save of the settings.
inline constexpr char sInstellingenNietBewaard[] = "De instellingen konden niet bewaard worden.";
inline constexpr char sInstellingenNietHersteld[] = "De vroegere instellingen konden niet opnieuw bewaard worden.";

class TConfiguratieForm : public QDialog {
  Q_OBJECT
public:
  explicit TConfiguratieForm(QWidget* parent = nullptr);
  ~TConfiguratieForm() override;

  TConfiguratie* Configuratie() const { return configuratie_; }
  // Binds a configuration to the gradebook pages (when they are shown).
  void SetConfiguratie(TConfiguratie* configuratie);

  void ABTInsertExecute();
  void ABTEditExecute();
  void ABTDeleteExecute();
  void AACInsertExecute();
  void AACEditExecute();
  void AACDeleteExecute();
  // Saves a valid configuration and closes with OK; names the errors otherwise.
  void BCloseClick();
  // Escape and the close box: changed settings are put back as they were
  // when the dialog began, on the teacher's word; otherwise it stays open.
  void reject() override;
  // A setting differs from what it was when the dialog began.
  bool HasChanges() const;

  QTabWidget* PageControl() const { return pages_; }
  QTableView* GBeoordelingen() const { return beoordelingen_; }
  QTableView* GAfwezigheden() const { return afwezigheden_; }
  QTableWidget* GSymbolen() const { return symbolen_; }
  QSpinBox* ERijhoogte() const { return rijhoogte_; }
  QComboBox* CBSortering() const { return sortering_; }
  QPushButton* BClose() const { return close_; }
  TActionList* Actions() const { return actions_; }
  // The grid mediators (nullptr without a gradebook).
  TtiStringGridMediatorView* BeoordelingenMediator() const { return medBeoordelingen_.get(); }
  TtiStringGridMediatorView* AfwezighedenMediator() const { return medAfwezigheden_.get(); }

private:
  // What the dialog may change, as it was when it began.
  struct TKept {
    TtiObject* object;
    std::unique_ptr<TtiMemento> memento;
  };
  void KeepOriginals();
  void DiscardChanges();
  QWidget* createKleurenPage();
  QWidget* createListPage(const char* name, QTableView*& grid, const char* gridName, QAction* insert,
                          QAction* edit, QAction* remove);
  QWidget* createEnvironmentPage();
  void createGridMediator(std::unique_ptr<TtiStringGridMediatorView>& mediator, QTableView* grid, QAction* edit);
  void insertItem(TCodeKleurList* list, TCodeKleur* item, TtiStringGridMediatorView* mediator);
  void editItem(TtiStringGridMediatorView* mediator);
  void deleteItem(TtiStringGridMediatorView* mediator);

  TEnvironment* environment_ = nullptr;
  TConfiguratie* configuratie_ = nullptr;
  std::unique_ptr<TtiModelMediator> medConfiguratie_;
  std::unique_ptr<TtiStringGridMediatorView> medBeoordelingen_;
  std::unique_ptr<TtiStringGridMediatorView> medAfwezigheden_;
  std::unique_ptr<TDisplayEnvironment> displayEnvironment_;
  std::unique_ptr<TtiModelMediator> medEnvironment_;
  std::vector<std::string> environmentProperties_;
  std::vector<TKept> kept_;
  // The stored copies of the gradebook's settings and colours: Annuleren puts
  // them back by the store's outcome.
  std::vector<std::unique_ptr<TStoredCopy>> stored_;

  TActionList* actions_ = nullptr;
  QTabWidget* pages_ = nullptr;
  TColorButton* nietInGroep_ = nullptr;
  TColorButton* puntTekort_ = nullptr;
  TColorButton* puntTrim1_ = nullptr;
  TColorButton* puntRapport_ = nullptr;
  TColorButton* puntVergrendeld_ = nullptr;
  TColorButton* puntTochIngegeven_ = nullptr;
  TColorButton* puntDoorgestuurd_ = nullptr;
  QComboBox* sortering_ = nullptr;
  QSpinBox* rijhoogte_ = nullptr;
  QTableView* beoordelingen_ = nullptr;
  QTableView* afwezigheden_ = nullptr;
  QTableWidget* symbolen_ = nullptr;
  QLineEdit* syncWebsite_ = nullptr;
  QLineEdit* syncUsername_ = nullptr;
  QLineEdit* syncPassword_ = nullptr;
  QCheckBox* saveSyncPassword_ = nullptr;
  QCheckBox* checkUpdates_ = nullptr;
  QCheckBox* showNotSentOnChange_ = nullptr;
  QCheckBox* showCalcToetsAantal_ = nullptr;
  QCheckBox* openPuntenDefault_ = nullptr;
  QPushButton* close_ = nullptr;
};

// Shows the dialog modally for the configuration (nullptr without an open
// gradebook); true when it closed with OK.
bool ShowConfiguratie(TConfiguratie* configuratie);

}  // namespace notilo
