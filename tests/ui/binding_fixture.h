#pragma once
// Window tests of the property binding: a subject with a property of every
// kind the views handle and a small open gradebook (one group, one subject,
// an evaluation type) for the test-column views.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <string>

#include "core/baseopf.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_toets.h"
#include "tests/ui/ui_fixture.h"

namespace notilo::testing {

enum TBindingSoort { bsEen, bsTwee, bsDrie };

// Naam must not be empty; Begin must hold a date; Einde may be empty but not
// before Begin; Kleur and Map must not be negative / contain "?"; Bedrag at most 100.
class TBindingSubject : public TBaseWithIDObject {
  NOTILO_TI_CLASS_PROPS(TBindingSubject, TBaseWithIDObject)
public:
  std::string Naam() const { return naam_; }
  void SetNaam(const std::string& v) { SetField(naam_, v); }
  int Aantal() const { return aantal_; }
  void SetAantal(int v) { SetField(aantal_, v); }
  bool Actief() const { return actief_; }
  void SetActief(bool v) { SetField(actief_, v); }
  TDateTime Begin() const { return begin_; }
  void SetBegin(TDateTime v) { SetField(begin_, v); }
  TDateTime Einde() const { return einde_; }
  void SetEinde(TDateTime v) { SetField(einde_, v); }
  TFixed Bedrag() const { return bedrag_; }
  void SetBedrag(TFixed v) { SetField(bedrag_, v); }
  double Factor() const { return factor_; }
  void SetFactor(double v) { SetField(factor_, v); }
  TBindingSoort Soort() const { return soort_; }
  void SetSoort(TBindingSoort v) { SetField(soort_, v); }
  TtiObject* Keuze() const { return keuze_; }
  void SetKeuze(TtiObject* v) { SetField(keuze_, v); }
  std::string Map() const { return map_; }
  void SetMap(const std::string& v) { SetField(map_, v); }
  int Kleur() const { return kleur_; }
  void SetKleur(int v) { SetField(kleur_, v); }
  std::string Opmerking() const { return opmerking_; }
  void SetOpmerking(const std::string& v) { SetField(opmerking_, v); }
  std::string GetCaption() const { return "Subject " + naam_; }
  std::string Caption() const override { return GetCaption(); }

  bool IsValid(TtiObjectErrors& errors) const override;

private:
  std::string naam_ = "Piet";
  int aantal_ = 0;
  bool actief_ = false;
  TDateTime begin_ = 45000;
  TDateTime einde_ = 0;
  TFixed bedrag_;
  double factor_ = 0;
  TBindingSoort soort_ = bsEen;
  TtiObject* keuze_ = nullptr;
  std::string map_;
  int kleur_ = 0;
  std::string opmerking_;
};

// A subclass, for rows that accept only the base class or only the subclass.
class TBindingChild : public TBindingSubject {
  NOTILO_TI_CLASS(TBindingChild, TBindingSubject)
};

// A named item of the candidate lists.
class TBindingItem : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TBindingItem, TBaseObject)
public:
  explicit TBindingItem(const std::string& naam = "", bool selected = false) : naam_(naam), selected_(selected) {}
  const std::string& Naam() const { return naam_; }
  void SetNaam(const std::string& v) {
    naam_ = v;
    MarkDirty();
  }
  bool Selected() const { return selected_; }
  void SetSelected(bool v) {
    selected_ = v;
    Changed();
  }
  TBaseObjectList* Children() const { return children_.get(); }
  // Makes the child list (owning) on first use.
  TBaseObjectList* EnsureChildren();

private:
  std::string naam_;
  bool selected_ = false;
  std::unique_ptr<TBaseObjectList> children_;
};

// Window tests with the mediators registered and, on demand, a gradebook.
class BindingTest : public UiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Makes an open gradebook with one group, one subject and an evaluation type.
  void MakeGradebook();
  TIngaveToets* AddIngave(const std::string& code, double maximum, TValueType valueType = vtNumerical);
  TLeerling* AddLeerling(const std::string& naam);
  TBasePunt* SetPunt(TLeerling* leerling, TBaseToets* toets, double value);

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;

private:
  bool savedRemoteMode_ = true;
};

// The colour of the pixel in the middle of a grabbed widget (after it is shown).
QColor PaintedColorAt(QWidget& widget, QPoint point);
// True when the role of the widget's palette is the validation yellow.
bool ShowsValidationError(const QWidget& widget, QPalette::ColorRole role = QPalette::Base);

}  // namespace notilo::testing
