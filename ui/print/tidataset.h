#pragma once
// Report datasets: lists of persistent objects offered to the report engine as
// records. The fields are the published properties of a given class (with
// those of object-valued properties up to ObjectDepth levels deep), so a
// template names the properties of the print rows as its fields. The datasets
// only read; nothing in the program edits through them.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/exceptions.h"
#include "opf/tiobject.h"
#include "report/rptdata.h"

namespace notilo {

// A refusal of a dataset: a class without a field map, a missing class.
NOTILO_DECLARE_EXCEPTION(EDatabaseError, Exception);

enum TFieldType {
  ftInteger,
  ftLargeint,
  ftString,
  ftBoolean,
  ftDateTime,
  ftFloat,
  ftCurrency,
  ftMemo,
  ftDataSet
};

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;  // characters of a string field
};

// The class whose published properties become the fields.
struct TtiClassRef {
  const char* Name = nullptr;
  const TtiPropertyTable* Properties = nullptr;
  bool Assigned() const { return Properties != nullptr; }
};

template <class T>
TtiClassRef tiClassOf() {
  static_assert(std::is_base_of_v<TtiObject, T>, "a dataset shows objects of the persistence framework");
  return {T::StaticClassName(), &T::ClassProperties()};
}

class TTiCustomDataset : public TReportDataSource {
public:
  explicit TTiCustomDataset(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  const TtiClassRef& ObjectClass() const { return objectClass_; }
  // Closes the dataset.
  void SetObjectClass(const TtiClassRef& objectClass);
  int ObjectDepth() const { return objectDepth_; }
  // A new depth closes the dataset and makes the fields again.
  void SetObjectDepth(int depth);
  int StringWidth() const { return stringWidth_; }
  void SetStringWidth(int width) { stringWidth_ = width; }

  const std::string& SortProperty() const { return sortProperty_; }
  bool Ascending() const { return ascending_; }
  // Sorts again when the direction changes and a sort property is set.
  void SetAscending(bool ascending);
  // The current sort property (ignoring case) reverses the direction; another
  // becomes the sort property, ascending. Then the records are sorted.
  void SortBy(const std::string& propertyName);

  // Raises EDatabaseError "<name>.ObjectClass is not assigned" without a class.
  void Open();
  void Close();
  bool Active() const { return active_; }

  const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
  // The field map: names in capitals below the first level, each with the
  // position of its parent entry (-1 for none).
  const std::vector<std::pair<std::string, int>>& FieldMap() const { return fieldMap_; }

  // The object of the current record; nullptr at either end or when closed.
  virtual TtiObject* CurrentObject() const = 0;
  virtual int RecordCount() const = 0;
  // From 1; 0 without a current record.
  virtual int RecNo() const = 0;
  virtual void Last() = 0;
  virtual void Prior() = 0;
  virtual bool Bof() const = 0;

  // TReportDataSource
  std::vector<std::string> FieldNames() const override;
  TReportValue FieldValue(int index) const override;
  // The list object of a data-set field; nullptr otherwise.
  TtiObject* FieldObject(int index) const;

protected:
  // The objects the fields are made from when they follow object properties.
  virtual std::vector<TtiObject*> SampleObjects() const = 0;
  // The list to sort; nullptr when there is nothing to sort.
  virtual TtiObjectList* SortList() const { return nullptr; }
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;

private:
  struct TResolved {
    const TtiObject* Object = nullptr;
    const TtiProperty* Property = nullptr;
  };

  void BuildFieldDefs();
  void AddFields(const TtiPropertyTable& table, const std::vector<TtiObject*>& samples, const std::string& prefix,
                 int depth, int parent);
  // The object and property holding a value by the name of a field or property.
  TResolved Resolve(const TtiObject& object, const std::string& name) const;
  void Sort();

  std::string name_;
  TtiClassRef objectClass_;
  int objectDepth_ = 0;
  int stringWidth_ = 255;
  std::string sortProperty_;
  bool ascending_ = false;
  bool active_ = false;
  std::vector<TFieldDef> fieldDefs_;
  std::vector<std::pair<std::string, int>> fieldMap_;
};

// A list of objects, one record per object, in list order; objects marked for
// deletion or deleted are passed over unless ShowDeleted.
class TTiDataset : public TTiCustomDataset {
public:
  using TFilterRecordEvent = std::function<bool(TTiDataset& dataset, TtiObject& object)>;

  using TTiCustomDataset::TTiCustomDataset;

  TtiObjectList* ObjectList() const { return list_; }
  // Not owned.
  void SetObjectList(TtiObjectList* list);

  bool ShowDeleted = false;
  bool Filtered = false;
  // Answers whether the record is shown.
  TFilterRecordEvent OnFilterRecord;

  TtiObject* CurrentObject() const override;
  int RecordCount() const override;
  int RecNo() const override;
  void First() override;
  void Next() override;
  void Last() override;
  void Prior() override;
  bool Eof() const override;
  bool Bof() const override;

protected:
  std::vector<TtiObject*> SampleObjects() const override;
  TtiObjectList* SortList() const override { return list_; }
  void InternalOpen() override;
  void InternalClose() override;

private:
  bool Accepted(int index) const;
  // The first accepted position from `from` in steps of `step`; -1 or Count when none.
  int Seek(int from, int step) const;

  TtiObjectList* list_ = nullptr;
  int current_ = -1;
  bool eof_ = true;
  bool bof_ = true;
};

// One object as one record.
class TTiRecordDataset : public TTiCustomDataset {
public:
  using TTiCustomDataset::TTiCustomDataset;

  TtiObject* Object() const { return object_; }
  // Not owned; shown from its start when the dataset is open.
  void SetObject(TtiObject* object);

  TtiObject* CurrentObject() const override;
  int RecordCount() const override { return Active() && object_ ? 1 : 0; }
  int RecNo() const override { return CurrentObject() ? 1 : 0; }
  void First() override;
  void Next() override;
  void Last() override { First(); }
  void Prior() override;
  bool Eof() const override;
  bool Bof() const override;

protected:
  std::vector<TtiObject*> SampleObjects() const override;
  void InternalOpen() override { First(); }
  void InternalClose() override { position_ = -1; }

private:
  TtiObject* object_ = nullptr;
  int position_ = -1;  // -1 before the object, 0 on it, 1 after it
};

}  // namespace notilo
