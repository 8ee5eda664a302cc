#include "platform/xml_before_parsing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The XML declaration a document begins with, as the look reads it.
struct XMLDeclaration {
  bool present = false;                 // the document begins with "<?xml" and white space
  bool complete = false;                // read to its "?>", in ASCII, within the look's bound
  std::optional<std::string> encoding;  // as written, when it names one
};

// The longest declaration the look reads: far more than any real one needs.
constexpr std::size_t kLongestDeclaration = 1024;

XMLDeclaration DeclarationOf(const Bytes& bytes, const XMLCodeUnits& units) {
  std::string text;
  XMLDeclaration declaration;
  for (std::size_t at = units.start; text.size() <= kLongestDeclaration; at += units.width) {
    const int ch = XMLAsciiAt(bytes, units, at);
    if (ch <= 0) break;
    text += static_cast<char>(ch);
    if (text.size() == 6) {
      declaration.present =
          text.starts_with("<?xml") && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n');
      if (!declaration.present) return declaration;
    }
    if (text.size() > 6 && text.ends_with("?>")) {
      declaration.complete = true;
      break;
    }
  }
  if (!declaration.complete) return declaration;
  const std::size_t name = text.find("encoding");
  if (name == std::string::npos) return declaration;
  const std::size_t quote = text.find_first_of("'\"", name);
  const std::size_t end = quote == std::string::npos ? quote : text.find(text[quote], quote + 1);
  declaration.encoding =
      end == std::string::npos ? std::string() : text.substr(quote + 1, end - quote - 1);
  return declaration;
}

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// Whether the look reads the encoding the document declares, given the code units its first
// bytes tell: UTF-16 and UCS-4 in their own widths, in the byte order those bytes give (a
// declaration naming the other order would have libxml2 read the rest in that order, unlike the
// look), and in one byte UTF-8 and the encodings that keep every ASCII character as its own byte
// (so that markup reads as it is). Any other (UTF-7, which writes "<" as "+ADw-"; EBCDIC; the
// ISO-2022 family, which switches sets within the text) could hide a document type declaration
// from the look.
bool ReadsEncoding(const std::string& declared, const XMLCodeUnits& units) {
  const std::string name = Upper(declared);
  const bool big_endian = units.low + 1 == units.width;
  const bool little_endian = units.low == 0;
  const auto in_order = [&](const std::string& base) {
    return name == base || (name == base + "BE" && big_endian) ||
           (name == base + "LE" && little_endian);
  };
  switch (units.width) {
    case 2:
      return in_order("UTF-16") || name == "UCS-2" || name == "ISO-10646-UCS-2";
    case 4:
      return in_order("UCS-4") || in_order("UTF-32") || name == "ISO-10646-UCS-4";
    default:
      return name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII" ||
             name == "LATIN1" || name == "ISO-LATIN-1" || name.starts_with("ISO-8859-") ||
             name.starts_with("WINDOWS-125");
  }
}

// The refusal of a document whose encoding the look cannot read, so that neither parser meets
// what the look could not see: one in EBCDIC (its first bytes are "<?xm" in EBCDIC), or one whose
// declaration names another encoding than the look reads.
std::optional<Error> EncodingRefusal(const Bytes& bytes) {
  const XMLCodeUnits units = XMLCodeUnitsOf(bytes);
  std::optional<std::string> encoding;
  if (bytes.size() >= 4 && bytes[0] == 0x4C && bytes[1] == 0x6F && bytes[2] == 0xA7 &&
      bytes[3] == 0x94) {
    encoding = "EBCDIC";
  } else {
    const XMLDeclaration declaration = DeclarationOf(bytes, units);
    // A declaration read only in part may name, past where the look stopped, an encoding it
    // cannot read: the look fails closed.
    if (declaration.present && !declaration.complete) {
      return ErrorWithDomain(kXMLParserErrorDomain, kXMLRefusedDocumentError,
                             "The XML document is refused: its XML declaration cannot be read to "
                             "its end.");
    }
    encoding = declaration.encoding;
    if (!encoding || ReadsEncoding(*encoding, units)) return std::nullopt;
  }
  return ErrorWithDomain(
      kXMLParserErrorDomain, kXMLRefusedDocumentError,
      "The XML document is refused: its encoding “" + *encoding + "” is not one read here.");
}

}  // namespace

std::optional<Error> XMLRefusedBeforeParsing(const Bytes& bytes) {
  // Foundation's parser is never handed nothing: the error is the one libxml2 gives for it.
  if (bytes.empty()) {
    return ErrorWithDomain(kXMLParserErrorDomain, kXMLEmptyDocumentError,
                           "The XML document could not be read: Document is empty.");
  }
  if (auto refusal = EncodingRefusal(bytes)) return refusal;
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
