#include "installer/install_into.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/word_folder.h"
#include "installer/install_into_fixture.h"
#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

struct ManifestCase {
  const char* fixture;
  bool accepted;
};

void PrintTo(const ManifestCase& c, std::ostream* out) { *out << c.fixture; }

const ManifestCase kManifestCases[] = {
    {"default-namespace.xml", true},
    {"prefixed-namespace.xml", true},
    {"no-namespace.xml", true},
    {"bom-crlf-comments.xml", true},
    {"utf16-bom.xml", true},
    {"id-split-by-comment.xml", true},
    {"upper-case-id.xml", false},
    {"id-with-whitespace.xml", false},
    {"two-ids.xml", false},
    {"no-id.xml", false},
    {"nested-id.xml", false},
    {"other-root.xml", false},
    {"other-id.xml", false},
    {"malformed.xml", false},
    {"empty.xml", false},
    {"external-entity.xml", false},
};

// A fixture file's name as a test name: "utf16-bom.xml" is "Utf16Bom".
std::string CaseNameOfFixture(const std::string& fixture) {
  std::string name;
  bool word_start = true;
  for (const char ch : fixture.substr(0, fixture.rfind(".xml"))) {
    if (ch == '-') {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    word_start = false;
  }
  return name;
}

// Every manifest, once with an error out-parameter and once without.
using ManifestRun = std::tuple<ManifestCase, bool>;

std::string ManifestRunName(const ::testing::TestParamInfo<ManifestRun>& info) {
  const auto& [manifest, with_error] = info.param;
  return CaseNameOfFixture(manifest.fixture) + (with_error ? "_ErrorOut" : "_NoErrorOut");
}

class ManifestCheckTest : public InstallIntoTest,
                          public ::testing::WithParamInterface<ManifestRun> {};

TEST_P(ManifestCheckTest, ChecksTheManifestAndCopiesItByteForByte) {
  const auto& [c, with_error] = GetParam();
  MakeFolder(WordDocumentsPath());
  platform::Error error;
  const bool installed =
      InstallInto(Destination(), Fixture(c.fixture), with_error ? &error : nullptr);
  EXPECT_EQ(installed, c.accepted);
  if (c.accepted) {
    EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(kFixtures + c.fixture));
    EXPECT_TRUE(error.domain.empty());
  } else {
    EXPECT_FALSE(Exists(WordDocumentsPath() + "/wef"));
    if (with_error) {
      EXPECT_EQ(error.domain, kInstallerErrorDomain);
      EXPECT_EQ(error.code, kInvalidManifestError);
      EXPECT_EQ(error.description, "安装包中的 Word 加载项清单无效，请重新下载。");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ManifestCheckTest,
                         ::testing::Combine(::testing::ValuesIn(kManifestCases),
                                            ::testing::Values(true, false)),
                         ManifestRunName);

TEST_F(InstallIntoTest, PackagedManifestIsAccepted) {
  MakeFolder(WordDocumentsPath() + "/wef");
  platform::Error error;
  ASSERT_TRUE(InstallInto(Destination(),
                          platform::FileURLWithPath(VELOQUIN_PACKAGED_MANIFEST, false), &error))
      << error.description;
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
}

TEST_F(InstallIntoTest, CreatesWefAndEveryMissingFolderAboveIt) {
  ASSERT_FALSE(Exists(home_ + "/Library"));
  EXPECT_TRUE(InstallInto(Destination(), Fixture("default-namespace.xml"), nullptr));
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(kFixtures + "default-namespace.xml"));
}

TEST_F(InstallIntoTest, ReplacesAnEarlierInstalledManifestAndLeavesNoTemporaryFile) {
  WriteText(InstalledManifestPath(), "an older manifest");
  WriteText(WordDocumentsPath() + "/wef/other-addin.xml", "someone else's");
  EXPECT_TRUE(InstallInto(Destination(), Fixture("no-namespace.xml"), nullptr));
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(kFixtures + "no-namespace.xml"));
  EXPECT_EQ(ReadText(WordDocumentsPath() + "/wef/other-addin.xml"), "someone else's");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WordDocumentsPath() + "/wef")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST_F(InstallIntoTest, WorksThroughALinkToTheFolder) {
  MakeFolder(WordDocumentsPath());
  const std::string link = tmp_ + "/Veloquin-Word-LINK";
  MakeLink(link, WordDocumentsPath());
  EXPECT_TRUE(
      InstallInto(platform::FileURLWithPath(link, true), Fixture("no-namespace.xml"), nullptr));
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(kFixtures + "no-namespace.xml"));
}

// Word's Documents folder arranged so that placing the manifest fails in the platform layer.
struct PlatformErrorCase {
  const char* name;
  void (*arrange)(const std::string& documents);
  const char* manifest;
  long code;
  const char* left_alone;  // relative to Word's Documents folder: still as arranged
};

void PrintTo(const PlatformErrorCase& c, std::ostream* out) { *out << c.name; }

const PlatformErrorCase kPlatformErrorCases[] = {
    {"PackagedManifestMissing", [](const std::string& d) { MakeFolder(d); }, "does-not-exist.xml",
     platform::kFileReadNoSuchFileError, ""},
    {"AFileWhereWefBelongs", [](const std::string& d) { WriteText(d + "/wef", "file"); },
     "no-namespace.xml", platform::kFileWriteFileExistsError, "wef"},
    // The Documents folder is on the way to `wef`: a file there makes no path (code 512).
    {"AFileWhereTheDocumentsFolderBelongs", [](const std::string& d) { WriteText(d, "file"); },
     "no-namespace.xml", platform::kFileWriteUnknownError, ""},
    {"AFolderWhereTheManifestBelongs",
     [](const std::string& d) {
       WriteText(d + "/wef/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml/x",
                 "inside");
     },
     "no-namespace.xml", platform::kFileWriteUnknownError,
     "wef/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml/x"},
};

class PlatformErrorTest : public InstallIntoTest,
                          public ::testing::WithParamInterface<PlatformErrorCase> {};

TEST_P(PlatformErrorTest, PlatformErrorsReachTheCallerUnchanged) {
  const PlatformErrorCase& c = GetParam();
  c.arrange(WordDocumentsPath());
  const std::string kept =
      std::string(c.left_alone).empty() ? "" : ReadText(WordDocumentsPath() + "/" + c.left_alone);
  platform::Error error;
  EXPECT_FALSE(InstallInto(Destination(), Fixture(c.manifest), &error));
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(error.code, c.code);
  EXPECT_FALSE(error.description.empty());
  if (!kept.empty()) {
    EXPECT_EQ(ReadText(WordDocumentsPath() + "/" + c.left_alone), kept);
  }
  EXPECT_FALSE(InstallInto(Destination(), Fixture(c.manifest), nullptr));
}

INSTANTIATE_TEST_SUITE_P(, PlatformErrorTest, ::testing::ValuesIn(kPlatformErrorCases),
                         CaseName<PlatformErrorCase>);

// The packaged manifest, changed in one way that neither platform's parser is given: a NUL
// character, or a document type declaration (one of them supplies the Id itself, which a parser
// that expands entities would accept).
struct RefusedManifestCase {
  const char* name;
  std::string (*change)(std::string manifest);
};

void PrintTo(const RefusedManifestCase& c, std::ostream* out) { *out << c.name; }

std::string AfterTheDeclaration(std::string manifest, const std::string& inserted) {
  return manifest.insert(manifest.find("?>") + 2, inserted);
}

const RefusedManifestCase kRefusedManifestCases[] = {
    {"NulInside", [](std::string m) { return m.insert(m.find("</OfficeApp>"), 1, '\0'); }},
    {"NulAtTheEnd", [](std::string m) { return m + std::string(1, '\0'); }},
    {"InternalDoctype",
     [](std::string m) {
       return AfterTheDeclaration(m, "\n<!DOCTYPE OfficeApp [<!ENTITY note \"x\">]>");
     }},
    {"InternalDoctypeGivingTheId",
     [](std::string m) {
       m.replace(m.find(kAddinID), std::string(kAddinID).size(), "&id;");
       return AfterTheDeclaration(
           m, "\n<!DOCTYPE OfficeApp [<!ENTITY id \"" + std::string(kAddinID) + "\">]>");
     }},
    {"DoctypeWithAnExternalId",
     [](std::string m) {
       return AfterTheDeclaration(m, "\n<!DOCTYPE OfficeApp SYSTEM \"OfficeApp.dtd\">");
     }},
};

class RefusedManifestTest : public InstallIntoTest,
                            public ::testing::WithParamInterface<RefusedManifestCase> {};

TEST_P(RefusedManifestTest, IsAnInvalidManifest) {
  MakeFolder(WordDocumentsPath());
  const std::string manifest = root_ + "/veloquin-word-addin.xml";
  WriteText(manifest, GetParam().change(ReadText(VELOQUIN_PACKAGED_MANIFEST)));
  platform::Error error;
  EXPECT_FALSE(InstallInto(Destination(), platform::FileURLWithPath(manifest, false), &error));
  EXPECT_EQ(error.domain, kInstallerErrorDomain);
  EXPECT_EQ(error.code, kInvalidManifestError);
  EXPECT_FALSE(Exists(WordDocumentsPath() + "/wef"));
}

INSTANTIATE_TEST_SUITE_P(, RefusedManifestTest, ::testing::ValuesIn(kRefusedManifestCases),
                         CaseName<RefusedManifestCase>);

TEST_F(InstallIntoTest, AnExternalEntityIsNeverRead) {
  // The entity names a file that holds exactly the add-in identifier: were it read, the check
  // would pass.
  MakeFolder(WordDocumentsPath());
  platform::Error error;
  EXPECT_FALSE(InstallInto(Destination(), Fixture("external-entity.xml"), &error));
  EXPECT_EQ(error.code, kInvalidManifestError);
}

}  // namespace
