#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/xml.h"

#include "platform/mac/foundation_bridge.h"

namespace platform {

struct XMLDocument {
  NSXMLDocument* document = nil;
};

namespace {

constexpr char kXMLParserErrorDomain[] = "NSXMLParserErrorDomain";

Error XMLError(NSError* error, const std::string& fallback_description) {
  if (error != nil) return ErrorFromNSError(error, 0, std::string());
  return ErrorWithDomain(kXMLParserErrorDomain, 1, fallback_description);
}

}  // namespace

XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error) {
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
