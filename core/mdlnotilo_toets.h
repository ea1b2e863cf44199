#pragma once
// Test columns, points with their values, and the calculated columns with their
// formula bindings and the builder of the visible column list.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "core/qzexpression.h"

namespace notilo {

class TBaseToetsMemento {
public:
  virtual ~TBaseToetsMemento() = default;
  uint32_t Flags = 0;
  std::string Code;
  bool Genormeerd = false;
  std::string Omschrijving;
  TDateTime Datum = 0;
  TFixed Maximum;
  TTypeBeoordeling* TypeBeoordeling = nullptr;
  TDateTime PublicatieDatum = 0;
  int AangemaaktDoor = 0;
};

class TIngaveToetsMemento : public TBaseToetsMemento {
public:
  TFixed Gewenst;
  TValueType ValueType = vtUnknown;
  std::string Competenties;
};

class TBerekenToetsMemento : public TBaseToetsMemento {
public:
  std::string Formule;
  std::unique_ptr<TRapportPeriode> RapportPeriode;
};

class TBaseToets : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TBaseToets, TBaseWithIDObject)
public:
  explicit TBaseToets(TtiObject* owner = nullptr) : TBaseWithIDObject(owner) {}
  ~TBaseToets() override;
  using inherited::Save;

  TPuntBron PuntBron() const { return GetPuntBron(); }
  bool Genormeerd() const { return genormeerd_; }
  void SetGenormeerd(bool v) { SetField(genormeerd_, v); }
  const std::string& Code() const { return code_; }
  void SetCode(const std::string& code);
  const std::string& Omschrijving() const { return omschrijving_; }
  void SetOmschrijving(const std::string& v) { SetField(omschrijving_, v); }
  int AangemaaktDoor() const { return aangemaaktDoor_; }
  void SetAangemaaktDoor(int v) { SetField(aangemaaktDoor_, v); }
  TDateTime PublicatieDatum() const { return publicatieDatum_; }
  void SetPublicatieDatum(TDateTime v) { SetField(publicatieDatum_, v); }
  TDateTime Datum() const { return datum_; }
  void SetDatum(TDateTime v) { SetField(datum_, v); }
  TFixed Maximum() const { return maximum_; }
  virtual void SetMaximum(TFixed value);
  TTypeBeoordeling* TypeBeoordeling() const { return typeBeoordeling_; }
  void SetTypeBeoordeling(TTypeBeoordeling* v) { SetField(typeBeoordeling_, v); }
  TDateTime SynchronisatieOp() const { return synchronisatieOp_; }
  void SetSynchronisatieOp(TDateTime v) { SetField(synchronisatieOp_, v); }
  // Plain.
  bool SynchronisatieNodig() const { return synchronisatieNodig_; }
  void SetSynchronisatieNodig(bool v) { synchronisatieNodig_ = v; }

  TGroep* Groep() const { return groep_; }
  void SetGroep(TGroep* v);
  TVak* Vak() const { return vak_; }
  void SetVak(TVak* v);
  TBaseToets* VolgendeToets() const { return volgendeToets_; }
  void SetVolgendeToets(TBaseToets* v) { SetField(volgendeToets_, v); }
  // Stored directly by the row reader.
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t v) { flags_ = v; }

  // Fills, creates or empties the value object for the pupil; false when the
  // pupil has no value. Only calculated columns compute anything.
  virtual bool CalculatePunt(std::unique_ptr<TPuntValue>& value, TLeerling* leerling);
  virtual void SetValueType(TValueType type);
  virtual TValueType GetValueType() const { return vtUnknown; }
  virtual TPuntBron GetPuntBron() const { return pbOnbekend; }
  TValueType ValueType() const { return GetValueType(); }

  std::unique_ptr<TBaseToetsMemento> CreateToetsMemento() const;
  virtual void RestoreToetsMemento(const TBaseToetsMemento& memento);
  virtual bool CanDelete(std::string& reason);
  void FindDependentToetsen(std::vector<TBerekenToets*>& list) const;
  std::string GetGemiddelde() const;
  // The average of the column's numeric points that are not empty, among the
  // points of its group's list; found through the points that refer to the
  // column, so no walk over the group's points. With `skipDeleted` points
  // marked for deletion or deleted do not count. False when none counts.
  bool Gemiddelde(TFixed& average, bool skipDeleted) const;
  std::string FormatValue(TFixed value) const { return FormatPunt(value); }
  int GetFieldBounds(const std::string& fieldName) const;
  void DeletePunten();
  // Every point that names this column.
  const TPuntReferrers& ReferringPunten() const { return puntReferrers_; }
  void SetDeleted(bool value);
  bool Deleted() const { return IsDeletedState(*this); }
  void SetDirty(bool value);

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;

protected:
  virtual std::unique_ptr<TBaseToetsMemento> MementoClass() const;
  virtual void SaveToMemento(TBaseToetsMemento& memento) const;
  void RestoreBase(const TBaseToetsMemento& memento);
  void StoreMaximum(TFixed value) { maximum_ = value; }
  void TellGroepColumnsChanged();
  // As MarkDirty, for a field that no formula reads: calculated values stay.
  void MarkDirtyKeepingValues();
  // Formulas read whether a column is deleted, not whether it is saved.
  void CountStateChange(TPerObjectState from, TPerObjectState to) override;

private:
  bool genormeerd_ = false;
  std::string code_;
  std::string omschrijving_;
  int aangemaaktDoor_ = 0;
  TDateTime publicatieDatum_ = 0;
  TDateTime datum_ = 0;
  TFixed maximum_;
  TTypeBeoordeling* typeBeoordeling_ = nullptr;
  TDateTime synchronisatieOp_ = 0;
  bool synchronisatieNodig_ = false;
  TGroep* groep_ = nullptr;
  TVak* vak_ = nullptr;
  TBaseToets* volgendeToets_ = nullptr;
  uint32_t flags_ = 0;
  friend class TBasePunt;
  TPuntReferrers puntReferrers_{TPuntReferrers::prToets};
};

class TIngaveToets : public TBaseToets {
  NOTILO_TI_CLASS_PROPS(TIngaveToets, TBaseToets)
public:
  using TBaseToets::TBaseToets;

  void SetMaximum(TFixed value) override;
  void SetValueType(TValueType type) override;
  TValueType GetValueType() const override { return valueType_; }
  TPuntBron GetPuntBron() const override { return pbIngegeven; }
  TFixed Gewenst() const { return gewenst_; }
  void SetGewenst(TFixed value);
  const std::string& Competenties() const { return competenties_; }
  void SetCompetenties(const std::string& v) { SetField(competenties_, v); }
  bool HasNoPunten() const;

  void RestoreToetsMemento(const TBaseToetsMemento& memento) override;
  bool IsValid(TtiObjectErrors& errors) const override;

protected:
  std::unique_ptr<TBaseToetsMemento> MementoClass() const override;
  void SaveToMemento(TBaseToetsMemento& memento) const override;

private:
  TValueType valueType_ = vtUnknown;
  TFixed gewenst_;
  std::string competenties_;
};

// ---------------------------------------------------------------- formula bindings

class TToetsVariable : public TCustomVariable {
public:
  explicit TToetsVariable(TBaseToets* toets);
  TBaseToets* Toets() const { return toets_; }
  TFixed GetValue() const override { return TFixed::FromInt(1); }
  bool IsNull() const override { return false; }

private:
  TBaseToets* toets_;
};

class TToetsMaxVariable : public TToetsVariable {
public:
  using TToetsVariable::TToetsVariable;
  TFixed GetValue() const override;
  bool IsNull() const override;
};

// The pupil's value in the column; the point is looked up again whenever the
// point lists changed since it was found.
class TPuntToetsVariable : public TToetsVariable {
public:
  using TToetsVariable::TToetsVariable;
  TLeerling* Leerling() const { return leerling_; }
  void SetLeerling(TLeerling* leerling);
  TBasePunt* Punt() const;
  TFixed GetValue() const override;
  bool IsNull() const override;
  TFixed Evaluate(bool& isNull) const override;

protected:
  bool HasValue() const;

private:
  TBasePunt* FindPunt() const;
  TLeerling* leerling_ = nullptr;
  mutable TBasePunt* punt_ = nullptr;
  mutable uint64_t generation_ = 0;
};

class TPuntMaxToetsVariable : public TPuntToetsVariable {
public:
  using TPuntToetsVariable::TPuntToetsVariable;
  TFixed GetValue() const override;
  TFixed Evaluate(bool& isNull) const override;
};

// A formula bound to one calculated column: names bind to the numeric columns
// of the column's group and subject.
class TBerekenToetsExpression : public TExpression {
public:
  explicit TBerekenToetsExpression(TBerekenToets* toets) : toets_(toets) {}
  ~TBerekenToetsExpression() override;

  void Parse(const std::string& text) override;
  TCustomVariable* CreateVariable(const std::string& name) override;
  TBerekenToets* Toets() const { return toets_; }
  // The variables in the order they were made.
  const std::vector<std::unique_ptr<TToetsVariable>>& Variables() const { return variables_; }
  bool HasTable() const { return tableMade_; }
  // The tree's text, worked out once per parse; empty when the tree cannot be
  // written (a missing operand).
  const std::string& CachedText();
  bool CachedTextFailed() { CachedText(); return textFailed_; }

protected:
  virtual void InitVariables();
  virtual void ClearVariables();
  virtual std::unique_ptr<TToetsVariable> CreateToetsVariable(TBaseToets* toets) = 0;

private:
  TBerekenToets* toets_;
  std::vector<std::unique_ptr<TToetsVariable>> variables_;
  std::map<std::string, TToetsVariable*> table_;  // lower-cased code -> variable
  bool tableMade_ = false;
  bool textKnown_ = false;
  bool textFailed_ = false;
  std::string text_;
};

class TBerekenPuntExpression : public TBerekenToetsExpression {
public:
  using TBerekenToetsExpression::TBerekenToetsExpression;
  TLeerling* Leerling() const { return leerling_; }
  void SetLeerling(TLeerling* leerling);

protected:
  std::unique_ptr<TToetsVariable> CreateToetsVariable(TBaseToets* toets) override;
  TLeerling* leerling_ = nullptr;
};

class TValidateToetsExpression : public TBerekenToetsExpression {
public:
  using TBerekenToetsExpression::TBerekenToetsExpression;

protected:
  std::unique_ptr<TToetsVariable> CreateToetsVariable(TBaseToets* toets) override;
};

class TBerekenToetsMaxExpression : public TBerekenToetsExpression {
public:
  using TBerekenToetsExpression::TBerekenToetsExpression;

protected:
  std::unique_ptr<TToetsVariable> CreateToetsVariable(TBaseToets* toets) override;
};

class TBerekenToetsLLMaxExpression : public TBerekenPuntExpression {
public:
  using TBerekenPuntExpression::TBerekenPuntExpression;

protected:
  std::unique_ptr<TToetsVariable> CreateToetsVariable(TBaseToets* toets) override;
};

class TBerekenToets : public TBaseToets {
  NOTILO_TI_CLASS_PROPS(TBerekenToets, TBaseToets)
public:
  explicit TBerekenToets(TtiObject* owner = nullptr);
  ~TBerekenToets() override;

  TPuntBron GetPuntBron() const override { return pbBerekend; }
  TValueType GetValueType() const override { return vtNumerical; }
  bool Doorgestuurd() const { return (Flags() & 1u) != 0; }
  void SetDoorgestuurd(bool value);
  const std::string& Formule() const { return formule_; }
  void SetFormule(const std::string& text);
  TBronList* PeriodeBronnen() const { return periodeBronnen_.get(); }
  TBronList* VakOnderdeelBronnen() const { return vakOnderdeelBronnen_.get(); }
  TRapportPeriode* RapportPeriode() const { return rapportPeriode_.get(); }
  void SetRapportPeriode(std::unique_ptr<TRapportPeriode> periode);
  bool HasRapportPeriode() const { return rapportPeriode_ != nullptr; }
  bool Loading() const { return loading_; }
  void SetLoading(bool v) { loading_ = v; }

  void SetMaximum(TFixed value) override;
  bool CalculatePunt(std::unique_ptr<TPuntValue>& value, TLeerling* leerling) override;
  TBerekenToetsExpression* GetMaxExpression();
  virtual TFixed GetFormuleMaximum();
  virtual TFixed GetLeerlingMaximum(TLeerling* leerling);
  // Directly or through other calculated columns; ends on a cycle.
  virtual bool DependsOn(const TBaseToets* toets);
  bool ValidateFormule(TtiObjectErrors& errors, const std::string& text) const;
  bool CanDelete(std::string& reason) override;

  void RestoreToetsMemento(const TBaseToetsMemento& memento) override;
  bool IsValid(TtiObjectErrors& errors) const override;
  void DropExpressions();

protected:
  std::unique_ptr<TBaseToetsMemento> MementoClass() const override;
  void SaveToMemento(TBaseToetsMemento& memento) const override;

private:
  bool DependsOnVisiting(const TBaseToets* toets, std::vector<const TBerekenToets*>& visited);
  void CheckFormuleGeneration();
  bool Calculate(std::unique_ptr<TPuntValue>& value, TLeerling* leerling);

  std::string formule_;
  std::unique_ptr<TBronList> periodeBronnen_;
  std::unique_ptr<TBronList> vakOnderdeelBronnen_;
  std::unique_ptr<TRapportPeriode> rapportPeriode_;
  bool loading_ = false;
  std::unique_ptr<TBerekenPuntExpression> puntExpression_;
  std::unique_ptr<TBerekenToetsMaxExpression> maxExpression_;
  std::unique_ptr<TBerekenToetsLLMaxExpression> llMaxExpression_;
  uint64_t parsedGeneration_ = 0;
  int evaluating_ = 0;
};

// ---------------------------------------------------------------- points

class TPuntValue : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TPuntValue, TBaseObject)
public:
  using TBaseObject::TBaseObject;

  virtual TFixed GetAsFloat() const;
  virtual std::string GetAsString() const;
  virtual TtiObject* GetAsSymbol() const;
  TBasePunt* GetPunt() const;
  virtual void SetAsFloat(TFixed value);
  virtual void SetAsString(const std::string& text);
  virtual void SetAsSymbol(TtiObject* symbol);
  virtual TValueType GetValueType() const = 0;
  // A new value of the same kind holding the same value, owned by nobody.
  virtual std::unique_ptr<TPuntValue> Clone() const = 0;
  // Stores the other value through the setter of its kind.
  void StoreFrom(const TPuntValue& other);

protected:
  std::string FormatNumber(TFixed value) const;
  // A change of a point's value is one of its point's.
  void CountOwnChange() override;
  // Marks the value and tells the observers of its point as well: whoever
  // follows a point sees its value change without following the value.
  void ValueChanged();

private:
  friend class TBasePunt;
  TBasePunt* adoptedBy_ = nullptr;
};

class TFloatPuntValue : public TPuntValue {
  NOTILO_TI_CLASS(TFloatPuntValue, TPuntValue)
public:
  using TPuntValue::TPuntValue;
  TFixed GetAsFloat() const override { return value_; }
  void SetAsFloat(TFixed value) override;
  TValueType GetValueType() const override { return vtNumerical; }
  std::unique_ptr<TPuntValue> Clone() const override;
  bool IsValid(TtiObjectErrors& errors) const override;
  // Stores without marking: the calculated value of a formula.
  void StoreCalculated(TFixed value) { value_ = value; }

private:
  TFixed value_;
};

class TStringPuntValue : public TPuntValue {
  NOTILO_TI_CLASS(TStringPuntValue, TPuntValue)
public:
  using TPuntValue::TPuntValue;
  std::string GetAsString() const override { return value_; }
  void SetAsString(const std::string& text) override;
  TValueType GetValueType() const override { return vtCharacter; }
  std::unique_ptr<TPuntValue> Clone() const override;
  bool IsValid(TtiObjectErrors& errors) const override;

private:
  std::string value_;
};

class TSymbolPuntValue : public TPuntValue {
  NOTILO_TI_CLASS(TSymbolPuntValue, TPuntValue)
public:
  using TPuntValue::TPuntValue;
  TtiObject* GetAsSymbol() const override { return symbol_; }
  void SetAsSymbol(TtiObject* symbol) override;
  TValueType GetValueType() const override { return vtSymbol; }
  std::unique_ptr<TPuntValue> Clone() const override;
  bool IsValid(TtiObjectErrors& errors) const override;

private:
  TtiObject* symbol_ = nullptr;
};

class TBasePuntMemento {
public:
  virtual ~TBasePuntMemento() = default;
  std::string AfwezigheidsCode;
  std::string Commentaar;
  std::unique_ptr<TPuntValue> Value;
};

class TBerekenPuntMemento : public TBasePuntMemento {
public:
  bool TochIngegeven = false;
};

class TBasePunt : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TBasePunt, TBaseWithIDObject)
public:
  using TBaseWithIDObject::TBaseWithIDObject;
  ~TBasePunt() override;
  using inherited::Save;

  const std::string& AfwezigheidsCode() const { return afwezigheidsCode_; }
  void SetAfwezigheidsCode(const std::string& v) { SetField(afwezigheidsCode_, v); }
  const std::string& Commentaar() const { return commentaar_; }
  void SetCommentaar(const std::string& v) { SetField(commentaar_, v); }
  TValueType GetValueType() const;
  TPuntBron GetPuntBron() const;
  TLeerling* Leerling() const { return leerling_; }
  void SetLeerling(TLeerling* leerling);
  TBaseToets* Toets() const { return toets_; }
  void SetToets(TBaseToets* toets);
  // Plain: the factory's own link to the column.
  void SetToetsPlain(TBaseToets* toets);

  // The value object, made on first use by the column's value type.
  virtual TPuntValue* GetValue();
  // The value object as it is, without making or recalculating it.
  TPuntValue* CurrentValue() const { return value_.get(); }
  virtual bool IsEmpty();
  // A point of a calculated column.
  virtual bool IsBerekend() const { return false; }
  void ClearValue();
  std::string FormatValue(TFixed value) const;
  int GetFieldBounds(const std::string& fieldName) const;
  void SetDeleted(bool value);

  std::unique_ptr<TBasePuntMemento> CreatePuntMemento() const;
  virtual void RestorePuntMemento(const TBasePuntMemento& memento);

  bool IsValid(TtiObjectErrors& errors) const override;
  void Save(const std::string& connection, const std::string& layer) override;

protected:
  virtual std::unique_ptr<TBasePuntMemento> MementoClass() const;
  virtual void SaveToMemento(TBasePuntMemento& memento) const;
  void AdoptValue();
  // Counted for the point's pupil: only that pupil's calculated values may change.
  void CountOwnChange() override;
  void CountStateChange(TPerObjectState from, TPerObjectState to) override;
  std::unique_ptr<TPuntValue> value_;

private:
  friend class TBasePuntList;
  friend class TPuntReferrers;
  struct THolding {
    TBasePuntList* list;
    uint64_t seq;
  };
  // Takes the point out of the lookups that hold it while its pupil or column changes.
  void Rekey(TLeerling* leerling, TBaseToets* toets);
  // As Rekey, and moves the point to the referrers of its new pupil and column.
  void Relink(TLeerling* leerling, TBaseToets* toets);
  // The pupil or column is being freed.
  void Forget(TPuntReferrers::TRole role);

  std::string afwezigheidsCode_;
  std::string commentaar_;
  TLeerling* leerling_ = nullptr;
  TBaseToets* toets_ = nullptr;
  // The point's place among the referrers of its pupil and of its column, by role.
  size_t referrerPlaces_[2] = {0, 0};
  // One entry per place a point list holds this point, in the order they were added.
  std::vector<THolding> heldBy_;
};

class TIngavePunt : public TBasePunt {
  NOTILO_TI_CLASS(TIngavePunt, TBasePunt)
public:
  using TBasePunt::TBasePunt;
};

class TBerekenPunt : public TBasePunt {
  NOTILO_TI_CLASS_PROPS(TBerekenPunt, TBasePunt)
public:
  using TBasePunt::TBasePunt;

  bool TochIngegeven() const { return tochIngegeven_; }
  void SetTochIngegeven(bool value);
  TPuntValue* GetValue() override;
  bool IsEmpty() override;
  bool IsBerekend() const override { return true; }
  // Works the value out again, also when the kept one is still right.
  void Recalculate();
  void RestorePuntMemento(const TBasePuntMemento& memento) override;

protected:
  std::unique_ptr<TBasePuntMemento> MementoClass() const override;
  void SaveToMemento(TBasePuntMemento& memento) const override;

private:
  // No change the kept value depends on came after it was worked out.
  bool KeptValueHolds() const;
  // Works the value out unless the kept one still holds.
  void Calculate();
  bool tochIngegeven_ = false;
  // The model's change count when the value was worked out; 0 when unknown.
  uint64_t calculatedAt_ = 0;
};

// ---------------------------------------------------------------- visible columns

using TTrimesterSet = TEnumSet<int>;

// The trimester of a date: 0 for September to December, 2 after Easter Sunday
// until August, 1 otherwise.
int TrimesterOf(TDateTime datum);
// Easter Sunday of the Gregorian calendar.
TDateTime EasterSunday(int year);

class TBuildToetsList : public TBaseObject {
  NOTILO_TI_CLASS(TBuildToetsList, TBaseObject)
public:
  TBuildToetsList();
  ~TBuildToetsList() override;

  TBaseToetsList* Toetsen() const { return toetsen_; }
  void SetToetsen(TBaseToetsList* toetsen);
  TPuntBronSet PuntBronFilter() const { return puntBronFilter_; }
  void SetPuntBronFilter(TPuntBronSet filter);
  TTypeBeoordelingList* TypeBeoordelingFilter() const { return typeFilter_.get(); }
  TTrimesterSet TrimesterFilter() const { return trimesterFilter_; }
  void SetTrimesterFilter(TTrimesterSet filter);

  void Update(TtiObject* subject, TNotifyOperation operation) override;
  // Empties the target (which must not own columns) and fills it in display order.
  void Build(TBaseToetsList& target) const;
  virtual bool Accept(const TBaseToets& toets) const;

protected:
  virtual void DoChanged() { MarkDirty(); }
  void SignalChanged() { DoChanged(); }

private:
  TBaseToetsList* toetsen_ = nullptr;
  TPuntBronSet puntBronFilter_;
  std::unique_ptr<TTypeBeoordelingList> typeFilter_;
  TTrimesterSet trimesterFilter_{0, 1, 2};
};

}  // namespace notilo
