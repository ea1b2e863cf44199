/*
 * Sets up a configuration-only gradebook for the configuration dialog tests and records what their
 * saves touch. TConfigGradebook forces remote mode, registers a TSettlingVisitor for each
 * configuration save group and installs a temporary open handler. The handler builds the colours,
 * evaluation types and absence codes and marks them all clean. Opening a databank runs it. Each
 * settled save is then appended as a line to a shared list that Saved returns, and the destructor
 * closes the databank and undoes the registrations and the remote mode.
 */
#include "tests/ui/config_ui_fixture.h"

#include <memory>
#include <stdexcept>

#include "base/format.h"
#include "core/config.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"
#include "ui/binding/mednotilo.h"
#include "ui/binding/standardviews.h"

namespace notilo::testing {

namespace {

const char* const kSaveGroups[] = {"SaveTypeBeoordeling", "SaveAfwezigCode", "SaveConfiguratie"};

std::vector<std::string>& SavedObjects() {
  static std::vector<std::string> saved;
  return saved;
}

// Only create, update and delete count as dirty.
bool IsDirtyState(TPerObjectState state) { return state == posCreate || state == posUpdate || state == posDelete; }

// What the server's save would leave: a deleted object deleted, the others clean.
class TSettlingVisitor : public TtiVisitor {
public:
  explicit TSettlingVisitor(std::string group) : group_(std::move(group)) {}
  const char* ClassName() const override { return "TSettlingVisitor"; }
  // Clean and already deleted objects are passed over, so only dirty objects are logged and
  // settled.
  bool AcceptVisitor() override { return Visited() != nullptr && IsDirtyState(Visited()->ObjectState()); }
  void Execute(TtiObject* visited) override {
    std::string code;
    if (const auto* item = dynamic_cast<const TCodeKleur*>(visited)) code = item->Code() + " ";
    // Each line reads group, class name, the code for coded items, then the state before settling.
    SavedObjects().push_back(group_ + ": " + visited->ClassName() + " " + code + visited->ObjectStateAsString());
    visited->SetObjectState(visited->ObjectState() == posDelete ? posDeleted : posClean);
  }

private:
  std::string group_;
};

template <class T>
void SetItem(T* item, const std::string& code, const std::string& omschrijving, int kleur) {
  item->SetCode(code);
  item->SetOmschrijving(omschrijving);
  item->SetKleur(kleur);
}

}  // namespace

void RegisterBindings() {
  RegisterMediators();
  RegisterFallBackMediators();
}

// Index 0 gives -1, index 1 gives 0x0000FF, and from index 2 on the result is 0x00C000 plus the
// index; for example, i = 3 gives 0x00C003.
int ItemKleur(int i) {
  if (i == 0) return -1;
  return i == 1 ? 0x0000FF : 0x00C000 + i;
}

TConfigGradebook::TConfigGradebook(int kleuren, int types, int codes) {
  // The constructor needs the environment that registers databanks and runs the open handler.
  if (GEnvironment() == nullptr) throw std::logic_error("TConfigGradebook needs GEnvironment()");
  savedRemoteMode_ = GRemoteMode;
  GRemoteMode = true;
  for (const char* group : kSaveGroups)
    GTIOPFManager().VisitorManager().RegisterVisitor(
        group, [group] { return std::unique_ptr<TtiVisitor>(std::make_unique<TSettlingVisitor>(group)); });
  // The handler captures the counts by value because it runs later, inside OpenDatabank. It is
  // cleared right after so later opens are not affected.
  SetOpenNotiloHandler([=](const std::string&, const std::string&, const std::string&, const std::string&, int) {
    SetGNotilo(std::make_unique<TNotilo>());
    TConfiguratie& configuratie = *GNotilo()->Configuratie();
    // The first eight colours go into fixed slots and the rest become named colours. For example,
    // kleuren = 10 sets slots 1 to 8 to 0x101010 * i (slot 3 gets 0x303030) and adds K9 and K10.
    for (int i = 1; i <= 8 && i <= kleuren; ++i) configuratie.SetKleur(i, 0x101010 * i);
    for (int i = 9; i <= kleuren; ++i)
      SetItem(configuratie.Colors()->AddKleur(false), Format("K%d", i), Format("Kleur %d", i), 0x404040);
    for (int i = 0; i < types; ++i)
      SetItem(configuratie.TypeBeoordelingen()->AddTypeBeoordeling(false), Format("T%d", i), Format("Type %d", i),
              ItemKleur(i));
    for (int i = 0; i < codes; ++i)
      SetItem(configuratie.AfwezigCodes()->AddAfwezigCode(false), Format("A%d", i), Format("Afwezig %d", i),
              ItemKleur(i));
    // Marks the whole configuration tree clean, so a test's saves log only what the dialog
    // changed.
    tiWalkObjectTree(&configuratie, [](TtiObject* o) { o->SetObjectState(posClean); });
  });
  TDatabank* entry = GEnvironment()->Databanken().AddDatabank("Testboek", TEnvironment::CurrentSchooljaar());
  OpenDatabank(entry, false);
  SetOpenNotiloHandler({});
  // Cleared so that nothing saved while opening counts as a test's save.
  SavedObjects().clear();
}

TConfigGradebook::~TConfigGradebook() {
  CloseDatabank();
  for (const char* group : kSaveGroups) GTIOPFManager().VisitorManager().UnRegisterVisitors(group);
  SavedObjects().clear();
  GRemoteMode = savedRemoteMode_;
}

TConfiguratie* TConfigGradebook::Configuratie() const { return GNotilo()->Configuratie(); }

// Adds a new group holding one test column that uses the type. Neither is marked clean, so a
// dialog sees the type as in use.
TIngaveToets* TConfigGradebook::UseType(TTypeBeoordeling* type) {
  TGroep* groep = GNotilo()->Groepen()->AddGroep(false);
  auto toets = std::make_unique<TIngaveToets>();
  TIngaveToets* raw = toets.get();
  groep->Toetsen()->Add(std::move(toets));
  raw->SetGroep(groep);
  raw->SetCode("TOETS1");
  raw->SetTypeBeoordeling(type);
  return raw;
}

const std::vector<std::string>& TConfigGradebook::Saved() const { return SavedObjects(); }
void TConfigGradebook::ClearSaved() { SavedObjects().clear(); }

}  // namespace notilo::testing
