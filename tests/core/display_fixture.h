#pragma once
// A small gradebook for the display-object tests: one group with one subject,
// three pupils (one of them hidden), an entered numeric column, a letters
// column and a calculated column over the numeric one.
#include <map>
#include <string>
#include <vector>

#include "base/fixedpoint.h"
#include "core/mdlnotilo.h"
#include "opf/tiobject.h"

namespace notilo {

TFixed DispFx(const char* text);

// Counts the notifications it hears.
class TCountingObserver : public TtiObserver {
public:
  void Update(TtiObject*, TNotifyOperation) override { ++count; }
  int count = 0;
};

class TDisplayFixture {
public:
  TDisplayFixture();
  ~TDisplayFixture();
  TDisplayFixture(const TDisplayFixture&) = delete;
  TDisplayFixture& operator=(const TDisplayFixture&) = delete;

  TLeerling* AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas, int nummer);
  TIngaveToets* AddIngaveToets(const std::string& code, TValueType type, TFixed maximum);
  TBerekenToets* AddBerekenToets(const std::string& code, const std::string& formule);
  // A stored point (clean, with an OID) of the pupil in the column.
  TBasePunt* AddPunt(TBaseToets* toets, TLeerling* leerling);
  TBasePunt* AddFloatPunt(TBaseToets* toets, TLeerling* leerling, const char* value);
  TLid* LidOf(TLeerling* leerling) const { return leden.at(leerling); }
  // Every published property's name, in table order.
  static std::vector<std::string> PropertyNames(const TtiObject& obj);
  // Every published property as text, by name.
  static std::map<std::string, std::string> Texts(const TtiObject& obj);

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;
  TLeerling* dubois = nullptr;
  TLeerling* dupont = nullptr;
  TLeerling* verborgen = nullptr;
  TIngaveToets* t1 = nullptr;
  TIngaveToets* letters = nullptr;
  std::map<TLeerling*, TLid*> leden;

private:
  template <class T>
  T* addToets(const std::string& code, const std::string& omschrijving);

  char oldSeparator_;
  std::string oldDateFormat_;
  int nextID_ = 1000;
};

}  // namespace notilo
