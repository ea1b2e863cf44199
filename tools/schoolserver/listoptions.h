#pragma once
// Query keys that the service reads as options of a list call rather than as
// filters on record members, and what they do to the rows.
#include <string>
#include <utility>
#include <vector>

#include "tools/schoolserver/store.h"

namespace notilo::schoolserver {

// Members the service gives every new record of the resource ("Deleted" of a gradebook).
void CompleteNewRecord(const std::string& resource, json& record);

// What the service does with a filter its interface does not document for a
// gradebook resource: match it against the records' members (the stand-in's
// own leniency), refuse the call, or ignore the filter, as real services do.
enum class TUnknownFilters { Match, Refuse, Ignore };
// Reads "match", "refuse" or "ignore"; raises std::invalid_argument otherwise.
TUnknownFilters ParseUnknownFilters(const std::string& text);
// False for a filter of a gradebook resource that its interface does not document.
bool IsDocumentedFilter(const std::string& resource, const std::string& key);

class TListOptions {
public:
  // Takes the key when it is an option of the resource's list call.
  bool Take(const std::string& resource, const std::string& key, const std::string& value);
  // False for a record that the options leave out (a deleted gradebook
  // unless "ShowDeleted=1").
  bool Keeps(const std::string& resource, const json& record) const;
  // The record as the reply carries it ("pl": only the named members).
  json Shape(const json& record) const;

private:
  bool showDeleted_ = false;
  std::vector<std::string> members_;
};

}  // namespace notilo::schoolserver
