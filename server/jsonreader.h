#pragma once
// A fast reader of the service's JSON replies. nlohmann's parser spends most of
// a gradebook's load lexing character by character; this reader walks the text
// once and builds the same values. It declines whatever it is not sure of (every
// error, a byte-order mark, duplicate members, numbers outside the 64-bit and
// double ranges, nesting deeper than `maxDepth`), so that the caller lets
// nlohmann's parser decide and word the error.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/restrow.h"

namespace notilo {

// True with the value nlohmann::ordered_json::parse would give for the text;
// false (out unspecified) when the reader declines.
bool TryReadJSON(std::string_view text, nlohmann::ordered_json& out, int maxDepth);

// The rows of a list reply, an object whose "data" member is an array of
// objects, read straight from the text into `rows` without building the
// reply: the same members and values nlohmann would give. False when the
// reader declines, any other shape of reply included.
bool TryReadRows(std::shared_ptr<const std::string> text, TJSONRows& rows, int maxDepth);

}  // namespace notilo
