#pragma once
// Synchronisation with the school administration. A model compares the
// administration's records with the open gradebook and proposes a tree of
// actions; the teacher ticks them on or off; the model then runs the ticked
// ones, each changing the gradebook in memory (saving is the caller's job
// except where an action says otherwise).
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/datetime.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"

namespace notilo {

class TSynchronizeModel;

// ---------------------------------------------------------------- conversions

TBronDataType BronSubTypeToBronDataType(TBronSubType subType);
TBronSubType BronDataTypeToBronSubType(TBronDataType dataType);
TBronType LesgroepTypeToBronType(TLesgroepType lesgroepType);
// "Klas", "Klasgroep" or "Leseenheid"; any other kind leaves `text` as it was.
void BronDataTypeName(TBronDataType dataType, std::string& text);
// 1, 2, 3 (bstKlas, bstKlasgroep, bstLesEenheid) to the record kind; any other
// number raises ENotilo "Interne fout: onbekend groep type %d".
TBronDataType ServerGroepTypeToBronDataType(int subType);
// "<class name> <message>", the error text of an action that caught `e`.
std::string ExceptionErrorText(const std::exception& e);

// ---------------------------------------------------------------- actions

class TSynchronizeAction : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TSynchronizeAction, TBaseObject)
public:
  TSynchronizeAction();

  bool Selected() const { return selected_; }
  // Stores the value and notifies, also when it did not change.
  virtual void SetSelected(bool value);
  std::string Description() const { return GetDescription(); }
  virtual std::string GetDescription() const { return ""; }
  const std::string& ExecuteError() const { return executeError_; }
  void SetExecuteError(const std::string& text);
  bool Executed() const { return executed_; }
  void MarkExecuted();
  TSynchronizeModel* Model() const { return model_; }
  void SetModel(TSynchronizeModel* model) { model_ = model; }

  // True on success; a failure leaves its reason in ExecuteError.
  virtual bool Execute();

protected:
  // Runs a nested action through the model's runner (ticked ones only,
  // counted); without a model, runs it when ticked.
  bool RunNested(TSynchronizeAction* action);
  // Runs nested actions in order; with `stopAtFailure` the first failure ends
  // the walk. Returns the first action that failed, or nullptr.
  TSynchronizeAction* RunNestedList(const TtiObjectList& list, bool stopAtFailure);
  // Runs the selected actions of the list without the model's counters (they
  // are parts of this action, which is counted); the first failing one, or none.
  TSynchronizeAction* RunUncounted(const TtiObjectList& list, bool stopAtFailure);

private:
  bool selected_ = true;
  std::string executeError_;
  bool executed_ = false;
  TSynchronizeModel* model_ = nullptr;
};

template <class T>
class TSynchronizeActionListOf : public TBaseObjectList {
public:
  TSynchronizeActionListOf() : TBaseObjectList(nullptr, true) {}
  T* GetItems(int i) const { return static_cast<T*>(Items(i)); }
};

class TBronAction;
class TLeerlingAction;
class TToetsAction;

class TBronActionList : public TSynchronizeActionListOf<TBronAction> {
  NOTILO_TI_CLASS(TBronActionList, TBaseObjectList)
};
class TLeerlingActionList : public TSynchronizeActionListOf<TLeerlingAction> {
  NOTILO_TI_CLASS(TLeerlingActionList, TBaseObjectList)
};
class TToetsActionList : public TSynchronizeActionListOf<TToetsAction> {
  NOTILO_TI_CLASS(TToetsActionList, TBaseObjectList)
};

class TGroepAction : public TSynchronizeAction {
  NOTILO_TI_CLASS(TGroepAction, TSynchronizeAction)
public:
  TGroep* Groep() const { return groep_; }
  void SetGroep(TGroep* groep) { groep_ = groep; }

private:
  TGroep* groep_ = nullptr;
};

class TBronAction : public TSynchronizeAction {
  NOTILO_TI_CLASS_PROPS(TBronAction, TSynchronizeAction)
public:
  TBron* Bron() const { return bron_; }
  void SetBron(TBron* bron) { bron_ = bron; }
  TGroepAction* Groep() const { return groep_; }
  void SetGroep(TGroepAction* groep) { groep_ = groep; }

private:
  TBron* bron_ = nullptr;
  TGroepAction* groep_ = nullptr;
};

class TLeerlingAction : public TSynchronizeAction {
  NOTILO_TI_CLASS(TLeerlingAction, TSynchronizeAction)
public:
  explicit TLeerlingAction(TLeerling* leerling = nullptr) : leerling_(leerling) {}
  TBronLeerling* BronLeerling() const { return bronLeerling_; }
  void SetBronLeerling(TBronLeerling* record) { bronLeerling_ = record; }
  TLeerling* Leerling() const { return leerling_; }
  void SetLeerling(TLeerling* leerling) { leerling_ = leerling; }
  // The pupil's administration ID: the model pupil's, else the record's.
  int LLID() const;

protected:
  std::string VoornaamOf() const;
  std::string NaamOf() const;

private:
  TBronLeerling* bronLeerling_ = nullptr;
  TLeerling* leerling_ = nullptr;
};

class TToetsAction : public TSynchronizeAction {
  NOTILO_TI_CLASS_PROPS(TToetsAction, TSynchronizeAction)
public:
  std::vector<TRapportPeriodeData*>& Periodes() { return periodes_; }
  const std::vector<TRapportPeriodeData*>& Periodes() const { return periodes_; }
  TBaseToets* Toets() const { return toets_; }
  TGroepAction* Groep() const { return groep_; }
  void SetGroep(TGroepAction* groep) { groep_ = groep; }

protected:
  void SetToets(TBaseToets* toets) { toets_ = toets; }

private:
  std::vector<TRapportPeriodeData*> periodes_;
  TBaseToets* toets_ = nullptr;
  TGroepAction* groep_ = nullptr;
};

// ---------------------------------------------------------------- model

class TSynchronizeModel : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TSynchronizeModel, TBaseObject)
public:
  TSynchronizeModel();
  ~TSynchronizeModel() override;

  TBaseObjectList* Actions() const { return actions_.get(); }
  int ExecuteCount() const { return executeCount_; }
  int SkipCount() const { return skipCount_; }
  int ErrorCount() const { return errorCount_; }

  virtual void Analyse() {}
  // Runs every top-level action; the number that ran without failure.
  virtual int Execute();
  // Runs a ticked action and counts it; an unticked one is only counted as skipped.
  bool RunAction(TSynchronizeAction* action);
  TSynchronizeAction* ExecuteActions(const TtiObjectList& list, bool stopAtFailure);

private:
  std::unique_ptr<TBaseObjectList> actions_;
  int executeCount_ = 0;
  int skipCount_ = 0;
  int errorCount_ = 0;
};

// ---------------------------------------------------------------- groups and sources

class TAddGroepAction : public TGroepAction {
  NOTILO_TI_CLASS_PROPS(TAddGroepAction, TGroepAction)
public:
  TAddGroepAction();
  ~TAddGroepAction() override;

  TBronActionList* Bronnen() const { return bronnen_.get(); }
  const std::string& GroepNaam() const { return groepNaam_; }
  // Stores and notifies only when the text differs.
  void SetGroepNaam(const std::string& name);
  TLesGroep* LesGroep() const { return lesGroep_; }
  // Takes the lesson group's description as the name, without notifying.
  void SetLesGroep(TLesGroep* lesGroep);

  // The action completes `groep`, a group of the gradebook that an earlier
  // run made but whose sources did not all reach the server, instead of
  // making a new one.
  void Adopt(TGroep* groep) { adopted_ = groep; }
  TGroep* Adopted() const { return adopted_; }

  std::string GetDescription() const override;
  void SetSelected(bool value) override;
  bool Execute() override;

private:
  std::unique_ptr<TBronActionList> bronnen_;
  std::string groepNaam_;
  TLesGroep* lesGroep_ = nullptr;
  TGroep* adopted_ = nullptr;
};

class TAddBronAction : public TBronAction {
  NOTILO_TI_CLASS(TAddBronAction, TBronAction)
public:
  TBronData* BronData() const { return bronData_; }
  void SetBronData(TBronData* record) { bronData_ = record; }

  std::string GetDescription() const override;
  bool Execute() override;

private:
  TBronData* bronData_ = nullptr;
};

class TUpdateGroepAction : public TGroepAction {
  NOTILO_TI_CLASS(TUpdateGroepAction, TGroepAction)
public:
  explicit TUpdateGroepAction(TGroep* groep);
  ~TUpdateGroepAction() override;

  TBronActionList* Bronnen() const { return bronnen_.get(); }
  TLeerlingActionList* LeerlingActies() const { return leerlingActies_.get(); }
  TToetsActionList* Toetsen() const { return toetsen_.get(); }

  std::string GetDescription() const override;
  void SetSelected(bool value) override;
  bool Execute() override;

private:
  std::unique_ptr<TBronActionList> bronnen_;
  std::unique_ptr<TLeerlingActionList> leerlingActies_;
  std::unique_ptr<TToetsActionList> toetsen_;
};

class TDeleteBronAction : public TBronAction {
  NOTILO_TI_CLASS(TDeleteBronAction, TBronAction)
public:
  explicit TDeleteBronAction(TBron* bron);
  ~TDeleteBronAction() override;

  TLeerlingActionList* LeerlingActies() const { return leerlingActies_.get(); }

  std::string GetDescription() const override;
  void SetSelected(bool value) override;
  bool Execute() override;

private:
  std::unique_ptr<TLeerlingActionList> leerlingActies_;
};

// Proposes a new group for every candidate lesson group that no group of the
// open gradebook covers yet.
// The group's source stands for the administration's record: same ID, and a
// subtype that converts to the record's kind.
bool IsBronOf(const TBron& bron, const TBronData& record);

class TCreateGroepen : public TSynchronizeModel {
  NOTILO_TI_CLASS(TCreateGroepen, TSynchronizeModel)
public:
  // Filled by the caller; the records stay the caller's.
  std::vector<TBronData*> Bronnen;
  std::vector<TLesGroep*> LesGroepen;

  void Analyse() override;

private:
  bool Covers(TGroep* groep, const TLesGroep& lesGroep) const;
  // A group of the gradebook named `naam` whose sources are some, not all,
  // of the lesson group's: what a run leaves whose save failed before all of
  // the group's sources were stored. None when there is no such group.
  TGroep* Unfinished(const TLesGroep& lesGroep, const std::string& naam,
                     const std::vector<TGroep*>& taken) const;
};

// ---------------------------------------------------------------- pupils and memberships

class TBronWithLeerlingen : public TBaseObject {
  NOTILO_TI_CLASS(TBronWithLeerlingen, TBaseObject)
public:
  TBronWithLeerlingen(TBronData* bronData = nullptr, TBronLeerlingList* leerlingData = nullptr)
      : BronData(bronData), LeerlingData(leerlingData) {}
  TBronData* BronData;
  TBronLeerlingList* LeerlingData;
};

class TBronWithLeerlingenList : public TBaseObjectList {
  NOTILO_TI_CLASS(TBronWithLeerlingenList, TBaseObjectList)
public:
  TBronWithLeerlingenList() : TBaseObjectList(nullptr, true) {}
  TBronWithLeerlingen* GetItems(int i) const { return static_cast<TBronWithLeerlingen*>(Items(i)); }
  // The last entry whose record has this ID and kind, or nullptr.
  TBronWithLeerlingen* Find(int id, TBronDataType dataType) const;
};

class TLeerlingInGroepAction : public TLeerlingAction {
  NOTILO_TI_CLASS(TLeerlingInGroepAction, TLeerlingAction)
public:
  explicit TLeerlingInGroepAction(TLeerling* leerling) : TLeerlingAction(leerling) {}

  TDateTime InGroep = 0;
  TDateTime UitGroep = 0;
  TGroep* Groep = nullptr;
  int InstellingID = -1;

  std::string GetDescription() const override;
  bool Execute() override;
};

class TLeerlingUpdateDatumsAction : public TLeerlingAction {
  NOTILO_TI_CLASS(TLeerlingUpdateDatumsAction, TLeerlingAction)
public:
  TLeerlingUpdateDatumsAction(TLeerling* leerling, TGroep* groep) : TLeerlingAction(leerling), Groep(groep) {}

  TGroep* Groep;
  int InstellingID = 0;
  TDateTime Van = 0;
  TDateTime Tot = 0;

  // Raises ENotilo when the pupil is no member of the group.
  std::string GetDescription() const override;
  bool Execute() override;
};

class TLeerlingUitGroepAction : public TLeerlingAction {
  NOTILO_TI_CLASS(TLeerlingUitGroepAction, TLeerlingAction)
public:
  TLeerlingUitGroepAction(TLeerling* leerling, TDateTime datum, TGroep* groep)
      : TLeerlingAction(leerling), Groep(groep), Datum(datum) {}

  TGroep* Groep;
  TDateTime Datum;

  std::string GetDescription() const override;
  bool Execute() override;
};

// Puts the pupils of each group's sources into the group with the dates of
// their careers, and ends the memberships that came through a source the
// administration no longer offers.
class TUpdateLeerlingen : public TSynchronizeModel {
  NOTILO_TI_CLASS_PROPS(TUpdateLeerlingen, TSynchronizeModel)
public:
  TUpdateLeerlingen();
  ~TUpdateLeerlingen() override;

  // The administration's sources of this school year; the caller's records.
  std::vector<TBronData*> Bronnen;
  TBronWithLeerlingenList* BronWithLeerlingen() const { return bronWithLeerlingen_.get(); }
  TIDSearch* IDSearch() const { return idSearch_.get(); }
  // The day the memberships of a removed source end; yesterday unless set.
  TDateTime UitGroepDatum = 0;

  void Analyse() override;
  void AnalyseLeden(TGroep* groep, TUpdateGroepAction* groepAction);
  void AnalyseBronnen(TGroep* groep, TUpdateGroepAction* groepAction);

private:
  // The gradebook's pupil with the administration ID, fetching it from the
  // server when the gradebook does not hold it yet.
  TLeerling* FindOrFetchLeerling(int llId);
  TLeerling* FindLeerling(int llId);
  bool InBronnen(const TBron& bron) const;

  std::unique_ptr<TBronWithLeerlingenList> bronWithLeerlingen_;
  std::unique_ptr<TIDSearch> idSearch_;
  // Pupils added to the gradebook during this analysis, which the ID search's
  // index (built once) does not see.
  std::unordered_map<int, TLeerling*> fetched_;
};

// ---------------------------------------------------------------- report-period columns

class TBronWithPeriode : public TBaseObject {
  NOTILO_TI_CLASS(TBronWithPeriode, TBaseObject)
public:
  TBronWithPeriode(TBron* bron = nullptr, TRapportPeriodeDataList* periode = nullptr) : Bron(bron), Periode(periode) {}
  TBron* Bron;
  TRapportPeriodeDataList* Periode;
};

class TBronWithPeriodeList : public TBaseObjectList {
  NOTILO_TI_CLASS(TBronWithPeriodeList, TBaseObjectList)
public:
  TBronWithPeriodeList() : TBaseObjectList(nullptr, true) {}
  TBronWithPeriode* GetItems(int i) const { return static_cast<TBronWithPeriode*>(Items(i)); }
};

// The column code of a report period: its code, with "P" in front when it
// starts with a digit.
std::string PeriodeToetsCode(const std::string& periodeCode);

class TAddToetsAction : public TToetsAction {
  NOTILO_TI_CLASS(TAddToetsAction, TToetsAction)
public:
  TVak* Vak = nullptr;

  std::string GetDescription() const override;
  // Creates the calculated column with its report period and period sources
  // and saves them at once. A column made before whose storing did not finish
  // (see Finish) is not made again: its missing period sources are added and
  // it is saved. A failed save leaves the column in its group, marked for the
  // next save, and is the action's failure, kept in Failure.
  bool Execute() override;
  // The action stores `toets`, an earlier column of the same period that the
  // server has not confirmed yet, instead of making a new one.
  void Finish(TBerekenToets* toets) { SetToets(toets); }
  // Why the last Execute failed; empty when it did not.
  std::exception_ptr Failure() const { return failure_; }
  // The column exists and the server has confirmed it and its period sources.
  bool Stored() const;

private:
  std::exception_ptr failure_;
};

// A calculated column whose creation the server has not confirmed in full:
// the column itself or one of its period sources awaits creation, or the
// server holds the column without any of its period sources.
bool UnfinishedPeriodeToets(const TBerekenToets& toets);

// Makes sure every report period of a group's sources has a calculated column
// that delivers report points to it, for one subject.
class TUpdateToetsPeriodes : public TSynchronizeModel {
  NOTILO_TI_CLASS_PROPS(TUpdateToetsPeriodes, TSynchronizeModel)
public:
  TUpdateToetsPeriodes();
  ~TUpdateToetsPeriodes() override;

  TGroep* Groep = nullptr;
  TVak* Vak = nullptr;
  TBronWithPeriodeList* PeriodeData() const { return periodeData_.get(); }
  // Column codes that another column of the subject already uses.
  const std::vector<std::string>& DubbeleCodes() const { return dubbeleCodes_; }

  void Analyse() override;

private:
  // An action for the period code with every period record of that code, each period once.
  std::unique_ptr<TAddToetsAction> NewAction(TUpdateGroepAction* groepAction, const std::string& code) const;
  std::unique_ptr<TBronWithPeriodeList> periodeData_;
  std::vector<std::string> dubbeleCodes_;
};

// ---------------------------------------------------------------- subject import

class TVakSource {
public:
  int ID = 0;
  std::string Code;
  std::string Omschrijving;
  int InstellingID = 0;
};

class TAddVakAction : public TGroepAction {
  NOTILO_TI_CLASS(TAddVakAction, TGroepAction)
public:
  explicit TAddVakAction(TGroep* groep) { SetGroep(groep); }

  std::vector<TVakSource*> Sources;
  TVak* Vak() const { return vak_; }

  // Adds the subject and its sources to the group; saving is the caller's job.
  bool Execute() override;

private:
  TVak* vak_ = nullptr;
};

// Turns the subjects the administration lists for a group's pupils into the
// group's missing subjects.
class TUpdateGroepVakken : public TSynchronizeModel {
  NOTILO_TI_CLASS(TUpdateGroepVakken, TSynchronizeModel)
public:
  TGroep* Groep = nullptr;
  const std::vector<std::unique_ptr<TVakSource>>& VakSources() const { return vakSources_; }

  void AddGroepVakken(const TGroepVakList& list);
  int GetVakSourceCount() const { return static_cast<int>(vakSources_.size()); }
  void Analyse() override;

private:
  std::vector<std::unique_ptr<TVakSource>> vakSources_;
};

}  // namespace notilo
