#include "support/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/bundle.h"
#include "platform/linux/property_list.h"
#include "platform/posix/read_whole_file.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/tied_child.h"

namespace {

using platform::Bytes;

// All the bytes of a literal, NULs included.
template <std::size_t N>
std::string Raw(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// What xmllint says of the settings file: its exit status and what it printed.
struct LintResult {
  int status;
  std::string output;
};

LintResult XmlLint(const std::string& arguments) {
  const std::string command =
      "xmllint --nonet " + arguments + " '" + platform::SettingsFilePathForTest() + "' 2>&1";
  LintResult result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The value of an XPath expression over the settings file, as xmllint prints it.
std::string Evaluated(const std::string& xpath) {
  const LintResult result = XmlLint("--xpath \"" + xpath + "\"");
  EXPECT_EQ(result.status, 0) << xpath << ": " << result.output;
  std::string value = result.output;
  if (!value.empty() && value.back() == '\n') value.pop_back();  // xmllint ends its line
  return value;
}

// The element that holds the value of `key` in the settings file: its name and its text.
std::string KindOf(const std::string& key) {
  return Evaluated("local-name(/plist/dict/key[.='" + key + "']/following-sibling::*[1])");
}
std::string TextOf(const std::string& key) {
  return Evaluated("string(/plist/dict/key[.='" + key + "']/following-sibling::*[1])");
}

void ExpectAGoodPropertyList() {
  const LintResult lint = XmlLint("--noout");
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(Evaluated("count(/plist/dict)"), "1");
  EXPECT_EQ(Evaluated("count(/plist/*)"), "1");
}

class SettingsFileTest : public SandboxTest {
 protected:
  // Each test is a run of its own.
  void SetUp() override {
    SandboxTest::SetUp();
    platform::ForgetSettingsTurnWaitsForTest();
  }
  std::string PreferencesFolder() const { return home_ + "/Library/Preferences"; }
};

TEST_F(SettingsFileTest, TheFileIsInThePreferencesFolderUnderHome) {
  const std::string identity = platform::MainBundleIdentifier();
  ASSERT_FALSE(identity.empty());
  EXPECT_EQ(platform::SettingsFilePathForTest(), PreferencesFolder() + "/" + identity + ".plist");
  platform::SettingsSetData("Key", Bytes{1});
  EXPECT_TRUE(Exists(PreferencesFolder() + "/" + identity + ".plist"));
  EXPECT_EQ(SortedListing(PreferencesFolder()), std::vector<std::string>{identity + ".plist"});
}

TEST_F(SettingsFileTest, DataRoundTripsAsData) {
  Bytes every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<std::uint8_t>(i));
  const struct {
    const char* key;
    Bytes value;
    const char* base64;  // nullptr: not checked
  } cases[] = {
      {"Empty", {}, ""},
      {"One", {0xFF}, "/w=="},
      {"Two", {0x00, 0x01}, "AAE="},
      {"Three", {'a', 'b', 'c'}, "YWJj"},
      {"Every byte", every_byte, nullptr},
      {"Large", Bytes(100000, 0xA5), nullptr},
  };
  for (const auto& c : cases) platform::SettingsSetData(c.key, c.value);
  ExpectAGoodPropertyList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(platform::SettingsDataForKey(c.key), c.value);
    EXPECT_EQ(KindOf(c.key), "data");
    if (c.base64 != nullptr) {
      EXPECT_EQ(TextOf(c.key), c.base64);
    }
  }
}

TEST_F(SettingsFileTest, DoublesRoundTripAsReals) {
  const struct {
    const char* key;
    double value;
  } cases[] = {
      {"Zero", 0.0},    {"Negative", -2.5},
      {"Tenth", 0.1},   {"Date", 1712345678.123456},
      {"Tiny", 1e-300}, {"Huge", 1.7976931348623157e308},
      {"Whole", 42.0},
  };
  for (const auto& c : cases) platform::SettingsSetDouble(c.key, c.value);
  ExpectAGoodPropertyList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(StoredDouble(c.key), c.value);
    EXPECT_EQ(KindOf(c.key), "real");
  }
}

// Strings are never written by the programs, but a rewrite keeps those of other keys.
TEST_F(SettingsFileTest, StringsOfOtherKeysSurviveARewrite) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"Empty", ""},
      {"Plain", "plain"},
      {"Markup", "<a href=\"x\">&amp; ' ]]> </a>"},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"Spaces", "  leading, trailing and\n\tinside  "},
      {"Key & <markup>", "value"},
      {"Path", "/Users/someone/Library/Containers/com.microsoft.Word/Data/Documents"},
      // A reader turns a raw carriage return, alone or before a line feed, into a line feed.
      {"Carriage returns", "one\rtwo\r\nthree\r"},
      {"Only white space", " \t\r\n\r\r\n\n"},
      {"A key\rwith a return", "value"},
      {"A key\r\nwith CR LF, a\ttab and a\nline feed", "\r"},
  };
  for (const auto& c : cases) StoreString(c.key, c.value);
  platform::SettingsSetData("Rewritten", Bytes{1});
  ExpectAGoodPropertyList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(StoredString(c.key), c.value);
  }
  EXPECT_EQ(KindOf("Plain"), "string");
  EXPECT_EQ(TextOf("Markup"), "<a href=\"x\">&amp; ' ]]> </a>");
}

// Every character an XML document can carry, in keys and strings, reads back byte for byte:
// U+0009, U+000A, U+000D, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
TEST(PropertyListTest, EveryCharacterXMLCarriesRoundTripsInKeysAndStrings) {
  const auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  };
  std::vector<char32_t> carried = {0x9, 0xA, 0xD};
  for (const auto& [first, last] :
       {std::pair<char32_t, char32_t>{0x20, 0xD7FF}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}}) {
    for (char32_t c = first; c <= last; ++c) carried.push_back(c);
  }
  // In pieces of 4,096 characters, each a key and, reversed, its string.
  platform::PlistDictionary dictionary;
  for (std::size_t start = 0; start < carried.size(); start += 4096) {
    const std::size_t end = std::min(carried.size(), start + 4096);
    std::string key;
    std::string text;
    for (std::size_t i = start; i < end; ++i) key += utf8(carried[i]);
    for (std::size_t i = end; i > start; --i) text += utf8(carried[i - 1]);
    platform::PlistValue value;
    value.kind = platform::PlistValue::Kind::kString;
    value.text = text;
    platform::SetPlistValue(dictionary, key, value);
  }
  const auto read = platform::ParsePropertyList(platform::SerializePropertyList(dictionary));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), dictionary.size());
  for (const auto& [key, value] : dictionary) {
    const platform::PlistValue* found = platform::FindPlistValue(*read, key);
    ASSERT_NE(found, nullptr) << "a key was renamed";
    EXPECT_EQ(found->kind, platform::PlistValue::Kind::kString);
    EXPECT_TRUE(found->text == value.text) << "a string changed";
  }
}

TEST_F(SettingsFileTest, AChangeRewritesTheValueAndKeepsEveryOtherKey) {
  WriteText(platform::SettingsFilePathForTest(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n"
            "\t<key>Array</key>\n\t<array><string>a&#13;</string><integer>2</integer></array>\n"
            "\t<key>Flag</key>\n\t<true/>\n"
            "\t<key>Nested</key>\n\t<dict><key>inner</key><string>x &amp; y</string></dict>\n"
            "\t<key>When</key>\n\t<date>2024-04-05T06:07:08Z</date>\n"
            "\t<key>Count</key>\n\t<integer>7</integer>\n"
            "\t<key>Name</key>\n\t<string>old</string>\n"
            "\t<key>Gone</key>\n\t<string>soon</string>\n"
            "</dict>\n</plist>\n");
  platform::SettingsSetData("Name", Bytes{4});
  platform::SettingsSetDouble("Count", 1.5);
  platform::SettingsSetData("Added", Bytes{1, 2, 3});
  platform::SettingsRemoveObjectForKey("Gone");
  platform::SettingsRemoveObjectForKey("Never there");

  ExpectAGoodPropertyList();
  EXPECT_EQ(platform::SettingsDataForKey("Name"), Bytes{4});
  EXPECT_EQ(StoredDouble("Count"), 1.5);
  EXPECT_EQ(platform::SettingsDataForKey("Added"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(StoredString("Gone"));
  EXPECT_EQ(Evaluated("count(/plist/dict/key[.='Name'])"), "1");
  EXPECT_EQ(Evaluated("count(/plist/dict/key[.='Gone'])"), "0");
  EXPECT_EQ(KindOf("Array"), "array");
  EXPECT_EQ(Evaluated("count(/plist/dict/key[.='Array']/following-sibling::*[1]/*)"), "2");
  EXPECT_EQ(TextOf("Array"), "a\r2");
  EXPECT_EQ(KindOf("Flag"), "true");
  EXPECT_EQ(KindOf("Nested"), "dict");
  EXPECT_EQ(TextOf("Nested"), "innerx & y");
  EXPECT_EQ(KindOf("When"), "date");
  EXPECT_EQ(TextOf("When"), "2024-04-05T06:07:08Z");
  EXPECT_EQ(Evaluated("count(/plist/dict/key)"), "7");
}

TEST_F(SettingsFileTest, RemovingAKeyLeavesTheOthers) {
  platform::SettingsSetData("Data", Bytes{9});
  platform::SettingsSetDouble("Double", 2.0);
  StoreString("String", "s");
  platform::SettingsRemoveObjectForKey("Double");
  EXPECT_FALSE(StoredDouble("Double"));
  EXPECT_EQ(platform::SettingsDataForKey("Data"), Bytes{9});
  EXPECT_EQ(StoredString("String"), "s");
  ExpectAGoodPropertyList();
  EXPECT_EQ(Evaluated("count(/plist/dict/key)"), "2");
}

// Settings that do not hold the key "Gone", as the program or a person left them. Removing it
// writes nothing: the same file stays, with the same bytes and the same modification time.
struct AbsentKeyCase {
  const char* name;
  void (*arrange)(const std::string& path);
};

void PrintTo(const AbsentKeyCase& c, std::ostream* out) { *out << c.name; }

// A settings file of `entries` in a dictionary, written as a person might.
void WriteSettings(const std::string& path, const std::string& entries) {
  WriteText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" +
                      entries + "</dict>\n</plist>\n");
}

const AbsentKeyCase kAbsentKeyCases[] = {
    {"WrittenByTheProgram",
     [](const std::string&) {
       platform::SettingsSetData("Kept", Bytes{1, 2, 3});
     }},
    {"WrittenByHand",
     [](const std::string& path) {
       WriteSettings(path, "<key>Kept</key>  <data>AQID</data> <!-- kept as it is -->");
     }},
    {"AnEmptyDictionary", [](const std::string& path) { WriteSettings(path, ""); }},
    {"TheKeyInANestedDictionaryOnly",
     [](const std::string& path) {
       WriteSettings(path, "<key>Kept</key><dict><key>Gone</key><data>AQID</data></dict>");
     }},
    {"TheKeyAsAValueOnly",
     [](const std::string& path) { WriteSettings(path, "<key>Kept</key><string>Gone</string>"); }},
    {"TheKeyInAnotherLetterCase",
     [](const std::string& path) { WriteSettings(path, "<key>gone</key><data>AQID</data>"); }},
};

class AbsentKeySettingsTest : public SettingsFileTest,
                              public ::testing::WithParamInterface<AbsentKeyCase> {};

TEST_P(AbsentKeySettingsTest, RemovingItWritesNothing) {
  const std::string file = platform::SettingsFilePathForTest();
  GetParam().arrange(file);
  // A modification time long past, so that any write shows, however coarse the clock.
  const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0) << file;
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  const std::string text = ReadText(file);

  platform::SettingsRemoveObjectForKey("Gone");

  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(ReadText(file), text);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(SortedListing(PreferencesFolder()),
            std::vector<std::string>{std::filesystem::path(file).filename().string()});
}

INSTANTIATE_TEST_SUITE_P(, AbsentKeySettingsTest, ::testing::ValuesIn(kAbsentKeyCases),
                         CaseName<AbsentKeyCase>);

TEST_F(SettingsFileTest, AValueOfAnotherKindReadsAsNothing) {
  StoreString("String", "AQID");
  platform::SettingsSetData("Data", Bytes{1, 2, 3});
  platform::SettingsSetDouble("Double", 3.0);
  EXPECT_FALSE(platform::SettingsDataForKey("String"));
  EXPECT_FALSE(platform::SettingsDataForKey("Double"));
  EXPECT_FALSE(platform::SettingsDataForKey("Missing"));
  EXPECT_EQ(platform::SettingsDataForKey("Data"), (Bytes{1, 2, 3}));

  WriteText(platform::SettingsFilePathForTest(),
            "<plist version=\"1.0\"><dict>"
            "<key>Array</key><array><data>AQID</data></array>"
            "<key>Nested</key><dict><key>x</key><data>AQID</data></dict>"
            "<key>Flag</key><true/>"
            "</dict></plist>");
  for (const char* key : {"Array", "Nested", "Flag"}) {
    EXPECT_FALSE(platform::SettingsDataForKey(key)) << key;
  }
}

// What stands at the settings path and cannot be read as settings: it reads as empty settings,
// and it is never written over. Removing a key leaves it as it is; the first change moves it aside
// under a name that says so, keeping every byte of it, and starts a good file.
struct UnreadableFileCase {
  const char* name;
  void (*arrange)(const std::string& path);  // nullptr: no file at all
};

void PrintTo(const UnreadableFileCase& c, std::ostream* out) { *out << c.name; }

std::string GoodSettings() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "\t<key>Old</key>\n\t<string>old</string>\n\t<key>Bytes</key>\n\t<data>AQID</data>\n"
         "</dict>\n</plist>\n";
}

// Settings whose keys and values are fine, but which declare an entity of their own.
std::string WithEntity(const std::string& declarations, const std::string& use) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n" + declarations +
         "]>\n<plist version=\"1.0\"><dict><key>Old</key><string>" + use +
         "</string><key>Bytes</key><data>AQID</data></dict></plist>\n";
}

std::string EntityBomb() {
  std::string declarations = "<!ENTITY a0 \"" + std::string(1000, 'x') + "\">\n";
  for (int i = 1; i <= 6; ++i) {
    declarations += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) declarations += "&a" + std::to_string(i - 1) + ";";
    declarations += "\">\n";
  }
  return WithEntity(declarations, "&a6;");
}

#define CONTENTS(text) [](const std::string& path) { WriteText(path, text); }

const UnreadableFileCase kUnreadableFileCases[] = {
    {"Missing", nullptr},
    {"Empty", CONTENTS("")},
    {"Corrupt", CONTENTS(Raw("\x00\xFF garbage <<<>>> \x01\x02"))},
    {"Truncated", CONTENTS(GoodSettings().substr(0, GoodSettings().size() / 2))},
    {"NotAPropertyList", CONTENTS("<?xml version=\"1.0\"?><settings><Old>old</Old></settings>")},
    {"APropertyListOfAnArray",
     CONTENTS("<plist version=\"1.0\"><array><string>x</string></array></plist>")},
    {"ABinaryPropertyList", CONTENTS(Raw("bplist00\xD1\x01\x02SOldSold\x08\x0B\x0F"))},
    {"DataThatIsNotBase64", CONTENTS("<plist version=\"1.0\"><dict><key>Old</key><string>old"
                                     "</string><key>Bytes</key><data>!!!!</data></dict></plist>")},
    {"DataGoingOnAfterItsPadding",
     CONTENTS("<plist version=\"1.0\"><dict><key>Old</key><string>old"
              "</string><key>Bytes</key><data>AQ==AQID</data></dict></plist>")},
    {"AKeyWithoutAValue", CONTENTS("<plist version=\"1.0\"><dict><key>Old</key></dict></plist>")},
    {"DeclaresAnEntity", CONTENTS(WithEntity("<!ENTITY who \"old\">\n", "&who;"))},
    {"AnEntityExpansionBomb", CONTENTS(EntityBomb())},
    {"NestedTooDeeply",
     [](const std::string& path) {
       std::string deep = "<plist version=\"1.0\"><dict><key>Old</key>";
       for (int i = 0; i < 300; ++i) deep += "<array>";
       for (int i = 0; i < 300; ++i) deep += "</array>";
       WriteText(path, deep + "<key>Bytes</key><data>AQID</data></dict></plist>");
     }},
    {"LargerThanTheLimit",
     [](const std::string& path) {
       WriteText(path, "<plist version=\"1.0\"><dict><key>Bytes</key><data>" +
                           std::string(3 * platform::kMaxDataFileSize, 'A') +
                           "</data></dict></plist>");
     }},
    {"AFifo",
     [](const std::string& path) {
       MakeFolder(std::filesystem::path(path).parent_path());
       ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
     }},
    {"ALinkToAnEndlessDevice",
     [](const std::string& path) {
       MakeFolder(std::filesystem::path(path).parent_path());
       MakeLink(path, "/dev/zero");
     }},
    {"AFolder", [](const std::string& path) { WriteText(path + "/inside", "kept"); }},
};

#undef CONTENTS

// What stands at `path`: its kind and, for a file, its bytes, for a link, its target.
std::string Snapshot(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::file_status status = fs::symlink_status(path);
  switch (status.type()) {
    case fs::file_type::regular:
      return "file:" + ReadText(path);
    case fs::file_type::symlink:
      return "link:" + LinkTarget(path);
    case fs::file_type::directory:
      return "folder:" + ReadText(path + "/inside");
    case fs::file_type::fifo:
      return "fifo";
    default:
      return "other";
  }
}

class UnreadableSettingsTest : public SettingsFileTest,
                               public ::testing::WithParamInterface<UnreadableFileCase> {};

TEST_P(UnreadableSettingsTest, IsReadAsEmptyAndMovedAsideBeforeTheFirstChange) {
  const UnreadableFileCase& c = GetParam();
  const std::string file = platform::SettingsFilePathForTest();
  const std::string name = std::filesystem::path(file).filename().string();
  if (c.arrange != nullptr) c.arrange(file);
  const std::string before = Snapshot(file);

  alarm(10);  // nothing may wait on what stands there
  EXPECT_FALSE(platform::SettingsDataForKey("Bytes"));
  platform::SettingsRemoveObjectForKey("Old");
  EXPECT_EQ(Snapshot(file), before);

  platform::SettingsSetData("New", Bytes{7});
  alarm(0);
  ExpectAGoodPropertyList();
  EXPECT_EQ(platform::SettingsDataForKey("New"), Bytes{7});
  EXPECT_EQ(Evaluated("count(/plist/dict/key)"), "1");

  std::vector<std::string> aside;
  for (const std::string& entry : SortedListing(PreferencesFolder())) {
    if (entry != name) aside.push_back(entry);
  }
  if (c.arrange == nullptr) {
    EXPECT_TRUE(aside.empty());
    return;
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside.front().starts_with(name + ".unreadable-")) << aside.front();
  EXPECT_EQ(Snapshot(PreferencesFolder() + "/" + aside.front()), before);
}

INSTANTIATE_TEST_SUITE_P(, UnreadableSettingsTest, ::testing::ValuesIn(kUnreadableFileCases),
                         CaseName<UnreadableFileCase>);

TEST_F(SettingsFileTest, EachUnreadableFileIsKeptUnderANameOfItsOwn) {
  const std::string file = platform::SettingsFilePathForTest();
  for (const std::string contents : {"first", "second", "third"}) {
    WriteText(file, contents);
    platform::SettingsSetData("New", Bytes{1});
  }
  std::vector<std::string> kept;
  for (const std::string& entry : SortedListing(PreferencesFolder())) {
    if (entry.find(".unreadable-") != std::string::npos) {
      kept.push_back(ReadText(PreferencesFolder() + "/" + entry));
    }
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first", "second", "third"}));
}

// The installer records the packaged manifest, which may be as large as any file read whole:
// the settings that hold it can be read back.
TEST_F(SettingsFileTest, TheLargestManifestRecordedCanBeReadBack) {
  const Bytes manifest(platform::kMaxDataFileSize, 0xA5);
  platform::SettingsSetData("LastInstalledManifest", manifest);
  platform::SettingsSetData("WordDocumentsBookmark", Bytes(4096, 1));
  EXPECT_EQ(platform::SettingsDataForKey("LastInstalledManifest"), manifest);
  EXPECT_EQ(SortedListing(PreferencesFolder()).size(), 1u);
}

// Settings a few kilobytes under what is read, and then the record of a manifest: the writer never
// writes a file its own reader refuses. The change is not made; every other key stays live, and
// nothing is moved aside by the changes after it.
TEST_F(SettingsFileTest, AChangeThatWouldMakeTheSettingsTooLargeIsNotMade) {
  const std::size_t read_limit = 2 * platform::kMaxDataFileSize;
  const Bytes filler((read_limit - 8 * 1024) / 4 * 3, 0x5A);  // in base64, 8 KiB under it
  platform::SettingsSetData("Filler", filler);
  ASSERT_TRUE(platform::SettingsDataForKey("Filler") == filler);

  platform::SettingsSetData("LastInstalledManifest", Bytes(64 * 1024, 0xA5));
  EXPECT_FALSE(platform::SettingsDataForKey("LastInstalledManifest"));
  EXPECT_TRUE(platform::SettingsDataForKey("Filler") == filler);
  platform::SettingsSetDouble("LastInstallVerifiedAt", 1.5);
  EXPECT_EQ(StoredDouble("LastInstallVerifiedAt"), 1.5);
  EXPECT_TRUE(platform::SettingsDataForKey("Filler") == filler);
  EXPECT_EQ(SortedListing(PreferencesFolder()).size(), 1u);
}

// The keys in the settings file named `prefix` followed by a number below `count` that it lacks.
int MissingKeys(const std::string& prefix, int count) {
  const auto stored = ReadBytes(platform::SettingsFilePathForTest());
  const auto settings = stored ? platform::ParsePropertyList(*stored) : std::nullopt;
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    if (!settings || !platform::FindPlistValue(*settings, prefix + std::to_string(i))) ++missing;
  }
  return missing;
}

// Rewrites the settings file in place, as a program that saves a file over itself does: emptied,
// then written again in two parts, with a moment between them.
void RewriteInPlace(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  const std::size_t half = bytes.size() / 2;
  if (ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), half, 0) == static_cast<ssize_t>(half)) {
    usleep(500);
    (void)!pwrite(fd, bytes.data() + half, bytes.size() - half, static_cast<off_t>(half));
  }
  close(fd);
}

// Another program of this user changes the same settings while this one stores its keys: one
// that changes them as this code does (another run of ours, sharing the identity), or one that
// rewrites the file in place. Every key of each is kept, and nothing is moved aside.
struct ConcurrentCase {
  const char* name;
  enum { kStoresItsOwnKeys, kRemovesKeys, kRewritesInPlace } other;
};

void PrintTo(const ConcurrentCase& c, std::ostream* out) { *out << c.name; }

const ConcurrentCase kConcurrentCases[] = {
    {"AnotherProgramChangingItsOwnKeys", ConcurrentCase::kStoresItsOwnKeys},
    // Another run of ours forgetting a folder: a removal takes its turn too.
    {"AnotherProgramRemovingKeys", ConcurrentCase::kRemovesKeys},
    {"AProgramRewritingTheFileInPlace", ConcurrentCase::kRewritesInPlace},
};

class ConcurrentSettingsTest : public SettingsFileTest,
                               public ::testing::WithParamInterface<ConcurrentCase> {};

TEST_P(ConcurrentSettingsTest, EveryKeyOfEachIsKept) {
  const ConcurrentCase& c = GetParam();
  constexpr int kKeys = 300;
  constexpr useconds_t kBetweenChanges = 1000;  // what a program does between two changes
  platform::ForgetBusyFileWaitsForTest();
  platform::SettingsSetDouble("Own-0", 0);
  if (c.other == ConcurrentCase::kRemovesKeys) {
    for (int i = 0; i < kKeys; ++i) platform::SettingsSetDouble("Gone-" + std::to_string(i), i);
  }
  int running[2];
  ASSERT_EQ(pipe(running), 0);
  const pid_t other = ForkTiedToThisProcess();
  if (other == 0) {
    close(running[1]);
    if (c.other != ConcurrentCase::kRewritesInPlace) {
      for (int i = 0; i < kKeys; ++i) {
        if (c.other == ConcurrentCase::kRemovesKeys) {
          platform::SettingsRemoveObjectForKey("Gone-" + std::to_string(i));
        } else {
          platform::SettingsSetDouble("Other-" + std::to_string(i), i);
        }
        usleep(kBetweenChanges);
      }
      _exit(0);
    }
    // Until this process is done.
    const int done = running[0];
    fcntl(done, F_SETFL, O_NONBLOCK);
    for (char ch; read(done, &ch, 1) < 0 && errno == EAGAIN;) {
      RewriteInPlace(platform::SettingsFilePathForTest());
      usleep(5 * kBetweenChanges);
    }
    _exit(0);
  }
  close(running[0]);
  for (int i = 1; i < kKeys; ++i) {
    platform::SettingsSetDouble("Own-" + std::to_string(i), i);
    usleep(kBetweenChanges);
  }
  close(running[1]);
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(MissingKeys("Own-", kKeys), 0) << "of " << kKeys;
  if (c.other == ConcurrentCase::kStoresItsOwnKeys) {
    EXPECT_EQ(MissingKeys("Other-", kKeys), 0) << "of " << kKeys;
  }
  if (c.other == ConcurrentCase::kRemovesKeys) {
    EXPECT_EQ(MissingKeys("Gone-", kKeys), kKeys) << "removed keys came back";
  }
  EXPECT_EQ(SortedListing(PreferencesFolder()).size(), 1u) << "the settings were moved aside";
}

INSTANTIATE_TEST_SUITE_P(, ConcurrentSettingsTest, ::testing::ValuesIn(kConcurrentCases),
                         CaseName<ConcurrentCase>);

// A program that hangs while it holds the settings' turn costs a run its patience once: the
// installer's three changes (a bookmark and two install records) do not each wait it out.
TEST_F(SettingsFileTest, TheTurnsOfARunAreWaitedForTwoSecondsInAll) {
  platform::SettingsSetDouble("Before", 1);
  const int held = open(PreferencesFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const auto start = std::chrono::steady_clock::now();
  platform::SettingsSetData("WordDocumentsBookmark", {1, 2, 3});
  platform::SettingsSetData("LastInstalledManifest", {4});
  platform::SettingsSetDouble("LastInstallVerifiedAt", 2);
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  close(held);
  platform::ForgetSettingsTurnWaitsForTest();
  // Two seconds for the first, none for the others; three times two with each waiting its own.
  EXPECT_LT(waited.count(), 4.0);
  // The changes were made all the same, without their turn.
  EXPECT_EQ(platform::SettingsDataForKey("LastInstalledManifest"), platform::Bytes{4});
}

TEST_F(SettingsFileTest, NoTemporaryFileIsLeftBesideTheSettings) {
  for (int i = 0; i < 5; ++i) {
    platform::SettingsSetDouble("Count", i);
    platform::SettingsSetData("Name", Bytes(static_cast<std::size_t>(i), 1));
  }
  platform::SettingsRemoveObjectForKey("Name");
  const std::string file = platform::SettingsFilePathForTest();
  EXPECT_EQ(SortedListing(PreferencesFolder()),
            std::vector<std::string>{file.substr(file.rfind('/') + 1)});
}

TEST_F(SettingsFileTest, SettingsFollowHome) {
  platform::SettingsSetData("Where", Bytes{1});
  const std::string other = root_ + "/other-home";
  setenv("HOME", other.c_str(), 1);
  EXPECT_EQ(platform::SettingsFilePathForTest().rfind(other + "/Library/Preferences/", 0), 0u);
  EXPECT_FALSE(platform::SettingsDataForKey("Where"));
  platform::SettingsSetData("Where", Bytes{2});
  setenv("HOME", home_.c_str(), 1);
  EXPECT_EQ(platform::SettingsDataForKey("Where"), Bytes{1});
}

}  // namespace
