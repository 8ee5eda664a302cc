// Nothing outside a document is read by the Linux layer's parser, seen with inotify on the files
// that hostile documents name; and no document in an encoding that the look before parsing cannot
// read reaches libxml2, which decodes many more (through iconv) and would parse what the look
// could not see.
#include <gtest/gtest.h>

#include <vector>

#include "platform/xml.h"
#include "platform/xml_before_parsing.h"
#include "support/case_name.h"
#include "support/sandbox.h"
#include "watched_path.h"

namespace {

using platform::Bytes;
using platform::Error;
using Values = std::vector<std::string>;

platform::XMLDocumentRef Parse(const std::string& text, Error* error) {
  return platform::XMLDocumentWithData(Bytes(text.begin(), text.end()), error);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The XML declaration of `text` in UTF-16 little-endian, the rest big-endian.
std::string LittleThenBigEndian(const std::string& text) {
  const std::size_t split = text.find("?>") + 2;
  std::string wide;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wide += i < split ? std::string{text[i], '\0'} : std::string{'\0', text[i]};
  }
  return wide;
}

class XMLReadsTest : public SandboxTest {};

// Nothing outside the document is read: no external entity, no external DTD subset (nor a
// parameter entity that would pull one in), no XInclude. The files such a document names are
// watched, so a load shows even when nothing of it reaches a string value.
TEST_F(XMLReadsTest, NothingOutsideTheDocumentIsRead) {
  const std::string kSecret = "VQ-SECRET-7731";
  const std::string secret = root_ + "/secret.txt";
  const std::string dtd = root_ + "/outside.dtd";
  WriteText(secret, kSecret + "\n");
  WriteText(dtd, "<!ENTITY leak \"" + kSecret + "\">\n<!ENTITY leak2 SYSTEM \"file://" + secret +
                     "\">\n<!ATTLIST r injected CDATA \"" + kSecret + "\">\n");
  const struct {
    const char* name;
    std::string text;
    bool must_parse;
    bool byte_orders_contradict = false;
  } cases[] = {
      {"an external entity in content",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://SECRET\">]><r>a&x;b</r>", false},
      {"an external entity without a scheme",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"SECRET\">]><r><c>&x;</c></r>", false},
      {"an external entity in an attribute",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://SECRET\">]><r a=\"&x;\"/>", false},
      {"an external entity inside an internal one",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://SECRET\"><!ENTITY y \"(&x;)\">]><r>&y;</r>", false},
      {"an external parameter entity",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://DTD\"> %p;]><r>&leak;&leak2;</r>", false},
      {"an external DTD subset", "<!DOCTYPE r SYSTEM \"file://DTD\"><r>&leak;&leak2;</r>", false},
      // Refused before parsing, as every document type declaration is.
      {"an external DTD subset, nothing used from it", "<!DOCTYPE r SYSTEM \"file://DTD\"><r/>",
       false},
      {"a public DTD subset", "<!DOCTYPE r PUBLIC \"-//Veloquin//Test//EN\" \"DTD\"><r/>", false},
      // The look reads the declaration, little-endian as the first bytes give; libxml2 reads
      // the rest big-endian, as the declaration names, and would meet the document type there.
      {"an external entity behind byte orders that contradict",
       "<?xml version='1.0' encoding='UTF-16BE'?>"
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://SECRET\">]><r>&x;</r>",
       false, true},
      {"an XInclude",
       "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
       "<xi:include href=\"file://SECRET\" parse=\"text\"/></r>",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    Replace(text, "SECRET", secret);
    Replace(text, "DTD", dtd);
    if (c.byte_orders_contradict) text = LittleThenBigEndian(text);
    WatchedPath watch_secret(secret, IN_OPEN | IN_ACCESS);
    WatchedPath watch_dtd(dtd, IN_OPEN | IN_ACCESS);

    Error error;
    const auto document = Parse(text, &error);
    EXPECT_TRUE(!c.must_parse || document) << error.description;
    if (document) {
      for (const char* xpath : {"/", "/*", "//node()", "//@*", "//@injected"}) {
        const auto values = platform::StringValuesOfNodesForXPath(*document, xpath, nullptr);
        ASSERT_TRUE(values) << xpath;
        for (const std::string& value : *values) {
          EXPECT_EQ(value.find(kSecret), std::string::npos) << xpath << ": " << value;
        }
      }
      EXPECT_EQ(platform::StringValuesOfNodesForXPath(*document, "//@injected", nullptr), Values{});
    }
    EXPECT_TRUE(watch_secret.Take().empty()) << "the secret file was opened";
    EXPECT_TRUE(watch_dtd.Take().empty()) << "the DTD was opened";
  }
}

// Documents in an encoding the look reads pass it; every other is refused by the look itself,
// before libxml2 decodes it, whether or not it hides a document type or a NUL.
struct EncodingCase {
  const char* name;
  std::string bytes;
  bool refused;
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

std::string Declaring(const std::string& encoding, const std::string& rest) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + rest;
}

// Each ASCII character as a UTF-16 code unit, least significant byte first, after a byte order
// mark.
std::string Utf16(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (char ch : text) wide += std::string{ch, '\0'};
  return wide;
}

// Each ASCII character as a UTF-16 code unit, most significant byte first, without a mark.
std::string Utf16BigEndian(const std::string& text) {
  std::string wide;
  for (char ch : text) wide += std::string{'\0', ch};
  return wide;
}

// A declaration whose encoding is named only past the look's bound of 1,024 characters.
const std::string kFarAway(1100, ' ');

const EncodingCase kEncodingCases[] = {
    // <?xml version='1.0' encoding='IBM037'?><!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>
    {"EbcdicWithADoctype",
     "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7D\xF1\x4B\xF0\x7D\x40\x85\x95"
     "\x83\x96\x84\x89\x95\x87\x7E\x7D\xC9\xC2\xD4\xF0\xF3\xF7\x7D\x6F\x6E\x4C\x5A\xC4\xD6\xC3"
     "\xE3\xE8\xD7\xC5\x40\x99\x40\xBA\x4C\x5A\xC5\xD5\xE3\xC9\xE3\xE8\x40\x85\x40\x7D\xA7\x7D"
     "\x6E\xBB\x6E\x4C\x99\x6E\x50\x85\x5E\x4C\x61\x99\x6E",
     true},
    {"Utf7HidingADoctype", Declaring("UTF-7", "+ADw-!DOCTYPE r+AD4-<r/>"), true},
    {"Utf7HidingANul", Declaring("utf-7", "<r>+AAA-</r>"), true},
    {"Utf7WithNothingHidden", Declaring("UTF-7", "<r/>"), true},
    {"Iso2022Jp", Declaring("ISO-2022-JP", "<r/>"), true},
    {"AnEncodingOfNoName", Declaring("", "<r/>"), true},
    {"Utf16DeclaringUtf7", Utf16(Declaring("UTF-7", "<r/>")), true},
    // A declaration the look cannot read to its end: what it names past there stays unseen.
    {"Utf7PastALongDeclaration",
     "<?xml version=\"1.0\"" + kFarAway + "encoding=\"UTF-7\"?>+ADw-!DOCTYPE r+AD4-<r/>", true},
    {"Utf7AfterALongVersion",
     "<?xml version=\"1." + std::string(1100, '0') + "\" encoding=\"UTF-7\"?><r/>", true},
    // The first bytes give one byte order, the declaration names the other.
    {"LittleEndianDeclaringUtf16BE", Utf16(Declaring("UTF-16BE", "<r/>")), true},
    {"BigEndianDeclaringUtf16LE", Utf16BigEndian(Declaring("UTF-16LE", "<r/>")), true},
    {"LittleEndianDeclaringUtf16LE", Utf16(Declaring("UTF-16LE", "<r/>")), false},
    {"Utf8", Declaring("UTF-8", "<r/>"), false},
    {"Latin1", Declaring("ISO-8859-1", "<r>\xE9</r>"), false},
    {"Windows1252", Declaring("windows-1252", "<r>\x80</r>"), false},
    {"Utf16", Utf16(Declaring("UTF-16", "<r/>")), false},
    {"NoDeclaration", "<r/>", false},
};

class EncodingTest : public XMLReadsTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTest, WhatTheLookCannotReadIsRefusedBeforeParsing) {
  const EncodingCase& c = GetParam();
  const Bytes bytes(c.bytes.begin(), c.bytes.end());
  const auto refusal = platform::XMLRefusedBeforeParsing(bytes);
  EXPECT_EQ(refusal.has_value(), c.refused);
  Error error;
  EXPECT_EQ(!platform::XMLDocumentWithData(bytes, &error), c.refused) << error.description;
  if (refusal) {
    EXPECT_EQ(error.description, refusal->description);
  }
}

INSTANTIATE_TEST_SUITE_P(, EncodingTest, ::testing::ValuesIn(kEncodingCases),
                         CaseName<EncodingCase>);

}  // namespace
