#include "platform/xml_before_parsing.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace {

// How a document's characters lie in its bytes, as its first bytes tell (the way XML tells its
// encoding before it can read a declaration): code units of 1 byte (UTF-8 and the encodings that
// keep ASCII as it is), 2 (UTF-16) or 4 (UCS-4), in either byte order.
struct XMLCodeUnits {
  std::size_t width = 1;
  std::size_t low = 0;    // which byte of a unit holds its lowest 8 bits
  std::size_t start = 0;  // where the characters start: after a byte order mark
};

XMLCodeUnits XMLCodeUnitsOf(const Bytes& bytes) {
  const auto first = [&](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return bytes.size() >= 4 && bytes[0] == b0 && bytes[1] == b1 && bytes[2] == b2 &&
           bytes[3] == b3;
  };
  // UCS-4 with a byte order mark, then without one (its first character is '<').
  if (first(0x00, 0x00, 0xFE, 0xFF)) return {4, 3, 4};
  if (first(0xFF, 0xFE, 0x00, 0x00)) return {4, 0, 4};
  if (first(0x00, 0x00, 0xFF, 0xFE)) return {4, 2, 4};
  if (first(0xFE, 0xFF, 0x00, 0x00)) return {4, 1, 4};
  if (first(0x00, 0x00, 0x00, '<')) return {4, 3, 0};
  if (first('<', 0x00, 0x00, 0x00)) return {4, 0, 0};
  if (first(0x00, 0x00, '<', 0x00)) return {4, 2, 0};
  if (first(0x00, '<', 0x00, 0x00)) return {4, 1, 0};
  // UTF-16 with a byte order mark, then without one (it starts "<?").
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return {2, 1, 2};
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return {2, 0, 2};
  if (first(0x00, '<', 0x00, '?')) return {2, 1, 0};
  if (first('<', 0x00, '?', 0x00)) return {2, 0, 0};
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return {1, 0, 3};
  }
  return {};
}

// The ASCII character of the code unit at byte `at`, or -1 for any other character (and past the
// end).
int XMLAsciiAt(const Bytes& bytes, const XMLCodeUnits& units, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < units.width) return -1;
  for (std::size_t i = 0; i < units.width; ++i) {
    if (i != units.low && bytes[at + i] != 0) return -1;
  }
  const std::uint8_t low = bytes[at + units.low];
  return low < 0x80 ? low : -1;
}

// Whether the document holds the character U+0000, which XML never allows: a code unit of zero,
// in whichever width the document's first bytes give.
bool HoldsNulCharacter(const Bytes& bytes) {
  const XMLCodeUnits units = XMLCodeUnitsOf(bytes);
  for (std::size_t at = units.start; bytes.size() - at >= units.width; at += units.width) {
    if (XMLAsciiAt(bytes, units, at) == 0) return true;
  }
  return false;
}

// Whether the document declares a document type (<!DOCTYPE ...>, with an internal subset or an
// external identifier). A declaration may stand only before the document element, after the XML
// declaration, comments, processing instructions and white space: those are passed over, and the
// look ends at the first other markup.
bool HoldsDocumentTypeDeclaration(const Bytes& bytes) {
  const XMLCodeUnits units = XMLCodeUnitsOf(bytes);
  const auto matches = [&](std::size_t at, const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
      if (XMLAsciiAt(bytes, units, at + i * units.width) != text[i]) return false;
    }
    return true;
  };
  // The position just past `end`, looked for from `at`; nothing when it never comes.
  const auto past = [&](std::size_t at, const char* end) -> std::optional<std::size_t> {
    const std::size_t length = std::char_traits<char>::length(end) * units.width;
    for (; at <= bytes.size() && bytes.size() - at >= length; at += units.width) {
      if (matches(at, end)) return at + length;
    }
    return std::nullopt;
  };
  std::size_t at = units.start;
  for (;;) {
    for (int ch = XMLAsciiAt(bytes, units, at); ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
         ch = XMLAsciiAt(bytes, units, at)) {
      at += units.width;
    }
    std::optional<std::size_t> next;
    if (matches(at, "<?")) {
      next = past(at, "?>");
    } else if (matches(at, "<!--")) {
      next = past(at + 4 * units.width, "-->");
    } else {
      return matches(at, "<!DOCTYPE");
    }
    if (!next) return false;
    at = *next;
  }
}

}  // namespace

std::optional<Error> XMLRefusedBeforeParsing(const Bytes& bytes) {
  // Foundation's parser is never handed nothing: the error is the one libxml2 gives for it.
  if (bytes.empty()) {
    return ErrorWithDomain(kXMLParserErrorDomain, kXMLEmptyDocumentError,
                           "The XML document could not be read: Document is empty.");
  }
  if (HoldsNulCharacter(bytes)) {
    return ErrorWithDomain(kXMLParserErrorDomain, kXMLInvalidCharacterError,
                           "The XML document could not be read: it holds a NUL character.");
  }
  if (HoldsDocumentTypeDeclaration(bytes)) {
    return DocumentTypeRefusal();
  }
  return std::nullopt;
}

Error DocumentTypeRefusal() {
  return ErrorWithDomain(kXMLParserErrorDomain, kXMLRefusedDocumentError,
                         "The XML document is refused: it declares a document type.");
}

}  // namespace platform
