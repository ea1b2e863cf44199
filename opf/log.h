#pragma once
// The global log: eleven severities, three levels, file/console/window sinks.
#include <string>

namespace notilo {

enum TtiLogSeverity {
  lsNormal = 0,       // "Normal"        "Norm"
  lsUserInfo,         // "Information"   "Info"
  lsObjCreation,      // "Object"        "Obj"
  lsVisitor,          // "Visitor"       "Vis"
  lsConnection,       // "DBConnection"  "DBCon"
  lsAcceptVisitor,    // "AcceptVisitor" "AVis"
  lsQueryTiming,      // "Query"         "Query"
  lsDebug,            // "Debug"         "Debug"
  lsWarning,          // "Warning"       "Warn"
  lsError,            // "Error"         "Error"
  lsSQL               // "SQL"           "SQL"
};

// Adds one entry to the global log; written only by the sinks registered and
// only when the current level includes the severity.
void Log(const std::string& message, TtiLogSeverity severity = lsNormal);
void LogFmt(TtiLogSeverity severity, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace notilo
