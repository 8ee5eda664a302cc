// XML property lists, reduced to what the settings and Info.plist files need: a top-level
// dictionary whose values are kept as they were read.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

struct PlistValue {
  enum class Kind { kString, kData, kReal, kInteger, kOther };
  Kind kind = Kind::kOther;
  std::string text;  // string, or the number as written
  Bytes data;
  std::string xml;  // for kOther: the element as read, written back unchanged
};

using PlistDictionary = std::map<std::string, PlistValue>;

// The top-level dictionary of the property list in `bytes`; nothing when the bytes are not an
// XML property list holding a dictionary, or declare entities. Read with no network, no DTD
// loaded and no entity expanded.
std::optional<PlistDictionary> ParsePropertyList(const Bytes& bytes);

// The dictionary as an XML property list, its keys in order.
Bytes SerializePropertyList(const PlistDictionary& dictionary);

const PlistValue* FindPlistValue(const PlistDictionary& dictionary, const std::string& key);
// The value under `key` when it is of `kind`; nothing otherwise.
const PlistValue* FindPlistValueOfKind(const PlistDictionary& dictionary, const std::string& key,
                                       PlistValue::Kind kind);
void SetPlistValue(PlistDictionary& dictionary, const std::string& key, PlistValue value);
void RemovePlistValue(PlistDictionary& dictionary, const std::string& key);

std::string Base64Encode(const Bytes& bytes);
// Nothing for text that is not base64 (white space between groups is allowed).
std::optional<Bytes> Base64Decode(const std::string& text);

}  // namespace platform
