#pragma once
// The gradebook resources' own rules: the filters that reach through related
// records, and the shape in which records are returned.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/schoolserver/store.h"

namespace notilo::schoolserver {

using TQueryFilters = std::vector<std::pair<std::string, std::string>>;

// The records of a gradebook resource that its own filters allow, those
// filters taken out of the list (the rest are plain equality filters); false
// for any other resource. A "Notilo" or "Groep" value that is no whole number
// raises std::invalid_argument with the refusal ("Ongeldige Notilo: abc"); a
// negative one matches nothing.
bool ListNotiloRecords(TStore& store, const std::string& resource, TQueryFilters& filters, std::vector<json>& records);
// A record as the service returns it: "ValueType" as its name, dates as
// "yyyy-mm-dd hh:nn:ss" text ("" for no date).
void PresentNotiloRecord(const std::string& resource, json& record);

// A gradebook of the given size for benchmarks: "groups x pupils x tests", the
// tests per subject, of which the last `berekend` are calculated.
void GenerateNotilo(TStore& store, int groups, int pupils, int tests, int vakken = 1, int berekend = 0);

}  // namespace notilo::schoolserver
