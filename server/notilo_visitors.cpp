/*
 * Maps TNotilo's OID onto the "ID" field of "notilo".
 */
#include "server/notilo_visitors.h"

namespace notilo {

void RegisterNotiloMappings() {
  GTIOPFManager().ClassDBMappingMgr().RegisterMapping<TNotilo>("notilo", "OID", "ID");
}

}  // namespace notilo
