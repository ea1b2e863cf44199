#pragma once
// An open gradebook entry whose configuration holds colours, evaluation types
// and absence codes, for the configuration dialog's tests and benchmark.
// Saving a code item or the configuration runs its visitor group; a stand-in
// visitor records each dirty object it is given and settles its state.
#include <string>
#include <vector>

namespace notilo {
class TConfiguratie;
class TIngaveToets;
class TTypeBeoordeling;
}  // namespace notilo

namespace notilo::testing {

// The binding registrations the dialogs need (once per run).
void RegisterBindings();

class TConfigGradebook {
public:
  // Needs GEnvironment(). Evaluation type i has code "T<i>", absence code i
  // "A<i>"; item 0 of each list has no colour, the others have one.
  TConfigGradebook(int kleuren, int types, int codes);
  ~TConfigGradebook();
  TConfigGradebook(const TConfigGradebook&) = delete;
  TConfigGradebook& operator=(const TConfigGradebook&) = delete;

  TConfiguratie* Configuratie() const;
  // A group with an entered test of that type: the type is then in use.
  TIngaveToets* UseType(TTypeBeoordeling* type);
  // "<group>: <class> <code> <state before>" for every dirty object saved.
  const std::vector<std::string>& Saved() const;
  void ClearSaved();

private:
  bool savedRemoteMode_ = true;
};

// The colour of item i of the lists the gradebook is made with (0x00BBGGRR).
int ItemKleur(int i);

}  // namespace notilo::testing
