#include "platform/xml.h"

#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace platform {

struct XMLDocument {
  xmlDocPtr doc = nullptr;
  ~XMLDocument() { xmlFreeDoc(doc); }
};

namespace {

constexpr char kXMLParserErrorDomain[] = "NSXMLParserErrorDomain";

// No network, no external entities or DTDs (neither option that would load them is given), and
// the parser's own diagnostics kept off standard error.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void NoDiagnostics(void*, const char*, ...) {}

// The parser takes a NUL byte for the end of the document and ignores whatever follows it. Where
// the encoding is UTF-8 or another one of single bytes, a NUL byte is the character U+0000,
// which XML never allows.
bool HasNulCharacter(const Bytes& bytes) {
  if (bytes.empty()) return false;
  const int head = static_cast<int>(std::min<std::size_t>(bytes.size(), 4));
  switch (xmlDetectCharEncoding(bytes.data(), head)) {
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE:
    case XML_CHAR_ENCODING_UCS4LE:
    case XML_CHAR_ENCODING_UCS4BE:
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
      return false;
    default:
      return std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
  }
}

// Entity references stay in the tree (the parser is not asked to substitute them, since that
// would load external ones), so the parser never applies its limit on substituted text; a
// string value, though, expands every reference. A document whose text, every reference
// expanded, is longer than the parser lets substitution make it (its text-length limit, or ten
// times the document when that is more) is refused here, as the parser would have refused it.
constexpr std::uint64_t kAmplificationLimit = 10;

struct Expansion {
  xmlDocPtr doc;
  std::uint64_t limit;
  std::unordered_map<const xmlEntity*, std::uint64_t> entities;  // expanded length of each
};

// The length of the text in `node` and its siblings (their attributes and descendants too),
// with every entity reference expanded; counting stops just past the limit.
std::uint64_t ExpandedLength(Expansion& expansion, const xmlNode* node) {
  const std::uint64_t stop = expansion.limit + 1;
  std::uint64_t total = 0;
  auto add = [&](std::uint64_t length) { total = std::min(stop, total + length); };
  for (; node != nullptr && total < stop; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        add(static_cast<std::uint64_t>(xmlStrlen(node->content)));
        break;
      case XML_ELEMENT_NODE:
        for (const xmlAttr* attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
          add(ExpandedLength(expansion, attribute->children));
        }
        add(ExpandedLength(expansion, node->children));
        break;
      case XML_ENTITY_REF_NODE: {
        const xmlEntity* entity = xmlGetDocEntity(expansion.doc, node->name);
        if (entity == nullptr) break;
        // Zero while the entity is being counted: a reference loop adds nothing.
        if (expansion.entities.emplace(entity, 0).second) {
          const std::uint64_t length = ExpandedLength(expansion, entity->children);
          expansion.entities[entity] = length;
        }
        add(expansion.entities[entity]);
        break;
      }
      default:
        break;
    }
  }
  return total;
}

bool ExpandsBeyondLimit(xmlDocPtr doc, std::size_t document_size) {
  Expansion expansion{
      doc, std::max<std::uint64_t>(XML_MAX_TEXT_LENGTH, kAmplificationLimit * document_size), {}};
  return ExpandedLength(expansion, doc->children) > expansion.limit;
}

}  // namespace

XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error) {
  xmlSetGenericErrorFunc(nullptr, NoDiagnostics);
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) {
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, 1, "The XML parser is unavailable."));
    return nullptr;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    xmlFreeParserCtxt(context);
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, XML_ERR_DOCUMENT_END,
                                       "The XML document is too large."));
    return nullptr;
  }
  if (HasNulCharacter(bytes)) {
    xmlFreeParserCtxt(context);
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, XML_ERR_INVALID_CHAR,
                                       "The XML document could not be read: it holds a NUL "
                                       "character."));
    return nullptr;
  }
  xmlDocPtr doc =
      xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()),
                        static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  if (doc == nullptr || !context->wellFormed) {
    const xmlError* last = xmlCtxtGetLastError(context);
    const int code = last != nullptr && last->code != 0 ? last->code : XML_ERR_DOCUMENT_EMPTY;
    std::string message = last != nullptr ? Trimmed(last->message) : "";
    if (message.empty()) message = "not well-formed";
    if (last != nullptr && last->line > 0) message += " (line " + std::to_string(last->line) + ")";
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, code,
                                       "The XML document could not be read: " + message + "."));
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  xmlFreeParserCtxt(context);
  if (ExpandsBeyondLimit(doc, bytes.size())) {
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, XML_ERR_ENTITY_LOOP,
                                       "The XML document could not be read: its entity "
                                       "references expand beyond the parser's limit."));
    xmlFreeDoc(doc);
    return nullptr;
  }
  auto document = std::make_shared<XMLDocument>();
  document->doc = doc;
  return document;
}

std::optional<std::vector<std::string>> StringValuesOfNodesForXPath(const XMLDocument& document,
                                                                    const std::string& xpath,
                                                                    Error* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, XML_XPATH_EXPR_ERROR,
                                       "The XPath expression “" + xpath + "” " + why + "."));
    return std::nullopt;
  };
  xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
  if (context == nullptr) return fail("could not be evaluated");
  xmlXPathObjectPtr result =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
  xmlXPathFreeContext(context);
  if (result == nullptr) return fail("could not be evaluated");
  if (result->type != XPATH_NODESET) {
    xmlXPathFreeObject(result);
    return fail("does not select nodes");
  }
  std::vector<std::string> values;
  const xmlNodeSetPtr nodes = result->nodesetval;
  for (int i = 0; nodes != nullptr && i < nodes->nodeNr; ++i) {
    xmlChar* content = xmlNodeGetContent(nodes->nodeTab[i]);
    values.emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
    xmlFree(content);
  }
  xmlXPathFreeObject(result);
  return values;
}

}  // namespace platform
