#pragma once
// A test column coming from the server whose code a local column of the same
// group already uses, and how the teacher resolves it: rename the incoming
// test or leave it out.
#include <string>

#include "core/baseopf.h"
#include "core/mdlnotilo.h"

namespace notilo {

enum TToetsResolveAction { traDoRename, traDoNotSynchronize };

class TToetsConflict : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TToetsConflict, TBaseObject)
public:
  explicit TToetsConflict(TBaseToets* localToets = nullptr) : localToets_(localToets) {}

  TToetsResolveAction Action() const { return action_; }
  void SetAction(TToetsResolveAction value);
  // The code and description of the local test.
  std::string ConflictCode() const;
  std::string LocalDescription() const;
  const std::string& RemoteDescription() const { return remoteDescription_; }
  void SetRemoteDescription(const std::string& text) { remoteDescription_ = text; }
  const std::string& NewCode() const { return newCode_; }
  void SetNewCode(const std::string& code);
  bool DoNotSynchronize() const { return doNotSynchronize_; }
  void SetDoNotSynchronize(bool value);
  TBaseToets* LocalToets() const { return localToets_; }
  void SetLocalToets(TBaseToets* toets) { localToets_ = toets; }

  bool IsValid(TtiObjectErrors& errors) const override;

private:
  TToetsResolveAction action_ = traDoRename;
  std::string remoteDescription_;
  std::string newCode_;
  bool doNotSynchronize_ = false;
  TBaseToets* localToets_ = nullptr;
};

class TToetsConflictList : public TBaseObjectList {
  NOTILO_TI_CLASS(TToetsConflictList, TBaseObjectList)
public:
  TToetsConflictList() : TBaseObjectList(nullptr, true) {}
  TToetsConflict* GetItems(int i) const { return static_cast<TToetsConflict*>(Items(i)); }
};

}  // namespace notilo
