#pragma once
// The gradebooks the web service holds for the teacher, as its list call reads
// them, and the records of a report-point upload.
#include <string>
#include <vector>

#include "base/datetime.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"
#include "server/restrow.h"

namespace notilo {

// One gradebook on the server; its OID is the server's ID.
class TServerNotilo : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TServerNotilo, TBaseObject)
public:
  using TBaseObject::TBaseObject;

  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& v) { SetField(description_, v); }
  int32_t Schooljaar() const { return schooljaar_; }
  void SetSchooljaar(int32_t v) { SetField(schooljaar_, v); }
  const std::string& NewDescription() const { return newDescription_; }
  void SetNewDescription(const std::string& v) { SetField(newDescription_, v); }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& v) { SetField(fileName_, v); }
  TDateTime LastModified() const { return lastModified_; }
  void SetLastModified(TDateTime v) { SetField(lastModified_, v); }
  TDateTime CreatedOn() const { return createdOn_; }
  void SetCreatedOn(TDateTime v) { SetField(createdOn_, v); }

private:
  template <class T>
  void SetField(T& field, const T& value) {
    if (field == value) return;
    field = value;
    MarkDirty();
  }

  std::string description_;
  int32_t schooljaar_ = 0;
  std::string newDescription_;
  std::string fileName_;
  TDateTime lastModified_ = 0;
  TDateTime createdOn_ = 0;
};

class TServerNotiloList : public TBaseObjectList {
  NOTILO_TI_CLASS(TServerNotiloList, TBaseObjectList)
public:
  TServerNotiloList() : TBaseObjectList(nullptr, true) {}
  TServerNotilo* GetItems(int i) const { return ItemAs<TServerNotilo>(i); }
  // The last item whose description equals the name ignoring ASCII case; -1 when none.
  int IndexOfDescription(const std::string& name) const;
};

// One element, at position `index` from 0, of the gradebook list: a deleted
// gradebook adds its name to `deleted`, a live one an item to `list`.
// Raises ENotilo "Element %d in lijst notilojes is ongeldig: " for an element
// that is no object and EConvertError for a missing or mistyped member.
void ReadServerNotilo(const TJSONData& element, int index, TServerNotiloList& list, std::vector<std::string>& deleted);

// The maximum report points are expressed against: the column's own maximum,
// decimals and all, so that the administration gets the percentage the grid
// shows; 100 (and *defaulted set) for a maximum that is not above 0.
TFixed UploadMaximum(TFixed maximum, bool* defaulted = nullptr);
// The "Punt" of an upload record: -1 without a point or for an empty one,
// minus the character code of the upper-cased first letter of an absence
// code, else the value as a percentage of `maximum` (see UploadMaximum),
// unrounded: the double nearest to the exact decimal quotient.
double UploadPuntWaarde(TBasePunt* punt, TFixed maximum);

// The upload record of one report point; the comment travels in Windows-1252.
TJSONData PuntDataToJSON(const TPuntData& punt);
TJSONData PuntDataListToJSON(const TPuntDataList& list);

}  // namespace notilo
