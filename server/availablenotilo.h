#pragma once
// The gradebooks the web service offers the logged-on teacher, read from the
// resource "notilo" whatever the persistence mode.
#include <memory>
#include <string>

#include "opf/tiobject.h"
#include "server/restvisitor.h"

namespace notilo {

class TDatabank;
class TNotilo;

class TAvailableNotilo : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TAvailableNotilo, TtiObject)
public:
  using TtiObject::TtiObject;

  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& value);
  int OwnerID() const { return ownerID_; }
  void SetOwnerID(int value);
  int Schooljaar() const { return schooljaar_; }
  void SetSchooljaar(int value);
  // "%s (schooljaar: %d)".
  std::string Caption() const override;
  // The server ID to open.
  int64_t GetID() const;

private:
  std::string description_;
  int ownerID_ = 0;
  int schooljaar_ = 0;
};

class TAvailableNotiloList : public TtiObjectList {
  NOTILO_TI_CLASS(TAvailableNotiloList, TtiObjectList)
public:
  using TtiObjectList::TtiObjectList;

  TAvailableNotilo* GetItems(int index) const { return ItemAs<TAvailableNotilo>(index); }
  void Add(std::unique_ptr<TAvailableNotilo> item) { TtiObjectList::Add(std::move(item)); }
  // Runs "LoadAvailNotiloList". The service's answer that it has no resource
  // "notilo" becomes a message for the teacher (an ENotilo).
  void Read();
  // The last item with the name (ASCII case ignored) in the school year.
  TAvailableNotilo* FindByName(const std::string& name, int schooljaar) const;
};

class TVisNotilo_ReadList : public TRESTVisitorSelect {
  NOTILO_REST_VISITOR(TVisNotilo_ReadList)
public:
  bool AcceptVisitor() override;
  void MapRowToObject(const TJSONRow& row) override;
};

// The class-to-resource registrations of this module.
void RegisterAvailableNotiloMappings();

// The server ID of the teacher's gradebook with that name in that school year,
// 0 when the server has none.
int64_t FindServerNotiloID(const std::string& name, int schooljaar);
// Gives an entry that has no server ID yet (one named on the command line or
// in the configuration) the ID of the server's gradebook of the same name and
// school year, so that it is opened instead of made anew. True when found.
bool ResolveServerDatabank(TDatabank& entry);

// Creates the gradebook's record on the server; its new ID.
int64_t PostNotilo(TRESTConnection& connection, const TNotilo& notilo);
// Marks the server's record of the gradebook deleted; the record stays.
void DeleteNotilo(TRESTConnection& connection, int64_t id);

}  // namespace notilo
