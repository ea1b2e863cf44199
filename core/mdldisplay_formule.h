#pragma once
// The formula of a calculated column as a list of weighted columns, written
// as (w*'CODE')+(w*'CODE')+... and read back from such a text.
#include <string>

#include "base/fixedpoint.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"

namespace notilo {

// One weighted column of a formula.
class TDisplayFormuleItem : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayFormuleItem, TBaseObject)

public:
  TDisplayFormuleItem() = default;

  TFixed Weight() const { return weight_; }
  void SetWeight(TFixed value);
  TBaseToets* Toets() const { return toets_; }
  void SetToets(TBaseToets* toets);

  std::string GetCode() const;
  TFixed GetMaximum() const;
  std::string GetTypeBeoordeling() const;
  std::string GetCaption() const;
  std::string Caption() const override { return GetCaption(); }

private:
  TFixed weight_ = TFixed::FromInt(1);
  TBaseToets* toets_ = nullptr;
};

class TDisplayFormuleList : public TBaseObjectList {
  NOTILO_TI_CLASS(TDisplayFormuleList, TBaseObjectList)

public:
  TDisplayFormuleList() = default;

  // The calculated column whose group and subject the codes belong to.
  TBerekenToets* BerekenToets = nullptr;

  TDisplayFormuleItem* GetItems(int index) const;
  std::string GetFormule() const;
  // Replaces the items by those read from the text. Raises Exception for a
  // code the subject does not have; the items read before it stay.
  void SetFormule(const std::string& formule);
  TDisplayFormuleItem* AddToets(TBaseToets* toets);
  TBaseToets* GetToets(int index) const;

private:
  void ParseTerm(const std::string& term);
};

}  // namespace notilo
