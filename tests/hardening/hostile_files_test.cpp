// Files the programs did not write, made to hurt: each gives a clear outcome and loses nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>

#include "installer/install_into.h"
#include "platform/linux/property_list.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/simulated_word.h"

namespace {

const char kId[] = "7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4";

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string EntityExpansionBomb() {
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE OfficeApp [\n<!ENTITY a0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) bomb += "&a" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<OfficeApp><Id>&a9;</Id></OfficeApp>\n";
  return bomb;
}

std::string DeepNesting() {
  std::string deep = "<OfficeApp><Id>" + std::string(kId) + "</Id>";
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  deep += "</OfficeApp>";
  return deep;
}

// The add-in's own manifest grown to `size` bytes exactly with comments.
std::string ManifestOfSize(std::size_t size) {
  std::string large = "<?xml version=\"1.0\"?>\n<OfficeApp><Id>" + std::string(kId) + "</Id>";
  const std::string end = "</OfficeApp>\n";
  const std::string comment = "<!--" + std::string(1017, 'x') + "-->\n";
  while (large.size() + comment.size() + end.size() <= size) large += comment;
  large += std::string(size - large.size() - end.size(), '\n') + end;
  return large;
}

std::string ManifestAtTheSizeLimit() { return ManifestOfSize(platform::kMaxDataFileSize); }
std::string ManifestOneByteOverTheLimit() { return ManifestOfSize(platform::kMaxDataFileSize + 1); }
std::string Manifest50MB() { return ManifestOfSize(50u * 1024 * 1024); }

// One comment longer than the parser takes in a single piece of text (10 MB).
std::string HugeComment() {
  return "<OfficeApp><Id>" + std::string(kId) + "</Id><!--" + std::string(11 * 1024 * 1024, 'x') +
         "--></OfficeApp>";
}

std::string Utf16WithAByteOrderMark() {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><OfficeApp><Id>" +
                           std::string(kId) + "</Id></OfficeApp>";
  std::string utf16 = "\xFF\xFE";
  for (char ch : text) {
    utf16 += ch;
    utf16 += '\0';
  }
  return utf16;
}

enum class Verdict { kAccepted, kInvalid, kTooLarge };

// A hostile manifest, made only when its case runs: some are tens of megabytes.
struct HostileManifestCase {
  const char* name;
  std::string (*bytes)();
  Verdict verdict;
};

void PrintTo(const HostileManifestCase& c, std::ostream* out) { *out << c.name; }

const HostileManifestCase kHostileManifestCases[] = {
    {"EntityExpansionBomb", EntityExpansionBomb, Verdict::kInvalid},
    {"DeepNesting", DeepNesting, Verdict::kInvalid},
    {"AtTheSizeLimit", ManifestAtTheSizeLimit, Verdict::kAccepted},
    {"OneByteOverTheSizeLimit", ManifestOneByteOverTheLimit, Verdict::kTooLarge},
    {"Manifest50MB", Manifest50MB, Verdict::kTooLarge},
    {"ASingle11MBComment", HugeComment, Verdict::kTooLarge},
    {"Utf16WithAByteOrderMark", Utf16WithAByteOrderMark, Verdict::kAccepted},
};

class HostileManifestTest : public SandboxTest,
                            public ::testing::WithParamInterface<HostileManifestCase> {};

TEST_P(HostileManifestTest, EachManifestGetsAClearVerdict) {
  const HostileManifestCase& c = GetParam();
  const std::string bytes = c.bytes();
  const std::string file = root_ + "/packaged.xml";
  WriteText(file, bytes);
  MakeFolder(WordDocumentsPath());
  const long before = PeakResidentKilobytes();
  platform::Error error;
  EXPECT_EQ(InstallInto(platform::FileURLWithPath(WordDocumentsPath(), true),
                        platform::FileURLWithPath(file, false), &error),
            c.verdict == Verdict::kAccepted);
  // Bounded memory: no more than a few copies of what is read of the document.
  const auto read = std::min(bytes.size(), platform::kMaxDataFileSize);
  EXPECT_LT(PeakResidentKilobytes() - before, static_cast<long>(read / 1024) * 6 + 64 * 1024);
  switch (c.verdict) {
    case Verdict::kAccepted:
      EXPECT_TRUE(ReadText(InstalledManifestPath()) == bytes) << "not a byte-exact copy";
      return;
    case Verdict::kInvalid:
      EXPECT_EQ(error.domain, kInstallerErrorDomain);
      EXPECT_EQ(error.code, kInvalidManifestError);
      break;
    case Verdict::kTooLarge:
      EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
      EXPECT_EQ(error.code, platform::kFileReadTooLargeError);
      EXPECT_NE(error.description.find(file), std::string::npos) << error.description;
      break;
  }
  EXPECT_FALSE(Exists(WordDocumentsPath() + "/wef"));
}

INSTANTIATE_TEST_SUITE_P(, HostileManifestTest, ::testing::ValuesIn(kHostileManifestCases),
                         CaseName<HostileManifestCase>);

// The built programs against hostile settings, bundles and paths.
class HostileFilesTest : public SandboxTest {
 public:
  std::string SettingsPath() const { return InstallerSettingsPath(home_); }
  std::string GoodBookmarkSettings() const { return ReadText(SettingsPath()); }
};

std::string PlistWithBookmark(const std::string& value_element) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>WordDocumentsBookmark</key>" +
         value_element + "<key>Kept</key><string>yes</string></dict></plist>";
}

// A property list whose one string is an entity of 100 KB used 2,000 times: 200 MB once expanded.
std::string EntityBombPlist() {
  std::string uses;
  for (int i = 0; i < 2000; ++i) uses += "&big;";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY big \"" +
         std::string(100 * 1024, 'b') +
         "\">\n]>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + uses +
         "</string><key>WordDocumentsBookmark</key><string>" + uses + "</string></dict></plist>\n";
}

// A settings value that holds a well-formed bookmark but for its version byte.
std::string FutureVersionBookmark() {
  // Made at its full size and then written over: growing it from the eight bytes of its head
  // makes GCC 12 at -O2 warn (-Warray-bounds) inside the vector's reallocation, where nothing
  // is out of bounds.
  const std::uint8_t head[] = {'V', 'Q', 'B', 'K', 9, 1, 0, 0};
  platform::Bytes bytes(40, 0);
  std::copy(std::begin(head), std::end(head), bytes.begin());
  return "<data>" + platform::Base64Encode(bytes) + "</data>";
}

// Something hostile the installer finds in the sandbox, and how its run ends.
struct FoundFileCase {
  const char* name;
  void (*arrange)(HostileFilesTest&);
  int status;
  const char* shown;
};

void PrintTo(const FoundFileCase& c, std::ostream* out) { *out << c.name; }

const FoundFileCase kFoundFileCases[] = {
    {"SettingsNotAPropertyList",
     [](HostileFilesTest& t) { WriteText(t.SettingsPath(), "{ json: 1 }"); }, 0, "安装完成"},
    {"SettingsTruncated",
     [](HostileFilesTest& t) {
       WriteText(t.SettingsPath(), PlistWithBookmark("<data>AAAA</data>").substr(0, 70));
     },
     0, "安装完成"},
    {"BookmarkOfTheWrongType",
     [](HostileFilesTest& t) {
       WriteText(t.SettingsPath(), PlistWithBookmark("<string>/etc</string>"));
     },
     0, "安装完成"},
    {"BookmarkTruncated",
     [](HostileFilesTest& t) {
       WriteText(t.SettingsPath(), PlistWithBookmark("<data>VlFCSwEBAAAA</data>"));
     },
     0, "安装完成"},
    {"BookmarkFromAFutureVersion",
     [](HostileFilesTest& t) {
       WriteText(t.SettingsPath(), PlistWithBookmark(FutureVersionBookmark()));
     },
     0, "安装完成"},
    {"AnotherBundlesInfoPlistMalformed",
     [](HostileFilesTest& t) {
       WriteText(t.home_ + "/Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>");
     },
     0, "安装完成"},
    {"AnotherBundlesInfoPlistHuge",
     [](HostileFilesTest& t) {
       WriteText(t.home_ + "/Applications/Huge.app/Contents/Info.plist",
                 "<plist><dict><key>CFBundleIdentifier</key><string>" +
                     std::string(20 * 1024 * 1024, 'w') + "</string></dict></plist>");
     },
     0, "安装完成"},
    {"SettingsAFifo",
     [](HostileFilesTest& t) {
       MakeFolder(std::filesystem::path(t.SettingsPath()).parent_path());
       ASSERT_EQ(mkfifo(t.SettingsPath().c_str(), 0644), 0);
     },
     0, "安装完成"},
    {"SettingsALinkToAnEndlessDevice",
     [](HostileFilesTest& t) {
       MakeFolder(std::filesystem::path(t.SettingsPath()).parent_path());
       MakeLink(t.SettingsPath(), "/dev/zero");
     },
     0, "安装完成"},
    {"SettingsDeclaringAnEntityOf100KBUsed2000Times",
     [](HostileFilesTest& t) { WriteText(t.SettingsPath(), EntityBombPlist()); }, 0, "安装完成"},
    {"AnotherBundlesInfoPlistDeclaringAnEntityOf100KBUsed2000Times",
     [](HostileFilesTest& t) {
       WriteText(t.home_ + "/Applications/Bomb.app/Contents/Info.plist", EntityBombPlist());
     },
     0, "安装完成"},
    {"ABrokenWordSortedBeforeTheWorkingOne",
     [](HostileFilesTest& t) {
       // Word has never run, so it must be started: by the copy that can start.
       std::filesystem::remove_all(t.home_ + "/Library/Containers");
       std::filesystem::remove_all(t.home_ + "/Applications/Microsoft Word.app");
       WriteText(t.home_ + "/Applications/A Word.app/Contents/Info.plist",
                 "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
                 "com.microsoft.Word</string><key>CFBundleExecutable</key><string>Word</string>"
                 "</dict></plist>");
       InstallSimulatedWord(t.home_, "<key>VeloquinFolderDelay</key><string>0</string>");
     },
     0, "安装完成"},
    {"ALinkLoopOnTheWayToWordsFolder",
     [](HostileFilesTest& t) {
       std::filesystem::remove_all(t.home_ + "/Library/Containers");
       MakeFolder(t.home_ + "/Library/Containers");
       MakeLink(t.home_ + "/Library/Containers/com.microsoft.Word",
                t.home_ + "/Library/Containers/com.microsoft.Word");
     },
     0, "安装 Veloquin 引用助手"},
};

class InstallerFindsHostileFilesTest : public HostileFilesTest,
                                       public ::testing::WithParamInterface<FoundFileCase> {};

TEST_P(InstallerFindsHostileFilesTest, InstallerCopesWithWhatItFinds) {
  const FoundFileCase& c = GetParam();
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  c.arrange(*this);
  const ProcessOutcome outcome =
      RunProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_), root_ + "/err");
  StopSimulatedWord(home_);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
  if (std::string(c.shown) == "安装完成") {
    EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
    const auto settings = ReadBytes(SettingsPath());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(platform::ParsePropertyList(*settings)) << "the settings file stays readable";
  }
}

INSTANTIATE_TEST_SUITE_P(, InstallerFindsHostileFilesTest, ::testing::ValuesIn(kFoundFileCases),
                         CaseName<FoundFileCase>);

// A packaged manifest that cannot be read as one: the first attempt fails at once, and the
// folder-access prompt follows (cancelled here, where there is no display); nothing hangs and
// nothing is copied or recorded.
struct PackagedManifestCase {
  const char* name;
  void (*arrange)(const std::string& resource);
};

void PrintTo(const PackagedManifestCase& c, std::ostream* out) { *out << c.name; }

const PackagedManifestCase kPackagedManifestCases[] = {
    {"AFifo", [](const std::string& resource) { ASSERT_EQ(mkfifo(resource.c_str(), 0644), 0); }},
    {"ALinkToAnEndlessDevice",
     [](const std::string& resource) { MakeLink(resource, "/dev/zero"); }},
    {"AManifestOf200MB",
     [](const std::string& resource) {
       WriteText(resource, ReadText(VELOQUIN_PACKAGED_MANIFEST));
       ASSERT_EQ(truncate(resource.c_str(), 200 * 1024 * 1024), 0);
     }},
};

class HostilePackagedManifestTest : public HostileFilesTest,
                                    public ::testing::WithParamInterface<PackagedManifestCase> {};

TEST_P(HostilePackagedManifestTest, LeadsToThePromptAtOnce) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const std::string bundle = root_ + "/installer.app";
  std::filesystem::copy(
      std::filesystem::path(VELOQUIN_INSTALLER).parent_path().parent_path().parent_path(), bundle,
      std::filesystem::copy_options::recursive);
  const std::string resource = bundle + "/Contents/Resources/veloquin-word-addin.xml";
  std::filesystem::remove(resource);
  GetParam().arrange(resource);

  const ProcessOutcome outcome = RunProcess({bundle + "/Contents/MacOS/installer"},
                                            SandboxEnvironment(home_, tmp_), root_ + "/err", 20);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("[folder picker] 安装 Veloquin 引用助手"), std::string::npos)
      << outcome.err;
  EXPECT_FALSE(Exists(WordDocumentsPath() + "/wef"));
  EXPECT_FALSE(Exists(SettingsPath()));
}

INSTANTIATE_TEST_SUITE_P(, HostilePackagedManifestTest, ::testing::ValuesIn(kPackagedManifestCases),
                         CaseName<PackagedManifestCase>);

TEST_F(HostileFilesTest, APathLongerThanTheSystemAllowsEndsClearly) {
  std::string long_home = root_;
  while (long_home.size() < 5000) long_home += "/" + std::string(200, 'h');
  const struct {
    const char* program;
    int status;
    const char* shown;
  } cases[] = {// ~/Applications cannot be listed: the look for Word could not tell, and says why.
               {VELOQUIN_INSTALLER, 1, "[alert] 安装失败\n无法查看"},
               {VELOQUIN_UNINSTALLER, 0, "卸载 Veloquin 引用助手"}};
  for (const auto& c : cases) {
    const ProcessOutcome outcome =
        RunProcess({c.program}, SandboxEnvironment(long_home, tmp_), root_ + "/err");
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("未找到 Microsoft Word"), std::string::npos) << outcome.err;
  }
}

}  // namespace
