#include "platform/xml.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdint>
#include <utility>

#include "platform/linux/xml_parser_ready.h"
#include "platform/xml_before_parsing.h"

namespace platform {

struct XMLDocument {
  xmlDocPtr doc = nullptr;
  ~XMLDocument() { xmlFreeDoc(doc); }
};

namespace {

// No network, no external entities or DTDs (neither option that would load them is given), and
// the parser's own diagnostics kept off standard error.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void NoDiagnostics(void*, const char*, ...) {}

}  // namespace

XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error) {
  if (auto refusal = XMLRefusedBeforeParsing(bytes)) {
    ReportError(error, std::move(*refusal));
    return nullptr;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, XML_ERR_DOCUMENT_END,
                                       "The XML document is too large."));
    return nullptr;
  }
  MakeXMLParserReady();
  xmlSetGenericErrorFunc(nullptr, NoDiagnostics);
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) {
    ReportError(error, ErrorWithDomain(kXMLParserErrorDomain, 1, "The XML parser is unavailable."));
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
  // The parser's own word on a document type, for one whose first bytes did not tell its
  // encoding to the look before parsing.
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    ReportError(error, DocumentTypeRefusal());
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
