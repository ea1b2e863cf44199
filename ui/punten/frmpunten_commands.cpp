// The points window's commands on subjects, test columns and points.
#include "ui/punten/frmpunten.h"

#include <QCheckBox>
#include <QSpinBox>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
#include "core/config.h"
#include "core/mdldisplay.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "core/status.h"
#include "opf/tipersistence.h"
#include "ui/binding/tabcontrolmediator.h"
#include "ui/common/awaitingdeletion.h"
#include "ui/common/prompts.h"
#include "ui/print/dlgexportspreadsheet.h"
#include "ui/print/dlgprepareprint.h"
#include "ui/print/dmprint.h"
#include "ui/print/mdlspreadsheet.h"
#include "ui/punten/dlgcopykolom.h"
#include "ui/punten/dlgselecttests.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/frmberekendetoets.h"
#include "ui/punten/frmingavepunten.h"
#include "ui/punten/frmingavetoets.h"
#include "ui/punten/frmvak.h"
#include "ui/punten/mednotilo_puntengrid.h"
#include "ui/punten/saveseries.h"
#include "ui/synchro/frmsynchronizetoetsen.h"
#include "ui/synchro/frmuploadpunten.h"

namespace notilo {

namespace {

// Takes the points out of the group's list, then out of the gradebook's list,
// which frees them: one walk over each list, from the last point to the first.
void FreePunten(TGroep& groep, const std::unordered_set<const TtiObject*>& punten) {
  if (punten.empty()) return;
  TBasePuntList& groepPunten = *groep.Punten();
  {
    TtiUpdateScope scope(groepPunten);
    for (int i = groepPunten.Count() - 1; i >= 0; --i)
      if (punten.count(groepPunten.Items(i)) != 0) groepPunten.Delete(i);
  }
  TNotilo* notilo = GNotilo();
  if (notilo == nullptr) return;
  TBasePuntList& alle = *notilo->Punten();
  TtiUpdateScope scope(alle);
  for (int i = alle.Count() - 1; i >= 0; --i)
    if (punten.count(alle.Items(i)) != 0) alle.Delete(i);
}

// Sends the deletions of the group's points the store has not had yet; a
// point whose deletion fails stays marked, out of the grid, named in the
// series, for the next save.
void SendPuntDeletions(TGroep& groep, TSaveSeries& series) {
  for (int i = groep.Punten()->Count() - 1; i >= 0; --i) {
    TBasePunt* punt = groep.Punten()->GetItems(i);
    if (punt->ObjectState() == posDelete) series.Save(*punt, PuntName(*punt));
  }
}

// The points of the group the store holds as deleted leave every list and
// are freed; called once the action's commit is over.
void FreeDeletedPunten(TGroep& groep) {
  std::unordered_set<const TtiObject*> deleted;
  for (TtiObject* item : *groep.Punten())
    if (item->ObjectState() == posDeleted) deleted.insert(item);
  FreePunten(groep, deleted);
}

// The entered-test or calculated-total dialog, by the kind of the test.
bool EditToets(TBaseToets* toets, TBaseToetsList* visible) {
  if (auto* ingave = dynamic_cast<TIngaveToets*>(toets)) return EditIngaveToets(ingave);
  if (auto* bereken = dynamic_cast<TBerekenToets*>(toets)) return EditBerekendeToets(bereken, visible);
  return false;
}

TTypeBeoordeling* TypeBeoordelingByCode(const std::string& code) {
  TNotilo* notilo = GNotilo();
  if (notilo == nullptr) return nullptr;
  return dynamic_cast<TTypeBeoordeling*>(notilo->Configuratie()->TypeBeoordelingen()->FindByCode(code));
}

// The tests the grid shows now, in its order (a list that owns none of them).
std::unique_ptr<TBaseToetsList> VisibleToetsen(TPuntenGridMediator& mediator) {
  auto visible = std::make_unique<TBaseToetsList>(nullptr, false);
  mediator.Filter()->Build(*visible);
  return visible;
}

// A new column the dialog took back after something of it may have reached
// the store: it waits in the group's list, out of the grid, marked for
// deletion, and its deletion is tried at once; only a deletion the store
// confirmed frees it. A failure is told and the next save tries again.
void DeleteCancelledToets(TGroep& groep, std::unique_ptr<TBaseToets> toets) {
  TBaseToets* kept = toets.get();
  groep.Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(toets)));
  TSaveSeries series(Format("De geannuleerde kolom %s kon niet verwijderd worden. %s", kept->Code().c_str(),
                            sKolomVerwijderdBij));
  series.Save(*kept, KolomName(*kept));
  series.Commit();
  if (kept->ObjectState() == posDeleted)
    groep.Toetsen()->Remove(kept);
  else
    series.Report();
}

// A new column of the window's group and subject, through its dialog: kept
// in the group and shown selected when confirmed, freed when cancelled and
// never stored.
void AddNewToets(TPuntenForm& form, std::unique_ptr<TBaseToets> toets) {
  TGroep* groep = form.CurrentGroep();
  TVak* vak = form.CurrentVak();
  if (groep == nullptr || vak == nullptr || RefuseVakWork(vak)) return;
  toets->SetAangemaaktDoor(GEnvironment() != nullptr ? GEnvironment()->SyncUserID() : 0);
  toets->SetGroep(groep);
  toets->SetVak(vak);
  QPointer<TPuntenForm> self(&form);
  const std::unique_ptr<TBaseToetsList> visible = VisibleToetsen(*form.GridMediator());
  if (!EditToets(toets.get(), visible.get())) {
    // The dialog put the column back by the store's outcome: one the store
    // surely never held (or no longer holds) is freed, any other goes.
    if (toets->NeverStored() || toets->ObjectState() == posDeleted) return;
    // A create of unknown outcome keeps its mark: the deletion looks it up.
    if (toets->ObjectState() != posDelete) toets->SetObjectState(posDelete);
    DeleteCancelledToets(*groep, std::move(toets));
    return;
  }
  TBaseToets* added = toets.get();
  groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(toets)));
  if (!self) return;
  // An active grid puts the new column in its place at once; only that column is made.
  form.Toetsen()->Add(static_cast<TtiObject*>(added));
  TPuntenGridMediator& mediator = *form.GridMediator();
  if (mediator.Active())
    mediator.SelectToets(added);
  else
    mediator.Rebuild(added);
}

// Marks the column and its points deleted and deletes them in the store, the
// points first so that none is left there without its column. What the store
// did not confirm stays marked for deletion, out of the grid, for the next
// save; the teacher is told what was not deleted and which points the store
// held and deleted (one it never held, such as a calculated point, is not named).
void DeleteToetsInStore(TBaseToets& toets) {
  std::vector<TBasePunt*> punten;
  if (TGroep* groep = toets.Groep()) {
    for (TtiObject* item : *groep->Punten()) {
      auto* punt = static_cast<TBasePunt*>(item);
      // Points an earlier failure left marked for deletion go too.
      if (punt->Toets() == &toets && punt->ObjectState() != posDeleted) punten.push_back(punt);
    }
  }
  toets.SetDeleted(true);
  TSaveSeries series(Format("De kolom %s kon niet verwijderd worden. %s", toets.Code().c_str(), sKolomVerwijderdBij));
  std::vector<TBasePunt*> sent;
  for (TBasePunt* punt : punten) {
    if (punt->ObjectState() != posDelete) continue;
    // After a failure the store is likely out of reach: the rest waits.
    if (series.Failed()) {
      series.NotTried(PuntName(*punt));
      continue;
    }
    series.Save(*punt, PuntName(*punt));
    sent.push_back(punt);
  }
  if (toets.ObjectState() == posDelete) {
    if (series.Failed())
      series.NotTried(KolomName(toets));
    else
      series.Save(toets, KolomName(toets));
  }
  // What was deleted counts from the commit on; only then are points named gone.
  if (series.Commit() && !series.Failed()) return;
  std::vector<std::string> gone;
  for (TBasePunt* punt : sent)
    if (punt->ObjectState() == posDeleted) gone.push_back(PuntLeerlingName(*punt));
  if (!gone.empty()) series.AddToFirstLine("Al verwijderd: de punten van " + ShortNameList(gone) + ".");
  series.Report();
}

}  // namespace

// ---------------------------------------------------------------- subjects

bool TPuntenForm::AddVak() {
  TGroep* groep = currentGroep_;
  if (groep == nullptr || RefuseGroepWork(groep)) return false;
  TVak* vak = groep->Vakken()->AddVak(true);
  vak->SetGroep(groep);
  QPointer<TPuntenForm> self(this);
  if (!EditVak(vak)) {
    // One the store may still hold stays, marked for deletion, for the next save.
    if (vak->NeverStored() || vak->ObjectState() == posDeleted) groep->Vakken()->Remove(vak);
    return false;
  }
  if (!self) return true;
  // The group had no subject yet: its tabs come now.
  if (!vakMediator_->Active()) ShowVakken(groep);
  if (!self) return true;
  SelectVak(vak, true);
  vak->Save();
  return true;
}

void TPuntenForm::AAddVakExecute() { AddVak(); }

void TPuntenForm::AEditVakExecute() {
  TVak* vak = CurrentVak();
  if (vak == nullptr || RefuseVakWork(vak)) return;
  if (EditVak(vak)) vak->Save();
}

void TPuntenForm::ADeleteVakExecute() {
  TVak* vak = CurrentVak();
  TGroep* groep = currentGroep_;
  if (vak == nullptr || groep == nullptr) return;
  if (!toetsen_->Empty()) {
    MessageDlg("Waarschuwing", "Dit puntenblad kan niet verwijderd worden: er zijn nog toetsen aanwezig", mtWarning,
               {ButtonOK()});
    return;
  }
  // The sources, then the subject, are deleted in the store; what the commit
  // stored as deleted leaves memory, what failed stays marked for the next save.
  TSaveSeries series(Format(sVakNietVerwijderd, vak->Code().c_str()));
  TBronList& bronnen = *vak->Bronnen();
  {
    TtiUpdateScope scope(bronnen);
    if (bronnen.Empty()) bronnen.Read();
    for (TtiObject* bron : bronnen) {
      // A source the server never stored needs no delete request.
      if (bron->ObjectState() != posDeleted) bron->SetObjectState(bron->NeverStored() ? posDeleted : posDelete);
    }
    // A subject without sources names none among what was not stored.
    if (!bronnen.Empty())
      series.Run([&bronnen] { GTIOPFManager().VisitorExecute("SaveBron", &bronnen); },
                 "Koppelingen van " + VakName(*vak) + " met de administratie");
  }
  if (vak->ObjectState() != posDeleted) vak->SetObjectState(vak->NeverStored() ? posDeleted : posDelete);
  if (vak->ObjectState() == posDelete) {
    if (series.Failed())
      series.NotTried(VakName(*vak));
    else
      series.Save(*vak, VakName(*vak));
  }
  series.Commit();
  {
    TtiUpdateScope scope(bronnen);
    for (int i = bronnen.Count() - 1; i >= 0; --i)
      if (bronnen.Items(i)->ObjectState() == posDeleted) bronnen.Delete(i);
  }
  TVakList& vakken = *groep->Vakken();
  for (int i = vakken.Count() - 1; i >= 0; --i)
    if (vakken.Items(i)->ObjectState() == posDeleted) vakken.Delete(i);
  // The tabs followed their list; the columns follow the tab that is now current
  // (an active grid is built again by SelectVak itself).
  const bool active = gridMediator_->Active();
  SelectVak(CurrentVak(), false);
  if (!active) gridMediator_->Rebuild(nullptr);
  series.Report();
}

// ---------------------------------------------------------------- test columns

void TPuntenForm::AAddIngaveToetsExecute() {
  auto toets = std::make_unique<TIngaveToets>();
  toets->InitNew();
  toets->SetDatum(Now());
  toets->SetValueType(vtNumerical);
  AddNewToets(*this, std::move(toets));
}

void TPuntenForm::AAddTotaalToetsExecute() {
  auto toets = std::make_unique<TBerekenToets>();
  toets->InitNew();
  toets->SetDatum(Now());
  toets->SetTypeBeoordeling(TypeBeoordelingByCode("TOTAAL"));
  AddNewToets(*this, std::move(toets));
}

void TPuntenForm::AEditToetsExecute() {
  TBaseToets* toets = CurrentToets();
  if (toets == nullptr) return;
  const TDateTime datum = toets->Datum();
  QPointer<TPuntenForm> self(this);
  const std::unique_ptr<TBaseToetsList> visible = VisibleToetsen(*gridMediator_);
  EditToets(toets, visible.get());
  if (!self) return;
  if (toets->Datum() != datum) {
    // The columns are ordered by date.
    gridMediator_->Rebuild(toets);
  } else {
    gridMediator_->RefreshDependentColumns(toets);
    GPunten->InvalidateGrid();
  }
}

void TPuntenForm::ADeleteToetsExecute() {
  TBaseToets* toets = CurrentToets();
  if (toets == nullptr) return;
  std::string reason;
  if (!toets->CanDelete(reason)) {
    ShowMessage(Format("Deze kolom kan niet worden verwijderd:\r\n%s", reason.c_str()));
    return;
  }
  const TModalResult answer =
      MessageDlg("Bevestig verwijderen",
                 Format("Wilt u de kolom %s \"%s\" werkelijk verwijderen ?", toets->Code().c_str(),
                        toets->Omschrijving().c_str()),
                 mtWarning, {{mrNo, "Nee, de kolom laten staan"}, {mrYes, "Ja, verwijder de kolom"}});
  if (answer != mrYes) return;

  TGroep* groep = toets->Groep();
  DeleteToetsInStore(*toets);
  // The grid takes out this column only; the other columns stay as they are.
  toetsen_->Remove(toets);
  if (groep != nullptr && toets->Vak() == CurrentVak()) {
    std::unordered_set<const TtiObject*> punten;
    bool referred = false;
    for (TtiObject* item : *groep->Punten()) {
      auto* punt = static_cast<TBasePunt*>(item);
      if (punt->Toets() != toets) continue;
      if (punt->ObjectState() == posDeleted)
        punten.insert(punt);
      else
        referred = true;
    }
    FreePunten(*groep, punten);
    // A column the store has not confirmed gone, or that points still refer
    // to, stays in its group marked for deletion.
    if (!referred && toets->ObjectState() == posDeleted) groep->Toetsen()->Remove(toets);
  }
  UpdateFilterButtons();
}

// ---------------------------------------------------------------- points

bool TPuntenForm::CanEditPunten(bool showMessage) {
  TBaseToets* toets = CurrentToets();
  if (toets == nullptr) return false;
  if (IsDeletedState(*toets)) {
    if (showMessage) ShowMessage(kKolomWordtVerwijderd);
    return false;
  }
  // Points stored under a subject that is going would go with it.
  if (toets->Vak() != nullptr && !VakTakesWork(toets->Vak())) {
    if (showMessage) RefuseVakWork(toets->Vak());
    return false;
  }
  auto* bereken = dynamic_cast<TBerekenToets*>(toets);
  if (bereken == nullptr) return true;
  std::string message;
  if (!bereken->HasRapportPeriode())
    message = "Voor deze beoordeling kunnen geen punten aangepast worden.";
  else if (bereken->Formule().empty())
    message =
        "Er is nog geen formule toegekend aan deze beoordeling.\r\n"
        "Vul de eigenschappen voor deze kolom in via de knop 'Eigenschappen beoordeling wijzigen'.";
  else if (bereken->Maximum() <= TFixed())
    message =
        "Er is geen maximum ingesteld voor deze beoordeling.\r\n"
        "Vul de eigenschappen voor deze kolom in via de knop 'Eigenschappen beoordeling wijzigen'.";
  if (message.empty()) return true;
  if (showMessage) ShowMessage(message);
  return false;
}

void TPuntenForm::GridCellTyped(int col, int row, const QString& text) {
  // Only a point of a typed-in column is typed; calculated ones are typed
  // over on purpose, through the command.
  const auto* toets = dynamic_cast<const TIngaveToets*>(gridMediator_->ToetsOfColumn(col));
  if (toets == nullptr || row < 1 || row > leden_->Count() || text.isEmpty()) return;
  const QChar c = text.at(0);
  const bool number = c.isDigit() || c == u'.' || c == u',';
  const bool accepted = toets->ValueType() == vtNumerical ? number : (toets->ValueType() == vtCharacter && (number || c.isLetter()));
  if (!accepted) return;
  const auto* lid = static_cast<const TDisplayLid*>(leden_->Items(row - 1));
  if (lid->Lid() == nullptr || lid->Lid()->Leerling() == nullptr) return;
  AIngavePuntenExecute(lid->Lid()->Leerling(), text);
}

void TPuntenForm::AIngavePuntenExecute(const TLeerling* leerling, const QString& typed) {
  if (!CanEditPunten(true)) return;
  TBaseToets* toets = CurrentToets();
  QPointer<TPuntenForm> self(this);
  const bool saved = ShowIngavePunten(toets, this, leerling, typed);
  if (!self) return;
  if (!saved) {
    // Undone edits may have taken points out of the cells for a while.
    gridMediator_->RefreshToetsColumn(toets);
    gridMediator_->RefreshDependentColumns(toets);
    GPunten->InvalidateGrid();
    return;
  }
  TSaveSeries series("");
  if (TGroep* groep = toets->Groep()) SendPuntDeletions(*groep, series);
  // The calculated columns that show these points must be sent to the report again.
  UnmarkAndSaveDependents(*toets, series);
  const bool committed = series.Commit();
  // The first line claims only what the store holds after the commit: no
  // point of the column awaits its save or its deletion. A failed commit
  // took back the points the dialog stored too: they are named with the rest.
  bool allStored = true;
  if (TGroep* groep = toets->Groep()) {
    const std::vector<std::string>& named = series.NotStored();
    const std::unordered_set<std::string> already(named.begin(), named.end());
    for (TtiObject* item : *groep->Punten()) {
      auto* punt = static_cast<TBasePunt*>(item);
      if (punt->Toets() != toets || !punt->Dirty()) continue;
      allStored = false;
      if (!committed && already.count(PuntName(*punt)) == 0) series.NotTried(PuntName(*punt));
    }
    FreeDeletedPunten(*groep);
  }
  series.SetFirstLine(Format(allStored ? "De punten van %s werden bewaard, maar niet alles wat ermee samenhangt."
                                       : "Niet alle punten van %s werden bewaard.",
                             toets->Code().c_str()));
  gridMediator_->RefreshToetsColumn(toets);
  gridMediator_->RefreshDependentColumns(toets);
  GPunten->InvalidateGrid();
  series.Report();
}

// ---------------------------------------------------------------- copy, report, upload

void TPuntenForm::ACopyIngaveToetsExecute() {
  TBaseToetsList selected(nullptr, false);
  if (SelectToetsen(toetsen_.get(), selected)) CopyKolom(selected);
}

void TPuntenForm::AImportToetsenExecute() {
  TGroep* groep = currentGroep_;
  TVak* vak = CurrentVak();
  if (groep == nullptr || vak == nullptr || RefuseVakWork(vak)) return;
  QPointer<TPuntenForm> self(this);
  // Columns the dialog made show even when some of them failed to be stored.
  SynchronizeToetsen(groep, vak);
  if (self) SelectVak(vak, false);
}

void TPuntenForm::AUploadPuntenExecute() {
  auto* toets = dynamic_cast<TBerekenToets*>(CurrentToets());
  if (toets == nullptr) return;
  QPointer<TPuntenForm> self(this);
  if (UploadPunten(toets) && self) GPunten->InvalidateGrid();
}

// ---------------------------------------------------------------- print and export

void TPuntenForm::APrintExecute() {
  // The design request holds for this print only, however it ends.
  struct TClearDesign {
    QPointer<TPuntenForm> Form;
    ~TClearDesign() {
      if (Form) Form->designRequest_ = false;
    }
  } clear{this};
  const bool design = designRequest_;
  const std::unique_ptr<TBaseToetsList> visible = VisibleToetsen(*gridMediator_);
  TPreparePrintForm dialog(this);
  dialog.SetToetsen(visible.get());
  dialog.SetToets(CurrentToets());
  if (dialog.exec() != QDialog::Accepted) return;
  const bool landscape = dialog.IsLandscape();
  const int decimals = dialog.edtNoDecimals->value();
  TNotiloPrintDataModule printer;
  if (dialog.IsMulti()) {
    TPrintToetsList selected;
    dialog.GetSelectedToetsen(selected);
    std::vector<TBaseToets*> byDatum;
    for (TtiObject* item : selected) byDatum.push_back(static_cast<TBaseToets*>(item));
    std::stable_sort(byDatum.begin(), byDatum.end(),
                     [](const TBaseToets* a, const TBaseToets* b) { return a->Datum() < b->Datum(); });
    TPrintToetsList toetsen;
    for (TBaseToets* toets : byDatum) toetsen.Add(static_cast<TtiObject*>(toets));
    if (design)
      printer.DesignToetsen(toetsen, landscape);
    else
      printer.PrintToetsen(toetsen, landscape, decimals);
  } else {
    TBaseToets* toets = dialog.Toets();
    if (toets == nullptr) return;
    if (design)
      printer.DesignToets(toets);
    else
      printer.PrintToets(toets, dialog.CBHideGroupNameColumn->isChecked(), decimals);
  }
}

void TPuntenForm::AExportExecute() {
  TSpreadsheetExportChoice choice;
  choice.Options = 243;
  choice.Format = 1;
  if (!ShowExportSpreadsheet(choice)) return;
  TExportPuntenBlad exporter;
  exporter.SetOptions(choice.Options);
  exporter.SetFileName(choice.FileName);
  exporter.SetFormat(choice.Format);
  // Every column of the subject, also those the grid's filters hide.
  exporter.SetToetsen(toetsen_.get());
  exporter.SetGroep(currentGroep_);
  exporter.SetVak(CurrentVak());
  exporter.SetLeden(leden_.get());
  if (!ConfirmExportFormat(exporter)) return;
  exporter.Execute();
  ShowStatus(Format("Punten ge\xC3\xABxporteerd naar \"%s\".", exporter.FileName().c_str()));
}

void TPuntenForm::AExitExecute() { close(); }

}  // namespace notilo
