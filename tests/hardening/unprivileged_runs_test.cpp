// The built programs run as an unprivileged user (as "nobody" where the tests run as root), against
// what other processes, other users and the system's limits do meanwhile.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/property_list.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

class UnprivilegedRunTest : public SandboxTest {
 public:
  std::string SettingsPath() const {
    return home_ + "/Library/Preferences/com.veloquin.WordAddin.Installer.plist";
  }

  // Runs `program` as the unprivileged user, the sandbox handed over to it first.
  ProcessOutcome Run(const std::string& program, double seconds = 30) {
    if (user_) HandOver(root_, *user_);
    const ProcessOutcome outcome = RunProcess({program}, SandboxEnvironment(home_, tmp_),
                                              root_ + "/stderr.txt", seconds, user_);
    EXPECT_FALSE(outcome.timed_out) << program << " did not end";
    return outcome;
  }

  const std::optional<User> user_ = UnprivilegedUser();
};

// Settings of other keys, as another program wrote them (a carriage return as a character
// reference): after an install, every key and string reads back byte for byte.
TEST_F(UnprivilegedRunTest, OtherKeysOfTheSettingsKeepEveryByte) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const struct {
    const char* key;
    const char* value;
    const char* as_written;  // the key and its string, as the file holds them
  } others[] = {
      {"Line ends", "one\r\ntwo\rthree\n\tfour\r",
       "<key>Line ends</key><string>one&#13;\ntwo&#13;three\n\tfour&#13;</string>"},
      {"A key\rwith a return", "<&>\"' ]]>",
       "<key>A key&#13;with a return</key><string>&lt;&amp;&gt;\"' ]]&gt;</string>"},
      {"\t\r\n", " \r ", "<key>\t&#13;\n</key><string> &#13; </string>"},
  };
  std::string entries;
  for (const auto& other : others) entries += other.as_written;
  WriteText(SettingsPath(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
            "<dict>" +
                entries + "</dict></plist>\n");

  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const auto bytes = ReadBytes(SettingsPath());
  ASSERT_TRUE(bytes);
  const auto settings = platform::ParsePropertyList(*bytes);
  ASSERT_TRUE(settings);
  EXPECT_NE(platform::FindPlistValue(*settings, "LastInstallVerifiedAt"), nullptr);
  for (const auto& other : others) {
    SCOPED_TRACE(other.as_written);
    const platform::PlistValue* found = platform::FindPlistValue(*settings, other.key);
    ASSERT_NE(found, nullptr) << "the key was renamed";
    EXPECT_EQ(found->text, other.value);
  }
}

}  // namespace
