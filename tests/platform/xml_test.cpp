#include "platform/xml.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/xml_before_parsing.h"
#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

using platform::Bytes;
using platform::Error;
using Values = std::vector<std::string>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

platform::XMLDocumentRef Parse(const std::string& text, Error* error = nullptr) {
  return platform::XMLDocumentWithData(BytesOf(text), error);
}

std::optional<Values> Select(const std::string& text, const std::string& xpath) {
  const auto document = Parse(text);
  EXPECT_TRUE(document) << text;
  if (!document) return std::nullopt;
  Error error;
  auto values = platform::StringValuesOfNodesForXPath(*document, xpath, &error);
  EXPECT_TRUE(values) << xpath << ": " << error.description;
  return values;
}

class XMLTest : public SandboxTest {};

TEST_F(XMLTest, WellFormedDocumentsParse) {
  for (const char* text : {
           "<r/>",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\"><c>x</c></r>\n",
           "\xEF\xBB\xBF<r>with a byte order mark</r>",
           "<!-- before --><r><?pi data?><![CDATA[<not markup>]]></r><!-- after -->",
           "<r>\xE4\xB8\xAD\xE6\x96\x87 &amp; &#x41;</r>",
       }) {
    Error error;
    EXPECT_TRUE(Parse(text, &error)) << text << ": " << error.description;
  }
  // UTF-16 with a byte order mark: NUL bytes that are halves of characters.
  const std::string utf16("\xFF\xFE<\0r\0>\0x\0<\0/\0r\0>\0", 18);
  const auto document = platform::XMLDocumentWithData(BytesOf(utf16), nullptr);
  ASSERT_TRUE(document);
  EXPECT_EQ(platform::StringValuesOfNodesForXPath(*document, "/r", nullptr), Values{"x"});
}

// No bytes at all never reach a parser: both backends refuse them first, with the code and text
// libxml2 gives an empty document.
TEST_F(XMLTest, AnEmptyDocumentIsRefusedBeforeParsing) {
  const auto refusal = platform::XMLRefusedBeforeParsing(Bytes());
  ASSERT_TRUE(refusal);
  Error error;
  EXPECT_FALSE(platform::XMLDocumentWithData(Bytes(), &error));
  for (const Error& e : {*refusal, error}) {
    EXPECT_EQ(e.domain, "NSXMLParserErrorDomain");
    EXPECT_EQ(e.code, platform::kXMLEmptyDocumentError);
    EXPECT_EQ(e.description, "The XML document could not be read: Document is empty.");
  }
}

TEST_F(XMLTest, MalformedDocumentsGiveNothingAndAnError) {
  for (const char* text : {
           "",
           "   ",
           "not xml",
           "<r>",
           "<r></s>",
           "<r/><s/>",
           "<r a=\"1\" a=\"2\"/>",
           "<r>&undeclared;</r>",
           "<r a=\"unquoted/>",
       }) {
    Error error;
    EXPECT_FALSE(Parse(text, &error)) << text;
    EXPECT_FALSE(error.domain.empty()) << text;
    EXPECT_NE(error.code, 0) << text;
    EXPECT_FALSE(error.description.empty()) << text;
  }
  // Bytes after the root element, and bytes cut off inside it.
  Bytes trailing = BytesOf("<r/>");
  trailing.push_back(0);
  trailing.push_back('x');
  EXPECT_FALSE(platform::XMLDocumentWithData(trailing, nullptr));
  const std::string whole = "<OfficeApp xmlns=\"urn:x\"><Id>abc</Id></OfficeApp>";
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    EXPECT_FALSE(Parse(whole.substr(0, cut))) << whole.substr(0, cut);
  }
}

TEST_F(XMLTest, LocalNameFindsElementsWhateverTheirNamespace) {
  const char* const kXPath = "/*[local-name()='OfficeApp']/*[local-name()='Id']";
  for (const char* text : {
           "<OfficeApp xmlns=\"urn:office\"><Id>abc</Id><Other>x</Other></OfficeApp>",
           "<o:OfficeApp xmlns:o=\"urn:office\"><o:Id>abc</o:Id><o:Other>x</o:Other></o:OfficeApp>",
           "<OfficeApp><Id>abc</Id><Other>x</Other></OfficeApp>",
           "<OfficeApp xmlns=\"urn:office\" xmlns:b=\"urn:b\"><b:Id>abc</b:Id></OfficeApp>",
       }) {
    EXPECT_EQ(Select(text, kXPath), Values{"abc"}) << text;
  }
  // Several matches come in document order; none is an empty list, not a failure.
  EXPECT_EQ(Select("<OfficeApp><Id>1</Id><x><Id>no</Id></x><Id>2</Id></OfficeApp>", kXPath),
            (Values{"1", "2"}));
  EXPECT_EQ(Select("<OfficeApp xmlns=\"urn:office\"><Id>abc</Id></OfficeApp>", "/OfficeApp/Id"),
            Values{});
  EXPECT_EQ(Select("<Other><Id>abc</Id></Other>", kXPath), Values{});
}

TEST_F(XMLTest, TheStringValueOfAnElementIsAllItsTextInOrder) {
  const std::string text =
      "<r a=\"attr &amp; &#x41;\">one<b>two<c>three</c></b><![CDATA[<four> & ]]>"
      "<!-- not text --><?pi not text?>five&#x4E2D;&lt;six&gt;</r>";
  EXPECT_EQ(Select(text, "/r"), Values{"onetwothree<four> & five\xE4\xB8\xAD<six>"});
  EXPECT_EQ(Select(text, "//c"), Values{"three"});
  EXPECT_EQ(Select(text, "/r/@a"), Values{"attr & A"});
  EXPECT_EQ(Select(text, "/r/b/text()"), Values{"two"});
  EXPECT_EQ(Select("<r>  spaced\n  out  </r>", "/r"), Values{"  spaced\n  out  "});
  EXPECT_EQ(Select("<r><e/></r>", "/r/e"), Values{""});
}

TEST_F(XMLTest, ExpressionsThatDoNotSelectNodesGiveNothingAndAnError) {
  const auto document = Parse("<r><c>1</c><c>2</c></r>");
  ASSERT_TRUE(document);
  for (const char* xpath : {
           "count(//c)",
           "string(/r)",
           "1 + 1",
           "true()",
           "'text'",
           "",
           "//",
           "/r/[",
           "/r/c[",
           "local-name(",
           "//*[unknown-function()]",
           "$undefined",
           "/r/c)",
       }) {
    Error error;
    EXPECT_FALSE(platform::StringValuesOfNodesForXPath(*document, xpath, &error)) << xpath;
    EXPECT_FALSE(error.domain.empty()) << xpath;
    EXPECT_FALSE(error.description.empty()) << xpath;
  }
  EXPECT_FALSE(platform::StringValuesOfNodesForXPath(*document, "count(//c)", nullptr));
}

// ASCII text in a wider encoding: code units of `width` bytes (2 for UTF-16, 4 for UCS-4), each
// character's byte first (little-endian) or last (big-endian), after a byte order mark if asked.
Bytes Widened(const std::string& text, std::size_t width, bool big_endian, bool mark) {
  Bytes bytes;
  const auto put = [&](std::uint32_t ch) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (big_endian ? width - 1 - i : i);
      bytes.push_back(static_cast<std::uint8_t>(ch >> shift));
    }
  };
  if (mark) put(0xFEFF);
  for (const char ch : text) put(static_cast<unsigned char>(ch));
  return bytes;
}

// Entities that would expand to a gigabyte or more from a document of a few kilobytes.
std::string NestedEntities(int depth, int width) {
  std::string text = "<!DOCTYPE r [<!ENTITY e0 \"lol\">";
  for (int level = 1; level <= depth; ++level) {
    text += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < width; ++i) text += "&e" + std::to_string(level - 1) + ";";
    text += "\">";
  }
  return text + "]><r>&e" + std::to_string(depth) + ";</r>";
}

std::string RepeatedEntity(std::size_t size, int references) {
  std::string text = "<!DOCTYPE r [<!ENTITY e \"" + std::string(size, 'a') + "\">]><r><c>";
  for (int i = 0; i < references; ++i) text += "&e;";
  return text + "</c></r>";
}

// Documents the two parsers would read differently, or read things from outside for: a NUL
// character (one parser stops there, the other does not) and a document type declaration, in
// whichever encoding. Both backends refuse them before parsing; what only looks like one is read.
struct RefusalCase {
  const char* name;
  Bytes bytes;
  bool refused;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const RefusalCase kRefusalCases[] = {
    {"NulInside", BytesOf(std::string("<r>a\0b</r>", 9)), true},
    {"NulAtTheEnd", BytesOf(std::string("<r/>\0", 5)), true},
    {"NulAfterAByteOrderMark", BytesOf(std::string("\xEF\xBB\xBF\0<r/>", 8)), true},
    {"NulInUtf16", Widened(std::string("<r>a\0</r>", 9), 2, false, true), true},
    {"NulInUtf16BigEndianAtTheEnd",
     Widened(std::string("<?xml version='1.0'?><r/>\0", 27), 2, true, false), true},
    {"InternalDoctype", BytesOf("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"), true},
    {"DoctypeWithASystemId", BytesOf("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"), true},
    {"DoctypeWithAPublicId", BytesOf("<!DOCTYPE r PUBLIC \"-//V//T//EN\" \"r.dtd\"><r/>"), true},
    {"BareDoctype", BytesOf("<!DOCTYPE r><r/>"), true},
    {"DoctypeAfterDeclarationCommentsAndInstructions",
     BytesOf("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a -- comment? -->\n<?pi ?>\r\n\t"
             "<!DOCTYPE r><r/>"),
     true},
    {"DoctypeInUtf16", Widened("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", 2, false, true), true},
    {"DoctypeInUtf16BigEndian",
     Widened("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r><r/>", 2, true, false), true},
    {"DoctypeInUcs4", Widened("<!DOCTYPE r><r/>", 4, true, true), true},
    {"DoctypeInsideAComment", BytesOf("<!-- <!DOCTYPE r> --><r/>"), false},
    {"DoctypeInsideAnInstruction", BytesOf("<?pi <!DOCTYPE r>?><r/>"), false},
    {"DoctypeAsText", BytesOf("<r><![CDATA[<!DOCTYPE r>]]>&lt;!DOCTYPE r&gt;</r>"), false},
    {"Utf16WithoutADoctype", Widened("<?xml version=\"1.0\"?><!-- c --><r>x</r>", 2, true, true),
     false},
    // Entity bombs: no entity is ever expanded, since no document type is let in.
    {"EntitiesTenLevelsOfTen", BytesOf(NestedEntities(10, 10)), true},
    {"EntitiesThreeLevelsOfAThousand", BytesOf(NestedEntities(3, 1000)), true},
    {"OneLargeEntityUsedManyTimes", BytesOf(RepeatedEntity(50000, 20000)), true},
};

class XMLRefusalTest : public XMLTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(XMLRefusalTest, NulCharactersAndDocumentTypesAreRefusedBeforeParsing) {
  const RefusalCase& c = GetParam();
  Error error;
  const auto document = platform::XMLDocumentWithData(c.bytes, &error);
  EXPECT_EQ(!document, c.refused) << error.description;
  if (c.refused) {
    EXPECT_EQ(error.domain, "NSXMLParserErrorDomain");
    EXPECT_FALSE(error.description.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(, XMLRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         CaseName<RefusalCase>);

}  // namespace
