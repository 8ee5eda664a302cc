// The built programs, run as processes without a display: each dialog goes to standard error and
// is answered at once, so a run never waits for a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "installer/install.h"
#include "platform/linux/property_list.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/simulated_word.h"
#include "uninstaller/uninstall.h"

namespace {

class ProgramsTest : public SandboxTest {
 protected:
  ProcessOutcome Run(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessOutcome outcome =
        RunProcess(argv, SandboxEnvironment(home_, tmp_), root_ + "/stderr.txt");
    EXPECT_FALSE(outcome.timed_out) << program << " did not end";
    return outcome;
  }
};

// A program, started with or without Word and with some arguments, and how its run ends.
struct ExitStatusCase {
  const char* name;
  const char* program;
  bool with_word;
  std::vector<std::string> args;
  int status;
  const char* shown;
};

void PrintTo(const ExitStatusCase& c, std::ostream* out) { *out << c.name; }

const ExitStatusCase kExitStatusCases[] = {
    {"InstallerWithoutWord", VELOQUIN_INSTALLER, false, {}, 1, "未找到 Microsoft Word"},
    {"InstallerWithoutWordArguments",
     VELOQUIN_INSTALLER,
     false,
     {"--uninstall", "-psn_0_1234", "/tmp"},
     1,
     "未找到 Microsoft Word"},
    {"InstallerWithWord", VELOQUIN_INSTALLER, true, {}, 0, "安装完成"},
    {"Uninstaller", VELOQUIN_UNINSTALLER, false, {}, 0, "已卸载"},
    {"UninstallerArguments", VELOQUIN_UNINSTALLER, false, {"--help"}, 0, "已卸载"},
};

class ExitStatusTest : public ProgramsTest, public ::testing::WithParamInterface<ExitStatusCase> {};

TEST_P(ExitStatusTest, ExitStatusIsTheFlowsWhateverTheArguments) {
  const ExitStatusCase& c = GetParam();
  if (c.with_word) {
    MakeWordBundle(home_);
    MakeFolder(WordDocumentsPath());
  }
  const ProcessOutcome outcome = Run(c.program, c.args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(, ExitStatusTest, ::testing::ValuesIn(kExitStatusCases),
                         CaseName<ExitStatusCase>);

// Word's Info.plist held by another process for the whole run: the installer cannot tell whether
// Word is there, and says why instead of that Word is missing.
TEST_F(ProgramsTest, AWordWhoseInfoPlistStaysBusyIsNotReportedMissing) {
  MakeWordBundle(home_);
  const std::string info_plist = home_ + "/Applications/Microsoft Word.app/Contents/Info.plist";
  FileLease lease(info_plist, 30);
  ASSERT_TRUE(lease.held());
  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("[alert] 安装失败"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(info_plist), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("未找到"), std::string::npos) << outcome.err;
  EXPECT_FALSE(Exists(home_ + "/Library/Containers"));
}

TEST_F(ProgramsTest, InstallerBundlePlacesTheManifestAndTheUninstallerRemovesIt) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  ASSERT_EQ(Run(VELOQUIN_INSTALLER).status, 0);
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_TRUE(Exists(InstallerSettingsPath(home_)));

  ASSERT_EQ(Run(VELOQUIN_UNINSTALLER).status, 0);
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
}

TEST_F(ProgramsTest, FailedPlacementWithoutADisplayEndsAtTheCancelledPicker) {
  MakeWordBundle(home_);
  WriteText(WordDocumentsPath() + "/wef", "in the way");
  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("安装 Veloquin 引用助手"), std::string::npos) << outcome.err;
  // The folder shortcut made for the picker is gone with the program.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_F(ProgramsTest, WithoutADisplayTheCompletionDialogEndsAsDoneWithoutOpeningWord) {
  // Word cannot be started: an attempt to open it would end in the "无法打开 Word" alert, which
  // the program writes before it exits, whereas a Word that did start might say so only later.
  MakeWordBundle(home_);
  std::filesystem::permissions(home_ + "/Applications/Microsoft Word.app/Contents/MacOS/Word",
                               std::filesystem::perms::owner_read);
  MakeFolder(WordDocumentsPath());
  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("[alert] 安装完成"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("[打开 Word]\n"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("[完成] (answered)"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("无法打开 Word"), std::string::npos) << outcome.err;
}

// The bookmark stored in the installer's settings file, read directly.
std::optional<platform::Bytes> StoredInstallerBookmark(const std::string& home) {
  const auto bytes = ReadBytes(InstallerSettingsPath(home));
  const auto settings = bytes ? platform::ParsePropertyList(*bytes) : std::nullopt;
  if (!settings) return std::nullopt;
  const auto* value = platform::FindPlistValueOfKind(*settings, "WordDocumentsBookmark",
                                                     platform::PlistValue::Kind::kData);
  return value != nullptr ? std::optional<platform::Bytes>(value->data) : std::nullopt;
}

// Arguments written as settings ("-key value", which NSUserDefaults on a Mac reads as a domain of
// its own, a property list's <data> included): the installer reads only what it stored itself.
struct SettingsArgumentsCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const SettingsArgumentsCase& c, std::ostream* out) { *out << c.name; }

const SettingsArgumentsCase kSettingsArgumentsCases[] = {
    {"Text", {"-WordDocumentsBookmark", "garbage"}},
    {"Data", {"-WordDocumentsBookmark", "<0102abcd>"}},
};

class SettingsArgumentsTest : public ProgramsTest,
                              public ::testing::WithParamInterface<SettingsArgumentsCase> {};

TEST_P(SettingsArgumentsTest, TheStoredBookmarkIsUsedAndKept) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  ASSERT_EQ(Run(VELOQUIN_INSTALLER).status, 0);
  const auto stored = StoredInstallerBookmark(home_);
  ASSERT_TRUE(stored);

  // This run stores no bookmark of its own: its first attempt fails and the picker is cancelled.
  // A bookmark read from the arguments would not resolve, and the stored one would be forgotten.
  std::filesystem::remove_all(WordDocumentsPath() + "/wef");
  WriteText(WordDocumentsPath() + "/wef", "in the way");
  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER, GetParam().args);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("[folder picker]"), std::string::npos) << outcome.err;
  EXPECT_EQ(StoredInstallerBookmark(home_), stored);
}

INSTANTIATE_TEST_SUITE_P(, SettingsArgumentsTest, ::testing::ValuesIn(kSettingsArgumentsCases),
                         CaseName<SettingsArgumentsCase>);

// A copy of the installer bundle whose identity names a path. The identity names the settings
// file, so such an identity gives way to the executable's name: the settings stay in
// ~/Library/Preferences, and nothing is written where the path would lead.
struct PathIdentityCase {
  const char* name;
  const char* identifier;
};

void PrintTo(const PathIdentityCase& c, std::ostream* out) { *out << c.name; }

const PathIdentityCase kPathIdentityCases[] = {
    {"BesideHome", "../../../Escaped"},
    {"IntoLibrary", "../Escaped"},
    {"IntoAFolderOfItsOwn", "Nested/Escaped"},
};

class PathIdentityTest : public ProgramsTest,
                         public ::testing::WithParamInterface<PathIdentityCase> {};

TEST_P(PathIdentityTest, SettingsAreNamedAfterTheExecutableInstead) {
  namespace fs = std::filesystem;
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const std::string bundle = root_ + "/installer.app";
  fs::copy(fs::path(VELOQUIN_INSTALLER).parent_path().parent_path().parent_path(), bundle,
           fs::copy_options::recursive);
  std::string info = ReadText(bundle + "/Contents/Info.plist");
  const std::string identity = "<string>com.veloquin.WordAddin.Installer</string>";
  const auto at = info.find(identity);
  ASSERT_NE(at, std::string::npos) << info;
  info.replace(at, identity.size(), "<string>" + std::string(GetParam().identifier) + "</string>");
  WriteText(bundle + "/Contents/Info.plist", info);

  ASSERT_EQ(Run(bundle + "/Contents/MacOS/installer").status, 0);
  std::vector<std::string> preferences;
  for (const auto& entry : fs::directory_iterator(home_ + "/Library/Preferences")) {
    preferences.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(preferences, std::vector<std::string>{"installer.plist"});
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find("Escaped"), std::string::npos) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(, PathIdentityTest, ::testing::ValuesIn(kPathIdentityCases),
                         CaseName<PathIdentityCase>);

// A built bundle and the names it shows the user.
struct BundleCase {
  const char* name;
  const char* executable;
  const char* display_name;
  const char* short_name;
};

void PrintTo(const BundleCase& c, std::ostream* out) { *out << c.name; }

const BundleCase kBundleCases[] = {
    // The flows name each program in their texts as the bundle names itself.
    {"Installer", VELOQUIN_INSTALLER, kInstallerDisplayName, "Veloquin 安装器"},
    {"Uninstaller", VELOQUIN_UNINSTALLER, kUninstallerDisplayName, "Veloquin 卸载器"},
};

// What macOS reads in a built bundle before any of our code runs: its Info.plist and the
// resources that names.
class ProgramBundleTest : public ::testing::TestWithParam<BundleCase> {
 protected:
  void SetUp() override {
    contents_ = std::filesystem::path(GetParam().executable).parent_path().parent_path();
    const auto bytes = ReadBytes(contents_ + "/Info.plist");
    ASSERT_TRUE(bytes);
    info_ = platform::ParsePropertyList(*bytes);
    ASSERT_TRUE(info_);
  }

  std::string String(const char* key) const {
    const auto* value =
        platform::FindPlistValueOfKind(*info_, key, platform::PlistValue::Kind::kString);
    return value != nullptr ? value->text : std::string();
  }
  std::string Element(const char* key) const {
    const auto* value =
        platform::FindPlistValueOfKind(*info_, key, platform::PlistValue::Kind::kOther);
    return value != nullptr ? value->xml : std::string();
  }

  std::string contents_;
  std::optional<platform::PlistDictionary> info_;
};

TEST_P(ProgramBundleTest, DeclaresWhatMacOSNeedsBeforeTheProgramRuns) {
  // No Dock icon before the first dialog; sharp text on Retina screens.
  EXPECT_EQ(Element("LSUIElement"), "<true/>");
  EXPECT_EQ(Element("NSHighResolutionCapable"), "<true/>");
  EXPECT_EQ(String("NSPrincipalClass"), "NSApplication");
  // The purpose shown when the program touches Word's container, in the programs' language.
  EXPECT_NE(String("NSAppDataUsageDescription").find("Microsoft Word 的文件夹"), std::string::npos);
  // Foundation describes errors in Simplified Chinese.
  EXPECT_EQ(String("CFBundleDevelopmentRegion"), "zh-Hans");
  EXPECT_NE(Element("CFBundleLocalizations").find("<string>zh-Hans</string>"), std::string::npos);
  EXPECT_EQ(String("LSMinimumSystemVersion"), VELOQUIN_DEPLOYMENT_TARGET);
  EXPECT_EQ(String("CFBundleVersion"), VELOQUIN_BUILD_NUMBER);
}

// One element of an ICNS file: its four-letter type and where its data lies.
struct IcnsElement {
  std::string type;
  std::size_t data;
  std::size_t size;
};

std::uint32_t BigEndian32(const platform::Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// The elements of an ICNS file in order; nothing unless it is one: the magic "icns", a length
// equal to the file's size, and elements whose lengths fill the rest of it exactly.
std::optional<std::vector<IcnsElement>> ReadIcnsElements(const platform::Bytes& bytes) {
  if (bytes.size() < 8 || std::string(bytes.begin(), bytes.begin() + 4) != "icns" ||
      BigEndian32(bytes, 4) != bytes.size()) {
    return std::nullopt;
  }
  std::vector<IcnsElement> elements;
  for (std::size_t at = 8; at < bytes.size();) {
    if (bytes.size() - at < 8) return std::nullopt;
    const std::size_t length = BigEndian32(bytes, at + 4);
    if (length < 8 || length > bytes.size() - at) return std::nullopt;
    elements.push_back(
        {std::string(bytes.begin() + at, bytes.begin() + at + 4), at + 8, length - 8});
    at += length;
  }
  return elements;
}

// Whether `element` holds a whole image file, PNG or JPEG 2000, as the types from ic07 on do.
bool HoldsAnImageFile(const platform::Bytes& bytes, const IcnsElement& element) {
  const std::string data(bytes.begin() + element.data, bytes.begin() + element.data + element.size);
  return data.starts_with("\x89PNG\r\n\x1a\n") ||
         data.starts_with(std::string("\0\0\0\x0cjP  \r\n\x87\n", 12));
}

// The sizes the build renders, each with the element types that can hold it: the 24-bit types
// (beside their masks) that png2icns writes below 256 px, and the image-file types iconutil
// writes at every size and png2icns from 256 px on.
struct IconSize {
  int pixels;
  std::vector<std::string> types;
};

const IconSize kIconSizes[] = {
    {16, {"is32", "icp4", "ic04"}}, {32, {"il32", "icp5", "ic05", "ic11"}},
    {128, {"it32", "ic07"}},        {256, {"ic08", "ic13"}},
    {512, {"ic09", "ic14"}},        {1024, {"ic10"}},
};

TEST_P(ProgramBundleTest, CarriesTheIconItsInfoPlistNames) {
  const std::string icon_file = String("CFBundleIconFile");
  ASSERT_FALSE(icon_file.empty());
  const auto icon = ReadBytes(contents_ + "/Resources/" + icon_file);
  ASSERT_TRUE(icon) << icon_file << " is not in Resources";
  const auto elements = ReadIcnsElements(*icon);
  ASSERT_TRUE(elements) << icon_file << " is not an ICNS file";
  const auto holds = [&](const IconSize& size) {
    return std::any_of(elements->begin(), elements->end(), [&](const IcnsElement& element) {
      return std::find(size.types.begin(), size.types.end(), element.type) != size.types.end();
    });
  };
  for (const IconSize& size : kIconSizes) {
    EXPECT_TRUE(holds(size)) << "no icon of " << size.pixels << " px";
  }
  for (const IcnsElement& element : *elements) {
    if (element.type >= "ic07" && element.type <= "ic14") {
      EXPECT_TRUE(HoldsAnImageFile(*icon, element)) << element.type;
    }
  }
}

// The entries of an old-style strings file ("key" = "value"; between /* */ or // comments);
// nothing when any part of it is out of that form. A backslash takes the next character as it is.
std::optional<std::map<std::string, std::string>> ParseStringsFile(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t at = 0;
  const auto skip_blanks = [&] {  // false inside a comment that never ends
    while (at < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
      } else if (text.substr(at, 2) == "/*") {
        at = text.find("*/", at + 2);
        if (at == std::string_view::npos) return false;
        at += 2;
      } else if (text.substr(at, 2) == "//") {
        at = std::min(text.find('\n', at), text.size());
      } else {
        break;
      }
    }
    return true;
  };
  const auto quoted = [&]() -> std::optional<std::string> {
    if (!skip_blanks() || at == text.size() || text[at] != '"') return std::nullopt;
    std::string value;
    for (++at; at < text.size(); ++at) {
      if (text[at] == '"') {
        ++at;
        return value;
      }
      if (text[at] == '\\' && ++at == text.size()) break;
      value += text[at];
    }
    return std::nullopt;
  };
  const auto punctuation = [&](char c) {
    if (!skip_blanks() || at == text.size() || text[at] != c) return false;
    ++at;
    return true;
  };

  std::map<std::string, std::string> entries;
  while (true) {
    if (!skip_blanks()) return std::nullopt;
    if (at == text.size()) return entries;
    const auto key = quoted();
    if (!key || !punctuation('=')) return std::nullopt;
    const auto value = quoted();
    if (!value || !punctuation(';')) return std::nullopt;
    entries[*key] = *value;
  }
}

// Finder and the system's prompts show a bundle's file name ("installer.app") unless it declares
// a localized name and gives it for the language it is shown in.
TEST_P(ProgramBundleTest, NamesItselfInChinese) {
  const BundleCase& c = GetParam();
  EXPECT_EQ(Element("LSHasLocalizedDisplayName"), "<true/>");
  EXPECT_EQ(String("CFBundleDisplayName"), c.display_name);
  EXPECT_EQ(String("CFBundleName"), c.short_name);

  const auto bytes = ReadBytes(contents_ + "/Resources/zh-Hans.lproj/InfoPlist.strings");
  ASSERT_TRUE(bytes) << "no zh-Hans.lproj/InfoPlist.strings in Resources";
  const auto names = ParseStringsFile(std::string(bytes->begin(), bytes->end()));
  ASSERT_TRUE(names) << "InfoPlist.strings is not a strings file";
  const auto name = [&](const char* key) {
    const auto found = names->find(key);
    return found != names->end() ? found->second : std::string();
  };
  EXPECT_EQ(name("CFBundleDisplayName"), c.display_name);
  EXPECT_EQ(name("CFBundleName"), c.short_name);
}

INSTANTIATE_TEST_SUITE_P(, ProgramBundleTest, ::testing::ValuesIn(kBundleCases),
                         CaseName<BundleCase>);

TEST_F(ProgramsTest, ALookupRefusedAtWordsFirstStartLeadsToThePromptAtOnce) {
  // Word makes its container on its first start and every lookup inside it is then denied, as
  // for a user who refused the program access to Word's data: the installer offers the prompt
  // at once rather than waiting for a folder it cannot see.
  InstallSimulatedWord(home_,
                       "<key>VeloquinFolderDelay</key><string>0</string>"
                       "<key>VeloquinDataFolderMode</key><string>000</string>");
  const std::string bundle = root_ + "/installer.app";
  std::filesystem::copy(
      std::filesystem::path(VELOQUIN_INSTALLER).parent_path().parent_path().parent_path(), bundle,
      std::filesystem::copy_options::recursive);
  const auto user = UnprivilegedUser();
  if (user) HandOver(root_, *user);

  const ProcessOutcome outcome =
      RunProcess({bundle + "/Contents/MacOS/installer"}, SandboxEnvironment(home_, tmp_),
                 root_ + "/stderr.txt", 30, user);
  EXPECT_EQ(StopSimulatedWord(home_), 1);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("[folder picker] 安装 Veloquin 引用助手"), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("未找到 Word"), std::string::npos) << outcome.err;
}

}  // namespace
