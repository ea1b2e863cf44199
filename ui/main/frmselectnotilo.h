#pragma once
// The gradebook selection dialog: pick one of the teacher's gradebooks (from
// the server, or from the configuration when working locally), name a new
// one, or delete one on the server.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "server/availablenotilo.h"

class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;

namespace notilo {

class TEnvironment;
class TtiListBoxMediatorView;

inline constexpr char serrselectnotilo[] = "Gelieve een notilo selecteren";
inline constexpr char serrentername[] = "Gelieve een naam in te geven voor het nieuwe notiloje";
inline constexpr char sduplicatename[] = "De gekozen naam bestaat reeds. Gelieve een andere naam te kiezen.";
inline constexpr char sduplicatedeleted[] =
    "De gekozen naam is reeds een verwijderde notilo. Gelieve een andere naam te kiezen.";
inline constexpr char sgeenserverconnectie[] =
    "Er is geen connectie met de server gevonden. Probeer het later opnieuw.";
inline constexpr char sgetnotiloenlist[] =
    "Om de lijst van notilojes op te halen, moet er worden aangemeld op de website.\r\n"
    "Gelieve de website, de naam van de databank op de client, uw gebruikersnaam en wachtwoord in te vullen.";

// A failed read of the gradebook list: the box's first line and what was not read.
inline constexpr char sNotilosNietGelezen[] = "De lijst van uw notilojes kon niet opgehaald worden.";
inline constexpr char sNotilosNietGelezenItem[] = "Notilojes op de website";

class TSelectNotiloForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectNotiloForm(QWidget* parent = nullptr);
  ~TSelectNotiloForm() override;

  // Presets "Alle schooljaren tonen" before the dialog is shown.
  void SetShowAllSchoolYears(bool value);
  // 0 for a new gradebook, 2 for an existing one.
  int GetChoice() const;
  // The new gradebook's name without leading and trailing blanks.
  std::string GetNewName() const;
  // The gradebook selected in the list, or none.
  TAvailableNotilo* GetSelectedNotilo() const;

  // Reads the gradebooks first: with exactly one to show it is chosen and
  // the dialog ends with OK without being shown. A failure while reading is
  // told in a failure box and ends the dialog as cancelled without showing it.
  int exec() override;

  // Reads the gradebooks and prepares the controls for showing.
  void FormShow();
  // Shows every gradebook, or those of the current school year only.
  void ApplyFilter();
  // The name edit follows "new", the list follows "existing".
  void UpdateEnabling();
  void BOKClick();
  void BDeleteClick();

  QRadioButton* RBExisting() const { return RBExisting_; }
  QListView* LBNotiloen() const { return LBNotiloen_; }
  QPushButton* BDelete() const { return BDelete_; }
  QRadioButton* RbNew() const { return RbNew_; }
  QLineEdit* ENaam() const { return ENaam_; }
  QCheckBox* CBToonAlleNotilojes() const { return CBToonAlleNotilojes_; }
  QPushButton* BOK() const { return BOK_; }
  QPushButton* BCancel() const { return BCancel_; }
  const TAvailableNotiloList& AvailableNotilos() const { return *available_; }
  const TAvailableNotiloList& ShownNotilos() const { return *shown_; }
  const std::vector<std::string>& DeletedNames() const { return deletedNames_; }

private:
  void UpdateListBox();
  void SelectNotilo(TAvailableNotilo* notilo);
  bool IsDeletedName(const std::string& name) const;

  std::unique_ptr<TAvailableNotiloList> available_;
  // Refers to the items of available_ that pass the school-year filter.
  std::unique_ptr<TAvailableNotiloList> shown_;
  std::vector<std::string> deletedNames_;
  // Shows the shown list's captions in the list box; made on first use and,
  // declared after the lists, gone before them.
  std::unique_ptr<TtiListBoxMediatorView> listMediator_;
  bool closeAtOnce_ = false;

  QRadioButton* RBExisting_ = nullptr;
  QListView* LBNotiloen_ = nullptr;
  QPushButton* BDelete_ = nullptr;
  QRadioButton* RbNew_ = nullptr;
  QLineEdit* ENaam_ = nullptr;
  QCheckBox* CBToonAlleNotilojes_ = nullptr;
  QPushButton* BOK_ = nullptr;
  QPushButton* BCancel_ = nullptr;
};

// Fills the list (emptied first) from the configuration's gradebooks that
// have a file, each with its position as ID, after adding to them the
// gradebook files in Boekenmap they do not name; the number of items shown.
int FillLocalNotiloList(TEnvironment& config, TAvailableNotiloList& list);

}  // namespace notilo
