#pragma once
// Copying entered test columns: a tree of every group with its subjects in
// which the teacher ticks the targets (by double click); each ticked subject
// gets a new column with the copied test's properties.
#include <QDialog>
#include <QIcon>

#include <array>

#include "ui/binding/treemediator.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace notilo {

class TBaseToetsList;
class TDisplaySelectGroepen;
class TDisplaySelectVakGroep;

// The images of the tree, by node state.
enum TSelectionImage { siNietGeselecteerd = 0, siGeselecteerd = 1, siNietSelecteerbaar = 2, siGedeeltelijk = 3 };
// The item data role that carries a node's image index.
inline constexpr int SelectionImageRole = Qt::UserRole + 1;

TSelectionImage SelectionImageOf(const TDisplaySelectVakGroep& node);
// The image list ILSelection: an empty box, a ticked box, a greyed box and a
// partly ticked box.
const std::array<QIcon, 4>& ILSelection();

// Binds the group-and-subject tree to a tree view: one node per group, with
// one node per subject under it, each with the image of its state. A double
// click toggles a node.
class TSelectVakkenMediator : public TtiTreeViewMediatorView {
  Q_OBJECT
public:
  explicit TSelectVakkenMediator(QObject* parent = nullptr);

  // Selects an unselected node that can be selected, unselects a selected one.
  void ToggleNode(TDisplaySelectVakGroep& node);

  void SetupGUIandObject() override;
};

class TCopyKolomDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCopyKolomDialog(QWidget* parent = nullptr);
  ~TCopyKolomDialog() override;

  TDisplaySelectGroepen* Groepen() const { return groepen_; }
  // Shows the tree (expanded).
  void SetGroepen(TDisplaySelectGroepen* groepen);
  TSelectVakkenMediator* Mediator() const { return mediator_; }
  // True when a subject that can take a copy is ticked.
  bool HasTarget() const;
  // "&Aanmaken": closes with OK when a target is ticked; says so otherwise.
  void AanmakenClick();

  QLabel* Header() const { return header_; }
  QTreeView* TVToetsen() const { return tvToetsen_; }
  QPushButton* BAanmaken() const { return bAanmaken_; }
  QPushButton* BSluiten() const { return bSluiten_; }

private:
  TDisplaySelectGroepen* groepen_ = nullptr;
  TSelectVakkenMediator* mediator_ = nullptr;
  QLabel* header_;
  QTreeView* tvToetsen_;
  QPushButton* bAanmaken_;
  QPushButton* bSluiten_;
};

// Copies the entered tests of the list into the subjects the teacher ticks;
// true when the dialog was closed with "&Aanmaken".
bool CopyKolom(const TBaseToetsList& toetsen);

}  // namespace notilo
