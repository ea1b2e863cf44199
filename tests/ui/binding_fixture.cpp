/*
 * Implements the window-test fixture. It holds a subject with a property of each kind the binding
 * views handle, plus that subject's validation rules, an item type with an owned child list, and
 * helpers that build a small gradebook. BindingTest registers the mediators after the base UI
 * setup. MakeGradebook installs a fresh global TNotilo in remote mode, and TearDown restores the
 * saved mode only when one was made. The Add and Set helpers attach tests, pupils and points to
 * the single group and subject MakeGradebook creates, so they must run after it.
 */
#include "tests/ui/binding_fixture.h"

#include <QPixmap>

#include "base/regional.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"
#include "ui/common/colors.h"

namespace notilo::testing {

const TtiPropertyTable& TBindingSubject::ClassProperties() {
  using C = TBindingSubject;
  // The table is built once, on the first call, and shared by every instance. Caption has only a
  // getter, so it cannot be set through the table.
  static const TtiPropertyTable table =
      tiProperties<C>()
          .Text("Naam", &C::Naam, &C::SetNaam, 20)
          .Integer("Aantal", &C::Aantal, &C::SetAantal)
          .Boolean("Actief", &C::Actief, &C::SetActief)
          .DateTime("Begin", &C::Begin, &C::SetBegin)
          .DateTime("Einde", &C::Einde, &C::SetEinde)
          .Fixed("Bedrag", &C::Bedrag, &C::SetBedrag)
          .Float("Factor", &C::Factor, &C::SetFactor)
          .Enumeration("Soort", {"bsEen", "bsTwee", "bsDrie"}, &C::Soort, &C::SetSoort)
          .Object("Keuze", &C::Keuze, &C::SetKeuze)
          .Text("Map", &C::Map, &C::SetMap)
          .Integer("Kleur", &C::Kleur, &C::SetKleur)
          .Text("Opmerking", &C::Opmerking, &C::SetOpmerking)
          .Text("Caption", &C::GetCaption);
  return table;
}

bool TBindingSubject::IsValid(TtiObjectErrors& errors) const {
  // Errors from an earlier call are cleared, so the result reflects this call only.
  errors.Clear();
  CheckNotEmpty(naam_, "Naam", errors);
  if (begin_ == 0) errors.AddError("Begin", "Begin is verplicht");
  // A date of 0 counts as empty. Einde 0 passes, but a set Einde before Begin fails, for example
  // Begin 45000 with Einde 44999.
  if (einde_ != 0 && einde_ < begin_) errors.AddError("Einde", "Einde ligt voor begin");
  if (kleur_ < 0) errors.AddError("Kleur", "Kleur ontbreekt");
  if (map_.find('?') != std::string::npos) errors.AddError("Map", "Ongeldige map");
  if (bedrag_ > TFixed::FromInt(100)) errors.AddError("Bedrag", "Bedrag te groot");
  // Every failing check adds its own error, so several properties can be flagged at once. The
  // subject is valid only when none was added.
  return errors.Count() == 0;
}

const TtiPropertyTable& TBindingItem::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TBindingItem>()
                                            .Text("Naam", &TBindingItem::Naam, &TBindingItem::SetNaam)
                                            .Boolean("Selected", &TBindingItem::Selected, &TBindingItem::SetSelected)
                                            .ObjectList("Children", &TBindingItem::Children);
  return table;
}

TBaseObjectList* TBindingItem::EnsureChildren() {
  // The list is created on the first request as an owning list with this item as parent.
  // Children() returns null until then.
  if (!children_) children_ = std::make_unique<TBaseObjectList>(this, true);
  return children_.get();
}

void BindingTest::SetUp() {
  UiTest::SetUp();
  RegisterMediators();
  RegisterFallBackMediators();
}

void BindingTest::TearDown() {
  // Only MakeGradebook sets notilo, so tests without a gradebook leave GRemoteMode and the global
  // gradebook alone.
  if (notilo != nullptr) {
    SetGNotilo(nullptr);
    GRemoteMode = savedRemoteMode_;
  }
  UiTest::TearDown();
}

void BindingTest::MakeGradebook() {
  // The mode is saved before being forced on, so TearDown can restore whatever it was.
  savedRemoteMode_ = GRemoteMode;
  GRemoteMode = true;
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  type = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  type->SetCode("TOETS");
  type->SetOmschrijving("Toets");
  groep = notilo->Groepen()->AddGroep(true);
  groep->SetOmschrijving("3A wiskunde");
  vak = groep->Vakken()->AddVak(true);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");
  vak->SetGroep(groep);
}

TIngaveToets* BindingTest::AddIngave(const std::string& code, double maximum, TValueType valueType) {
  auto toets = std::make_unique<TIngaveToets>();
  toets->InitNew();
  TIngaveToets* raw = toets.get();
  // The group's test list takes ownership, and raw stays usable while the group holds it.
  groep->Toetsen()->Add(std::move(toets));
  raw->SetGroep(groep);
  raw->SetVak(vak);
  raw->SetCode(code);
  raw->SetOmschrijving("Toets " + code);
  raw->SetTypeBeoordeling(type);
  raw->SetValueType(vtNumerical);
  raw->SetMaximum(TFixed::FromDouble(maximum));
  raw->SetValueType(valueType);
  return raw;
}

TLeerling* BindingTest::AddLeerling(const std::string& naam) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  leerling->SetNaam(naam);
  leerling->SetVoornaam("Jan");
  leerling->AddToGroep(groep, 0);
  return leerling;
}

TBasePunt* BindingTest::SetPunt(TLeerling* leerling, TBaseToets* toets, double value) {
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
  punt->SetLeerling(leerling);
  // The point is listed both in the gradebook's points and in the group's, and its value is set
  // after both.
  groep->Punten()->Add(static_cast<TtiObject*>(punt));
  punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
  return punt;
}

// Grabs the widget as it would paint now, so it should be shown and laid out, and point must lie
// inside it.
QColor PaintedColorAt(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

bool ShowsValidationError(const QWidget& widget, QPalette::ColorRole role) {
  // The comparison is exact: any other colour counts as no validation error.
  return widget.palette().color(role) == fromTColor(ValidationErrorColor);
}

}  // namespace notilo::testing
