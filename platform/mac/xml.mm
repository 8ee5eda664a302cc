#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/xml.h"

#include "platform/mac/foundation_bridge.h"
#include "platform/xml_before_parsing.h"

namespace platform {

struct XMLDocument {
  NSXMLDocument* document = nil;
};

namespace {

Error XMLError(NSError* error, const std::string& fallback_description) {
  if (error != nil) return ErrorFromNSError(error, 0, std::string());
  return ErrorWithDomain(kXMLParserErrorDomain, 1, fallback_description);
}

}  // namespace

XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error) {
  if (auto refusal = XMLRefusedBeforeParsing(bytes)) {
    ReportError(error, std::move(*refusal));
    return nullptr;
  }
  // Left to itself, Foundation loads every external entity that needs no network; none is
  // wanted here, nor anything else from outside the bytes.
  NSError* failure = nil;
  NSXMLDocument* document = [[NSXMLDocument alloc] initWithData:NSDataFromBytes(bytes)
                                                        options:NSXMLNodeLoadExternalEntitiesNever
                                                          error:&failure];
  if (document == nil) {
    ReportError(error, XMLError(failure, "The XML document could not be read."));
    return nullptr;
  }
  // The parser's own word on a document type, for one whose first bytes did not tell its
  // encoding to the look before parsing.
  if ([document DTD] != nil) {
    ReportError(error, DocumentTypeRefusal());
    return nullptr;
  }
  auto result = std::make_shared<XMLDocument>();
  result->document = document;
  return result;
}

std::optional<std::vector<std::string>> StringValuesOfNodesForXPath(const XMLDocument& document,
                                                                    const std::string& xpath,
                                                                    Error* error) {
  NSError* failure = nil;
  NSArray* nodes = [document.document nodesForXPath:NSStringFromUTF8(xpath) error:&failure];
  if (nodes == nil) {
    ReportError(error,
                XMLError(failure, "The XPath expression “" + xpath + "” could not be evaluated."));
    return std::nullopt;
  }
  std::vector<std::string> values;
  for (NSXMLNode* node in nodes) values.push_back(UTF8FromNSString([node stringValue]));
  return values;
}

}  // namespace platform
