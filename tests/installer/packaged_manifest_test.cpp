// The packaged manifest, beyond what its schema checks: what would make Word drop the add-in
// without a word, and what the installer's completion dialog tells the user to look for in Word.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/word_folder.h"
#include "platform/xml.h"
#include "support/sandbox.h"

namespace {

using Values = std::vector<std::string>;

// An element or attribute of any namespace, by its local name.
std::string Named(const std::string& name) { return "*[local-name()='" + name + "']"; }

constexpr char kIdPath[] = "/*[local-name()='OfficeApp']/*[local-name()='Id']";
constexpr char kVersionPath[] = "/*[local-name()='OfficeApp']/*[local-name()='Version']";

class PackagedManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bytes = ReadBytes(VELOQUIN_PACKAGED_MANIFEST);
    ASSERT_TRUE(bytes) << VELOQUIN_PACKAGED_MANIFEST;
    platform::Error error;
    document_ = platform::XMLDocumentWithData(*bytes, &error);
    ASSERT_TRUE(document_) << error.description;
  }

  Values Select(const std::string& xpath) const {
    platform::Error error;
    auto values = platform::StringValuesOfNodesForXPath(*document_, xpath, &error);
    EXPECT_TRUE(values) << xpath << ": " << error.description;
    return values.value_or(Values{});
  }

  // The ids of every resource: images, URLs, short and long strings.
  Values ResourceIds() const { return Select("//" + Named("Resources") + "/*/*/@id"); }

  // What a label's resid stands for: the text of the short string of that id.
  Values Label(const std::string& resid) const {
    return Select("//" + Named("Resources") + "/" + Named("ShortStrings") + "/" + Named("String") +
                  "[@id='" + resid + "']/@DefaultValue");
  }

  // The ribbon's custom tabs.
  static std::string CustomTabs() {
    return "//" + Named("ExtensionPoint") + "[@" + Named("type") + "='PrimaryCommandSurface']/" +
           Named("CustomTab");
  }

  platform::XMLDocumentRef document_;
};

// Word does not load a manifest that refers to a resource it does not define.
TEST_F(PackagedManifestTest, EveryResidIsAResourceId) {
  const Values defined = ResourceIds();
  const std::set<std::string> ids(defined.begin(), defined.end());
  const Values resids = Select("//@" + Named("resid"));
  EXPECT_FALSE(resids.empty());
  for (const std::string& resid : resids) {
    EXPECT_TRUE(ids.contains(resid)) << resid << " names no resource";
  }
}

TEST_F(PackagedManifestTest, ResourceIdsAreAtMost32CharactersAndUnique) {
  const Values ids = ResourceIds();
  EXPECT_FALSE(ids.empty());
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    EXPECT_LE(id.size(), 32u) << id;
    EXPECT_TRUE(seen.insert(id).second) << id << " is defined twice";
  }
}

// Word fetches nothing of an add-in over plain HTTP.
TEST_F(PackagedManifestTest, EveryURLIsHttps) {
  Values urls = Select("//@*[contains(., '://')]");
  const Values in_text = Select("//text()[contains(., '://')]");
  urls.insert(urls.end(), in_text.begin(), in_text.end());
  EXPECT_FALSE(urls.empty());
  for (const std::string& url : urls) {
    EXPECT_TRUE(url.starts_with("https://")) << url;
  }
}

// The installer places only a manifest of this id, in a file named after it.
TEST_F(PackagedManifestTest, TheIdIsTheAddinsOwn) { EXPECT_EQ(Select(kIdPath), Values{kAddinID}); }

TEST_F(PackagedManifestTest, TheVersionHasFourNumericParts) {
  const Values version = Select(kVersionPath);
  ASSERT_EQ(version.size(), 1u);
  EXPECT_TRUE(std::regex_match(version.front(), std::regex("[0-9]+(\\.[0-9]+){3}")))
      << version.front();
}

// The completion dialog sends the user to the "Veloquin" tab and its "引用助手" button.
TEST_F(PackagedManifestTest, TheRibbonHasTheTabAndButtonTheInstallerNames) {
  bool tab_found = false;
  for (const std::string& tab : Select(CustomTabs() + "/" + Named("Label") + "/@resid")) {
    if (Label(tab) != Values{"Veloquin"}) continue;
    tab_found = true;
    const Values buttons =
        Select(CustomTabs() + "[" + Named("Label") + "/@resid='" + tab + "']//" + Named("Control") +
               "[@" + Named("type") + "='Button']/" + Named("Label") + "/@resid");
    bool button_found = false;
    for (const std::string& button : buttons) button_found |= Label(button) == Values{"引用助手"};
    EXPECT_TRUE(button_found) << "no button labelled 引用助手 in the tab of " << tab;
  }
  EXPECT_TRUE(tab_found) << "no custom tab labelled Veloquin on the ribbon";
}

}  // namespace
