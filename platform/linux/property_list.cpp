#include "platform/linux/property_list.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>

#include "platform/linux/xml_parser_ready.h"

namespace platform {
namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::string Content(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::string Dumped(xmlDocPtr doc, xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, doc, node, 1, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

xmlNode* NextElement(xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

std::optional<PlistValue> ValueOf(xmlDocPtr doc, xmlNode* node) {
  PlistValue value;
  const std::string name = Name(node);
  if (name == "string") {
    value.kind = PlistValue::Kind::kString;
    value.text = Content(node);
  } else if (name == "data") {
    auto bytes = Base64Decode(Content(node));
    if (!bytes) return std::nullopt;
    value.kind = PlistValue::Kind::kData;
    value.data = std::move(*bytes);
  } else if (name == "real" || name == "integer") {
    value.kind = name == "real" ? PlistValue::Kind::kReal : PlistValue::Kind::kInteger;
    value.text = Content(node);
  } else {
    value.xml = Dumped(doc, node);
  }
  return value;
}

// Text as element content that reads back byte for byte: the markup characters as entities, and
// a carriage return as a character reference, since a reader turns a raw one (and a raw CR LF)
// into a line feed.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '\r':
        out += "&#13;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

int DigitValue(char ch) {
  const char* at = std::find(kBase64Digits, kBase64Digits + 64, ch);
  return at == kBase64Digits + 64 ? -1 : static_cast<int>(at - kBase64Digits);
}

// A property list has no use for entities of its own, and each reference to one would be
// expanded wherever its text is read: a document that declares any is refused.
bool DeclaresEntities(xmlDocPtr doc) {
  const xmlDtd* internal = doc->intSubset;
  return internal != nullptr && (internal->entities != nullptr || internal->pentities != nullptr);
}

}  // namespace

std::optional<PlistDictionary> ParsePropertyList(const Bytes& bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  MakeXMLParserReady();
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  if (doc == nullptr) return std::nullopt;
  if (DeclaresEntities(doc)) {
    xmlFreeDoc(doc);
    return std::nullopt;
  }
  std::optional<PlistDictionary> result;
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* dict = root != nullptr && Name(root) == "plist" ? NextElement(root->children) : nullptr;
  if (dict != nullptr && Name(dict) == "dict") {
    result.emplace();
    for (xmlNode* key = NextElement(dict->children); key != nullptr;) {
      xmlNode* value = NextElement(key->next);
      if (Name(key) != "key" || value == nullptr) {
        result.reset();
        break;
      }
      auto parsed = ValueOf(doc, value);
      if (!parsed) {
        result.reset();
        break;
      }
      SetPlistValue(*result, Content(key), std::move(*parsed));
      key = NextElement(value->next);
    }
  }
  xmlFreeDoc(doc);
  return result;
}

Bytes SerializePropertyList(const PlistDictionary& dictionary) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : dictionary) {
    text += "\t<key>" + Escaped(key) + "</key>\n\t";
    switch (value.kind) {
      case PlistValue::Kind::kString:
        text += "<string>" + Escaped(value.text) + "</string>";
        break;
      case PlistValue::Kind::kData:
        text += "<data>" + Base64Encode(value.data) + "</data>";
        break;
      case PlistValue::Kind::kReal:
        text += "<real>" + Escaped(value.text) + "</real>";
        break;
      case PlistValue::Kind::kInteger:
        text += "<integer>" + Escaped(value.text) + "</integer>";
        break;
      case PlistValue::Kind::kOther:
        text += value.xml;
        break;
    }
    text += "\n";
  }
  text += "</dict>\n</plist>\n";
  return Bytes(text.begin(), text.end());
}

const PlistValue* FindPlistValue(const PlistDictionary& dictionary, const std::string& key) {
  const auto found = dictionary.find(key);
  return found != dictionary.end() ? &found->second : nullptr;
}

const PlistValue* FindPlistValueOfKind(const PlistDictionary& dictionary, const std::string& key,
                                       PlistValue::Kind kind) {
  const PlistValue* value = FindPlistValue(dictionary, key);
  return value != nullptr && value->kind == kind ? value : nullptr;
}

void SetPlistValue(PlistDictionary& dictionary, const std::string& key, PlistValue value) {
  dictionary.insert_or_assign(key, std::move(value));
}

void RemovePlistValue(PlistDictionary& dictionary, const std::string& key) {
  dictionary.erase(key);
}

std::string Base64Encode(const Bytes& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= bytes[i + 2];
    text += kBase64Digits[(group >> 18) & 63];
    text += kBase64Digits[(group >> 12) & 63];
    text += left > 1 ? kBase64Digits[(group >> 6) & 63] : '=';
    text += left > 2 ? kBase64Digits[group & 63] : '=';
  }
  return text;
}

std::optional<Bytes> Base64Decode(const std::string& text) {
  Bytes bytes;
  std::uint32_t group = 0;
  int digits = 0;
  int padding = 0;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    const int value = DigitValue(ch);
    if (value < 0 || padding > 0) return std::nullopt;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++digits == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      digits = 0;
    }
  }
  if (digits == 1 || padding > 2) return std::nullopt;
  if (digits == 2) bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  if (digits == 3) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return bytes;
}

}  // namespace platform
