#pragma once
// REST visitors of the code lists on "NotiloParameter": colours, and the
// shared reader and writer that absence codes and evaluation types use too.
// "ParameterType" tells the three kinds apart.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

// Reads the items of one kind into the visited list. Colours are also found by
// their code, so that a colour the program made before it was read is reused.
template <class TList, class TItem, bool FindByCode>
class TVisCodeKleur_ReadList : public TRESTVisitorSelect {
public:
  bool AcceptVisitor() override { return AcceptClassInState<TList>({posEmpty}); }
  std::string GetQueryParams() override {
    return std::string("ParameterType=") + TItem::StaticParameterType() + "&Notilo=" + std::to_string(GetNotiloID());
  }
  void MapRowToObject(const TJSONRow& row) override;
};

// Code, description, "Extra" (the colour or value), the kind and the gradebook.
void CodeKleurToRow(const TCodeKleur& item, int64_t notiloID, TJSONData& row);

// The writers of a code-list entry find its row again by its kind and code.
template <class TItem>
class TVisCodeKleur_Finder : public TRESTVisitorUpdate {
public:
  std::string CreatedRowQuery() override {
    return std::string("ParameterType=") + TItem::StaticParameterType() + "&" + NotiloQuery(*this);
  }
  bool IsCreatedRow(const TJSONData& row) override {
    const auto& item = *static_cast<const TCodeKleur*>(this->Visited());
    return RowString(row, "ParameterType") == item.ParameterType() && RowString(row, "Code") == item.Code();
  }
  // A lost create is known by the code it sent, whatever the code is now.
  bool IsSentRow(const TJSONData& row, const TJSONData& sent) override {
    return RowsShareText(row, sent, "ParameterType") && RowsShareText(row, sent, "Code");
  }
  bool KeysMayChange() override { return true; }
};

template <class TItem, TPerObjectState State>
class TVisCodeKleur_Writer : public TRESTEntityWriter<TItem, State, TVisCodeKleur_Finder<TItem>> {
public:
  void MapObjectToRow(TJSONData& row) override {
    CodeKleurToRow(*static_cast<const TCodeKleur*>(this->Visited()), this->GetNotiloID(), row);
  }
};

class TVisKleur_ReadList : public TVisCodeKleur_ReadList<TKleurList, TKleur, true> {
  NOTILO_REST_VISITOR(TVisKleur_ReadList)
};
class TVisKleur_Delete : public TRESTEntityWriter<TKleur, posDelete, TVisCodeKleur_Finder<TKleur>> {
  NOTILO_REST_VISITOR(TVisKleur_Delete)
};
class TVisKleur_Update : public TVisCodeKleur_Writer<TKleur, posUpdate> {
  NOTILO_REST_VISITOR(TVisKleur_Update)
};
class TVisKleur_Create : public TVisCodeKleur_Writer<TKleur, posCreate> {
  NOTILO_REST_VISITOR(TVisKleur_Create)
};

// The registrations of one code-list kind: the item class and its list.
template <class TItem, class TList>
void RegisterCodeKleurMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  m.RegisterMapping<TItem>("NotiloParameter", "OID", "ID");
  m.RegisterMapping<TItem>("NotiloParameter", "Code", "Code");
  m.RegisterMapping<TItem>("NotiloParameter", "Omschrijving", "Omschrijving");
  m.RegisterMapping<TItem>("NotiloParameter", "Kleur", "Extra");
  m.RegisterCollection<TList, TItem>();
}

void RegisterKleurMappings();

template <class TList, class TItem, bool FindByCode>
void TVisCodeKleur_ReadList<TList, TItem, FindByCode>::MapRowToObject(const TJSONRow& row) {
  auto* list = static_cast<TList*>(Visited());
  const int64_t id = RowID(row, "ID");
  const std::string code = RowString(row, "Code");
  TCodeKleur* item = list->FindByID(id);
  if (item == nullptr && FindByCode) item = list->TCodeKleurList::FindByCode(code);
  if (item == nullptr) {
    auto created = std::make_unique<TItem>();
    item = created.get();
    list->Add(std::move(created));
    if (list->Owner() != nullptr) item->SetOwner(list->Owner());
    item->OID().SetAsInt64(id);
  }
  item->SetCode(code);
  item->SetOmschrijving(RowString(row, "Omschrijving"));
  item->SetKleur(RowInteger(row, "Extra", 0));
  item->SetObjectState(posClean);
  // What tells its row from others, as the writers send it (see KeysMayChange).
  item->KeepConfirmedRow(TJSONData{{"ParameterType", item->ParameterType()}, {"Code", code}}.dump());
}

}  // namespace notilo
