// XML documents and XPath. Parsing never touches the network, loads no external entity or DTD,
// and keeps the parser's default limits on entity expansion.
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

// initWithData:options:error: with options 0: a document, or nothing for bytes that are not
// well-formed XML (with an error naming the parser's complaint).
XMLDocumentRef XMLDocumentWithData(const Bytes& bytes, Error* error);

// nodesForXPath:error:, reduced to what callers read of the nodes: each selected node's string
// value (for an element, all the text inside it, in document order). Nothing for an expression
// that does not evaluate, or that gives something other than a node set.
std::optional<std::vector<std::string>> StringValuesOfNodesForXPath(const XMLDocument& document,
                                                                    const std::string& xpath,
                                                                    Error* error);

}  // namespace platform
