#pragma once
// The reader of list replies: simdjson's DOM parser reads the reply, and the
// members of the rows of its "data" array view the parsed document.
#include <memory>
#include <string>

#include "server/restrow.h"

namespace notilo {

class TListReader {
public:
  // Nesting deeper than this is refused, as by the client's other reading.
  explicit TListReader(size_t maxDepth);
  ~TListReader();
  TListReader(const TListReader&) = delete;
  TListReader& operator=(const TListReader&) = delete;

  // The rows of a list reply, an object whose one "data" member is an array
  // of objects, each without a member named twice: the same members and
  // values nlohmann would give. False for any other reply and for one the
  // parser refuses; the caller then lets nlohmann decide and word it.
  bool Read(const std::string& text, TJSONRows& rows);

private:
  struct TParser;
  std::unique_ptr<TParser> parser_;
};

}  // namespace notilo
