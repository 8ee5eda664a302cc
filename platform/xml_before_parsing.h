// For the XML backends: what both refuse before their parser sees the bytes, so that libxml2 and
// Foundation's NSXMLDocument, which differ on both, accept the same documents. A NUL character
// ends the document for one parser and not for the other; a document type declaration brings in
// entities, external subsets and each parser's own rules for them, none of which a manifest needs.
#pragma once

#include <optional>

#include "platform/data.h"
#include "platform/error.h"

namespace platform {

inline constexpr const char kXMLParserErrorDomain[] = "NSXMLParserErrorDomain";
// NSXMLParserInvalidCharacterError, libxml2's XML_ERR_INVALID_CHAR.
inline constexpr long kXMLInvalidCharacterError = 9;
// NSXMLParserEmptyDocumentError, libxml2's XML_ERR_DOCUMENT_EMPTY.
inline constexpr long kXMLEmptyDocumentError = 4;
// NSXMLParserInternalError: no parser code means "refused on purpose"; the description says why.
inline constexpr long kXMLRefusedDocumentError = 1;

// The error for bytes that neither backend gives its parser: none at all (the error a parser gives
// for an empty document), an XML declaration the look cannot read to its end (longer than 1,024
// characters, or not in ASCII), an encoding the look cannot read (EBCDIC; a declared one other
// than UTF-8, ASCII, ISO-8859-*, windows-125* in one byte, UTF-16 in two, UCS-4 in four, or one
// naming the other byte order than the first bytes give), a NUL
// character (U+0000, in whichever encoding the first bytes give) or a document type declaration
// before the document element; nothing for bytes that may go on.
std::optional<Error> XMLRefusedBeforeParsing(const Bytes& bytes);

// The refusal of a document that declares a document type: after parsing too, for one whose first
// bytes did not tell the look before parsing its encoding.
Error DocumentTypeRefusal();

}  // namespace platform
