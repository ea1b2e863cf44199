#pragma once
// Views of the administration's records (synchronisation and upload dialogs)
// and of the program settings (configuration dialog).
#include <memory>
#include <string>

#include "core/baseopf.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"

namespace notilo {

// One candidate source of the administration.
class TDisplayBronData : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayBronData, TBaseObject)

public:
  explicit TDisplayBronData(TBronData* data) : data_(data) {}
  TBronData* Data() const { return data_; }

  std::string GetBronType() const;
  std::string GetCode() const;
  std::string GetOmschrijving() const;

private:
  TBronData* data_;
};

// Takes over a record list and holds one view per record, sorted by code.
class TDisplayBronDataList : public TBaseObjectList {
  NOTILO_TI_CLASS(TDisplayBronDataList, TBaseObjectList)

public:
  explicit TDisplayBronDataList(std::unique_ptr<TBronDataList> list);
  ~TDisplayBronDataList() override;

  TBronDataList* BronDataList() const { return list_.get(); }
  TDisplayBronData* GetItems(int index) const;
  void Fill();

private:
  std::unique_ptr<TBronDataList> list_;
};

// One pupil of an administration source.
class TDisplayBronLeerling : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayBronLeerling, TBaseObject)

public:
  explicit TDisplayBronLeerling(TBronLeerling* data) : data_(data) {}
  TBronLeerling* Data() const { return data_; }

  std::string GetNaam() const;
  std::string GetVoornaam() const;
  std::string GetGeboortedatum() const;
  std::string GetStamboeknummer() const;

private:
  TBronLeerling* data_;
};

// A read-write view of the program settings; the dialog saves them.
class TDisplayEnvironment : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayEnvironment, TBaseObject)

public:
  explicit TDisplayEnvironment(TEnvironment* environment) : env_(environment) {}
  TEnvironment* Environment() const { return env_; }

private:
  friend struct TDisplayEnvironmentProps;
  void changed();

  TEnvironment* env_;
};

// One row of the upload grid: a pupil and the record sent for that pupil.
class TDisplayUploadPunt : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayUploadPunt, TBaseObject)

public:
  TDisplayUploadPunt(TPuntData* data, TLid* lid) : data_(data), lid_(lid) {}
  TPuntData* Data() const { return data_; }
  TLid* Lid() const { return lid_; }

  std::string GetLeerling() const;
  std::string GetKlas() const;
  std::string GetNummer() const;
  std::string GetWaarde() const;
  // A decimal number in the regional format; EConvertError otherwise, the
  // record keeping its value.
  void SetWaarde(const std::string& value);
  std::string GetCommentaar() const;
  void SetCommentaar(const std::string& value);

private:
  TPuntData* data_;
  TLid* lid_;
};

class TDisplayKlasVakonderdelen;

// One report subject part offered for a class.
class TDisplayVakOnderdeelData : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayVakOnderdeelData, TBaseObject)

public:
  TDisplayVakOnderdeelData(TDisplayKlasVakonderdelen* owner, TVakOnderdeelData* data) : owner_(owner), data_(data) {}
  TVakOnderdeelData* Data() const { return data_; }

  std::string GetVakOnderdeelCode() const;
  std::string GetVakOnderdeel() const;
  std::string GetVakCode() const;
  std::string GetVak() const;
  bool IsChosen() const;
  void SetChosen(bool value);

private:
  TDisplayKlasVakonderdelen* owner_;
  TVakOnderdeelData* data_;
};

// One class of the group with the report subject parts offered for it and
// the part chosen.
class TDisplayKlasVakonderdelen : public TBaseObject {
  NOTILO_TI_CLASS(TDisplayKlasVakonderdelen, TBaseObject)

public:
  explicit TDisplayKlasVakonderdelen(std::unique_ptr<TVakOnderDeelDataList> list);
  ~TDisplayKlasVakonderdelen() override;

  std::string Klas;
  int KlasID = 0;

  TVakOnderDeelDataList* VakOnderdeelDataList() const { return list_.get(); }
  TDisplayVakOnderdeelData* GetVakOnderdelen(int index) const;
  int GetVakOnderdeelCount() const;
  TVakOnderdeelData* Chosen() const { return chosen_; }
  bool HasChosen() const { return chosen_ != nullptr; }
  void SetChosen(TVakOnderdeelData* data);

private:
  std::unique_ptr<TVakOnderDeelDataList> list_;
  std::vector<std::unique_ptr<TDisplayVakOnderdeelData>> views_;
  TVakOnderdeelData* chosen_ = nullptr;
};

// The classes of the group.
class TDisplaySelectKlasVakken : public TBaseObjectList {
  NOTILO_TI_CLASS(TDisplaySelectKlasVakken, TBaseObjectList)

public:
  TDisplaySelectKlasVakken() = default;

  TDisplayKlasVakonderdelen* GetItems(int index) const;
  // The index of the last class with the ID; -1 when there is none.
  int IndexOfKlas(int klasID) const;
  // The names of the classes without a chosen part, joined by ", ".
  std::string GetUnchosenKlassen() const;
  bool AllChosen() const;
};

}  // namespace notilo
