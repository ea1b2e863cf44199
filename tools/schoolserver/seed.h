#pragma once
// Filling an empty stand-in: the sample school from a file, or a generated
// large school for benchmarks.
#include <string>

#include "tools/schoolserver/store.h"

namespace notilo::schoolserver {

// {"users": [...], "resources": {"Name": [records...]}}; raises std::runtime_error.
void LoadSeed(TStore& store, const std::string& path);
// SPEC: "classes=N,pupils=N,periods=N,subjects=N" (each optional); raises std::invalid_argument.
void Generate(TStore& store, const std::string& spec);

}  // namespace notilo::schoolserver
