// XML documents and XPath. Parsing never touches the network and loads nothing from outside the
// bytes. Both backends refuse, before their parser sees them, a document that holds a NUL
// character (U+0000, in whichever encoding) and one that declares a document type (an internal
// subset or an external identifier): so there are no entities to expand, no DTD to load, and the
// two parsers, which differ on both, are given the same documents.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data.h"
#include "platform/error.h"

namespace platform {

struct XMLDocument;  // opaque
using XMLDocumentRef = std::shared_ptr<XMLDocument>;

// initWithData:options:error:: a document, or nothing for bytes that are not well-formed XML or
// that are refused as above (with an error naming the parser's complaint or the refusal).
XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error);

// nodesForXPath:error:, reduced to what callers read of the nodes: each selected node's string
// value (for an element, all the text inside it, in document order). Nothing for an expression
// that does not evaluate, or that gives something other than a node set.
std::optional<std::vector<std::string>> StringValuesOfNodesForXPath(const XMLDocument& document,
                                                                    const std::string& xpath,
                                                                    Error* error);

}  // namespace platform
