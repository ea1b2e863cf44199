#pragma once
// A small open gradebook for window tests: one group with one subject and an
// evaluation type; pupils (with their membership), tests and points get IDs
// of their own, as stored objects have.
#include <memory>
#include <string>

#include "base/datetime.h"
#include "core/mdlnotilo.h"

namespace notilo::testing {

class TSmallGradebook {
public:
  // Makes a fresh current gradebook; the destructor closes it.
  TSmallGradebook(const std::string& groepOmschrijving, const std::string& typeCode,
                  const std::string& typeOmschrijving);
  ~TSmallGradebook();
  TSmallGradebook(const TSmallGradebook&) = delete;
  TSmallGradebook& operator=(const TSmallGradebook&) = delete;

  TLeerling* AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas, int nummer,
                         const std::string& stamboek = "");
  // A test of the subject with the evaluation type.
  template <class T>
  T* NewToets(const std::string& code, const std::string& omschrijving, TDateTime datum);
  // A stored point of the pupil in the test, without a value.
  TBasePunt* AddPunt(TBaseToets* toets, TLeerling* leerling);
  TLid* LidOf(TLeerling* leerling) const;

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;

private:
  int nextID_ = 5000;
};

template <class T>
T* TSmallGradebook::NewToets(const std::string& code, const std::string& omschrijving, TDateTime datum) {
  auto owned = std::make_unique<T>();
  T* toets = owned.get();
  toets->OID().SetAsInt64(++nextID_);
  groep->Toetsen()->Add(std::move(owned));
  toets->SetGroep(groep);
  toets->SetVak(vak);
  toets->SetCode(code);
  toets->SetOmschrijving(omschrijving);
  toets->SetDatum(datum);
  toets->SetTypeBeoordeling(type);
  return toets;
}

}  // namespace notilo::testing
