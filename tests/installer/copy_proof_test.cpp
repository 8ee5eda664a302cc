// The installer's proof of the copy, tried by changing the copy right after it took its place.
// The moment is caught by observing rename(2) in this process (support/syscall_hooks), which only
// the Linux build can do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "installer/install.h"
#include "installer/install_fixture.h"
#include "installer/install_into.h"
#include "installer/install_into_fixture.h"
#include "support/case_name.h"
#include "support/syscall_hooks.h"

namespace {

// The copy is proven by reading it back. Right after it takes its place, something else changes
// it or puts another item there: the proof fails, with code 2 when the copy read back differs,
// with the read's own error when it cannot be read back at all.
struct ProofCase {
  const char* name;
  void (*after_rename)(const std::string& target);
  bool error_held;  // the caller's error already holds an error
  const char* domain;
  long code;
};

void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

const ProofCase kProofCases[] = {
    {"ReadsBackWithAByteMore",
     [](const std::string& target) { std::ofstream(target, std::ios::app) << ' '; }, false,
     kInstallerErrorDomain, kVerificationFailedError},
    {"ReadsBackCutShort",
     [](const std::string& target) { ASSERT_EQ(truncate(target.c_str(), 10), 0); }, false,
     kInstallerErrorDomain, kVerificationFailedError},
    {"ReadsBackAsAFolder",
     [](const std::string& target) {
       std::filesystem::remove(target);
       MakeFolder(target);
     },
     false, platform::kCocoaErrorDomain, platform::kFileReadUnknownError},
    {"IsGoneWhenReadBack", [](const std::string& target) { std::filesystem::remove(target); },
     false, platform::kCocoaErrorDomain, platform::kFileReadNoSuchFileError},
    {"ReadsBackDifferentIntoAnErrorAlreadyHeld",
     [](const std::string& target) { std::ofstream(target, std::ios::app) << ' '; }, true,
     "Earlier", 7},
};

// A fixture whose rename hook and log end with each test.
template <class Fixture>
class HooksResetAfter : public Fixture {
 protected:
  void TearDown() override {
    ResetSyscallHooks();
    Fixture::TearDown();
  }
};

class CopyProofTest : public HooksResetAfter<InstallIntoTest>,
                      public ::testing::WithParamInterface<ProofCase> {};

TEST_P(CopyProofTest, ACopyThatDoesNotReadBackEqualIsAFailure) {
  const ProofCase& c = GetParam();
  MakeFolder(WordDocumentsPath());
  const std::string target = InstalledManifestPath();
  SetAfterRename([&](const std::string& to) {
    if (to == target) c.after_rename(to);
  });
  platform::Error error;
  if (c.error_held) error = platform::ErrorWithDomain("Earlier", 7, "earlier");
  EXPECT_FALSE(InstallInto(Destination(), Fixture("no-namespace.xml"), &error));
  EXPECT_EQ(error.domain, c.domain);
  EXPECT_EQ(error.code, c.code);
  if (c.code == kVerificationFailedError) {
    EXPECT_EQ(error.description, "安装后的文件校验失败，请重新运行安装器。");
  } else if (!c.error_held) {
    EXPECT_NE(error.description.find(target), std::string::npos) << error.description;
  }
  EXPECT_FALSE(InstallInto(Destination(), Fixture("no-namespace.xml"), nullptr));
}

INSTANTIATE_TEST_SUITE_P(, CopyProofTest, ::testing::ValuesIn(kProofCases), CaseName<ProofCase>);

class RetryProofTest : public HooksResetAfter<InstallTest> {};

TEST_F(RetryProofTest, TheRetrysFailedProofIsWhatTheUserReads) {
  // The first attempt fails on `wef`; the retry writes the copy, which something changes right
  // after it takes its place: the user reads the retry's verification error.
  MakeFolder(WordDocumentsPath());
  ConfirmAfterABlockedFirstAttempt(true);
  SetAfterRename([](const std::string& to) {
    if (to.ends_with(".veloquin-word-addin.xml")) std::ofstream(to, std::ios::app) << ' ';
  });

  EXPECT_EQ(Install(), 1);
  ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"安装 Veloquin 引用助手", "安装失败"}));
  EXPECT_EQ(Last().alert.informative_text, "安装后的文件校验失败，请重新运行安装器。");
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleCritical);
  EXPECT_FALSE(RecordsWritten());
  EXPECT_FALSE(Bookmark());
}

}  // namespace
