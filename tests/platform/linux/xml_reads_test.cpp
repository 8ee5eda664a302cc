// Nothing outside a document is read by the Linux layer's parser, seen with inotify on the files
// that hostile documents name.
#include <gtest/gtest.h>

#include <vector>

#include "platform/xml.h"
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

}  // namespace
