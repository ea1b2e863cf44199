/*
 * Reads list replies into TJSONRows with simdjson instead of nlohmann. Each Read parses into a new
 * document shared with the rows and accepts only a single "data" array of objects. It fills each
 * member in place: strings view the document, numbers get nlohmann's signed, unsigned or float
 * kind, and nested values become nlohmann values kept by the rows.
 */
#include "server/listreader.h"

#include <simdjson.h>

#include <string_view>

namespace notilo {

namespace {

namespace dom = simdjson::dom;

// nlohmann holds a whole number that is not negative as unsigned.
void SetNumber(const dom::element& value, TRowValue& out) {
  switch (value.type()) {
    case dom::element_type::INT64: {
      const int64_t number = value.get_int64().value_unsafe();
      // So 5 becomes rvUnsigned 5, while -5 stays rvInteger -5.
      if (number >= 0) {
        out.Kind = TRowValue::rvUnsigned;
        out.Unsigned = static_cast<uint64_t>(number);
      } else {
        out.Kind = TRowValue::rvInteger;
        out.Integer = number;
      }
      break;
    }
    case dom::element_type::UINT64:
      out.Kind = TRowValue::rvUnsigned;
      out.Unsigned = value.get_uint64().value_unsafe();
      break;
    // Only numbers reach this function, so this is the double case.
    default:
      out.Kind = TRowValue::rvFloat;
      out.Float = value.get_double().value_unsafe();
  }
}

TJSONData ToJSON(const dom::element& value) {
  switch (value.type()) {
    case dom::element_type::ARRAY: {
      TJSONData array = TJSONData::array();
      const dom::array items = value.get_array().value_unsafe();
      for (const dom::element item : items) array.push_back(ToJSON(item));
      return array;
    }
    case dom::element_type::OBJECT: {
      TJSONData object = TJSONData::object();
      const dom::object fields = value.get_object().value_unsafe();
      // Assigning by key keeps the last value of a repeated key, as nlohmann's parse does.
      for (const dom::key_value_pair field : fields) object[std::string(field.key)] = ToJSON(field.value);
      return object;
    }
    case dom::element_type::STRING: return std::string(value.get_string().value_unsafe());
    case dom::element_type::BOOL: return value.get_bool().value_unsafe();
    case dom::element_type::NULL_VALUE: return nullptr;
    default: {
      TRowValue number;
      SetNumber(value, number);
      // Nested numbers get the same kind split as row members.
      return number.AsJSON();
    }
  }
}

// Fills a member in place; arrays and objects are kept as nlohmann's values.
void SetValue(const dom::element& value, TRowValue& out, TJSONRows& rows) {
  switch (value.type()) {
    case dom::element_type::STRING: {
      const std::string_view text = value.get_string().value_unsafe();
      out.Kind = TRowValue::rvString;
      // No copy is made: the text stays valid only while the rows still hold the document.
      out.Text = text.data();
      out.Length = text.size();
      break;
    }
    case dom::element_type::BOOL:
      out.Kind = TRowValue::rvBoolean;
      out.Boolean = value.get_bool().value_unsafe();
      break;
    case dom::element_type::NULL_VALUE: out.Kind = TRowValue::rvNull; break;
    case dom::element_type::ARRAY:
    case dom::element_type::OBJECT:
      out.Kind = TRowValue::rvOther;
      // Nested arrays and objects are converted whole and owned by the rows.
      out.Other = rows.KeepValue(ToJSON(value));
      break;
    default: SetNumber(value, out);
  }
}

}  // namespace

struct TListReader::TParser {
  dom::parser Parser;
};

TListReader::TListReader(size_t maxDepth) : parser_(std::make_unique<TParser>()) {
  // A small first capacity: the parser grows to the largest reply it meets and keeps that.
  if (parser_->Parser.allocate(simdjson::SIMDJSON_PADDING, maxDepth) != simdjson::SUCCESS) throw std::bad_alloc();
}

TListReader::~TListReader() = default;

bool TListReader::Read(const std::string& text, TJSONRows& rows) {
  // The rows view the document's texts: it lives as long as they do.
  auto document = std::make_shared<dom::document>();
  dom::element root;
  // Each call parses into a new document, not the parser's own, so rows from an earlier read keep
  // valid texts while the parser is reused.
  if (parser_->Parser.parse_into_document(*document, text).get(root) != simdjson::SUCCESS) return false;
  dom::object reply;
  if (root.get_object().get(reply) != simdjson::SUCCESS) return false;
  // nlohmann keeps the last of two members alike; the data array must be the only one.
  dom::array data;
  int found = 0;
  for (const dom::key_value_pair field : reply) {
    if (field.key != "data") continue;
    // A second "data" member, or a data member that is no array, declines the reply; other members
    // are ignored.
    if (++found > 1 || field.value.get_array().get(data) != simdjson::SUCCESS) return false;
  }
  if (found == 0) return false;
  TJSONRows read;
  // The rows now share ownership of the document their texts point into.
  read.Hold(document, text.size());
  for (const dom::element item : data) {
    dom::object row;
    if (item.get_object().get(row) != simdjson::SUCCESS) return false;
    for (const dom::key_value_pair field : row) {
      TRowValue* value = read.AddMember(field.key);
      // A null from AddMember declines the whole reply.
      if (value == nullptr) return false;
      SetValue(field.value, *value, read);
    }
    read.EndRow();
  }
  // rows is replaced only on success; a false return leaves it as it was.
  rows = std::move(read);
  return true;
}

}  // namespace notilo
