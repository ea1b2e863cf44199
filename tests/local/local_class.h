#pragma once
// A class as the local store's tests and benchmarks fill it: one group of
// many pupils with one subject and one entered test, all new.
#include <memory>
#include <string>

#include "core/mdlnotilo.h"
#include "core/mdlnotilo_toets.h"

namespace notilo {

// Adds the group, its `pupils` members, subject `vakCode` and the numerical
// test `toetsCode` (maximum 20) to the gradebook; the test is returned.
inline TIngaveToets* AddClassWithOneTest(TNotilo& notilo, int pupils, const std::string& vakCode,
                                         const std::string& toetsCode) {
  TGroep* groep = notilo.Groepen()->AddGroep(true);
  groep->SetOmschrijving("Iedereen");
  TVak* vak = groep->Vakken()->AddVak(true);
  vak->SetGroep(groep);
  vak->SetCode(vakCode);
  for (int i = 0; i < pupils; ++i) {
    TLeerling* leerling = notilo.Leerlingen()->AddLeerling(true);
    leerling->SetNaam("Leerling " + std::to_string(i));
    leerling->AddToGroep(groep, 0);
  }
  auto owned = std::make_unique<TIngaveToets>();
  TIngaveToets* toets = owned.get();
  groep->Toetsen()->Add(std::unique_ptr<TtiObject>(std::move(owned)));
  toets->InitNew();
  toets->SetGroep(groep);
  toets->SetVak(vak);
  toets->SetCode(toetsCode);
  toets->SetValueType(vtNumerical);
  toets->SetMaximum(TFixed::FromInt(20));
  return toets;
}

}  // namespace notilo
