// What the programs rely on of their bundle and of other bundles' Info.plist, on every backend.
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include "info_plist_text.h"
#include "support/sandbox.h"

namespace {

using platform::FileURLWithPath;

class BundleTest : public SandboxTest {};

TEST_F(BundleTest, OutsideABundleThereIsNoBundleAndTheIdentityIsTheExecutableName) {
  EXPECT_FALSE(platform::MainBundleURL());
  EXPECT_FALSE(platform::MainBundleURLForResource("veloquin-word-addin", "xml"));
  EXPECT_FALSE(platform::MainBundleURLForResource("Info", "plist"));
  EXPECT_EQ(platform::MainBundleIdentifier(), "platform_tests");
  EXPECT_EQ(platform::MainBundleName(), "platform_tests");
}

TEST_F(BundleTest, InfoPlistStrings) {
  const std::string bundle = root_ + "/Some.app";
  const std::string plist = bundle + "/Contents/Info.plist";
  const std::string entries = Entry("CFBundleIdentifier", "com.example.some") +
                              Entry("Escaped", "a &amp; b &lt;c&gt;") + Entry("Empty", "") +
                              "\t<key>Version</key>\n\t<integer>3</integer>\n"
                              "\t<key>Real</key>\n\t<real>1.5</real>\n"
                              "\t<key>Flag</key>\n\t<true/>\n"
                              "\t<key>List</key>\n\t<array><string>x</string></array>\n"
                              "\t<key>Nested</key>\n\t<dict>" +
                              Entry("CFBundleName", "inner") + "</dict>\n";
  WriteText(plist, InfoPlist(entries));
  const auto some = FileURLWithPath(bundle, true);
  EXPECT_EQ(platform::InfoPlistString(some, "CFBundleIdentifier"), "com.example.some");
  EXPECT_EQ(platform::InfoPlistString(FileURLWithPath(bundle + "/", true), "CFBundleIdentifier"),
            "com.example.some");
  EXPECT_EQ(platform::InfoPlistString(some, "Escaped"), "a & b <c>");
  EXPECT_EQ(platform::InfoPlistString(some, "Empty"), "");
  for (const char* key : {"Missing", "Version", "Real", "Flag", "List", "Nested", "CFBundleName",
                          "cfbundleidentifier"}) {
    EXPECT_FALSE(platform::InfoPlistString(some, key)) << key;
  }
}

}  // namespace
