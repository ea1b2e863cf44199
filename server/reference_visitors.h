#pragma once
// REST visitors that count what on the server still uses a code item of the
// configuration, in every group of the gradebook, loaded or not: the columns
// of an evaluation type, the points that carry an absence code, and the points
// that show a code item as their symbol.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

class TVisCodeKleurReferences_Read : public TRESTVisitor {
  NOTILO_REST_VISITOR(TVisCodeKleurReferences_Read)
public:
  bool AcceptVisitor() override;
  void DoExecute(TRESTConnection& connection) override;
  // The count is no record: its state stays as it is.
  void Final(TtiObject* obj) override { (void)obj; }
};

}  // namespace notilo
