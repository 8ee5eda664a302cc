// The built programs run as an unprivileged user (as "nobody" where the tests run as root), against
// what other processes, other users and the system's limits do meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/linux/property_list.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/file_size_limit.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/simulated_word.h"

namespace {

class UnprivilegedRunTest : public SandboxTest {
 public:
  std::string SettingsPath() const { return InstallerSettingsPath(home_); }

  // Runs `program` as the unprivileged user, the sandbox handed over to it first, but for the
  // items in `others_`, which stay root's.
  ProcessOutcome Run(const std::string& program, double seconds = 30) {
    if (user_) HandOver(root_, *user_);
    for (const std::string& path : others_) EXPECT_EQ(lchown(path.c_str(), 0, 0), 0) << path;
    const ProcessOutcome outcome = RunProcess({program}, SandboxEnvironment(home_, tmp_),
                                              root_ + "/stderr.txt", seconds, user_);
    EXPECT_FALSE(outcome.timed_out) << program << " did not end";
    return outcome;
  }

  const std::optional<User> user_ = UnprivilegedUser();
  std::vector<std::string> others_;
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

// Old files beside the installed manifest, named as the atomic write names its temporaries: only
// the one that a killed writer of this user leaves goes, the others are someone else's.
TEST_F(UnprivilegedRunTest, AnInstallSweepsOnlyTheLeftoversOfItsOwnWrites) {
  MakeWordBundle(home_);
  const std::string wef = WordDocumentsPath() + "/wef";
  const std::string prefix =
      wef + "/.7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml.vq-";
  const std::string leftover = prefix + "Ab3xYz";
  const std::string linked_twice = prefix + "Hard01";
  const std::string same_length =
      wef + "/.8b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml.vq-Ab3xYz";
  WriteText(leftover, "left by a killed writer");
  std::vector<std::string> kept = {linked_twice, same_length};
  if (user_) {
    others_.push_back(prefix + "Other1");
    kept.push_back(others_.back());
  }
  for (const std::string& path : kept) WriteText(path, "kept");
  ASSERT_EQ(link(linked_twice.c_str(), (root_ + "/second-name").c_str()), 0);
  Age(leftover, 3600);
  for (const std::string& path : kept) Age(path, 3600);

  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_FALSE(Exists(leftover));
  for (const std::string& path : kept) EXPECT_EQ(ReadText(path), "kept") << path;
}

// Under a file-size limit (ulimit -f) below the manifest's size, the write fails and the installer
// goes on to the folder-access prompt (cancelled here, where there is no display), rather than
// ending at the write with SIGXFSZ; nothing of the manifest is left.
TEST_F(UnprivilegedRunTest, AFileSizeLimitFailsTheWriteWithoutEndingTheInstaller) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  if (user_) HandOver(root_, *user_);
  int pid = -1;
  {
    // The child keeps the limit it is started with, and must ignore the signal by itself.
    const FileSizeLimit limit(1024, /*ignore_signal=*/false);
    pid = StartProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_), root_ + "/stderr.txt",
                       user_);
  }
  const ProcessOutcome outcome = WaitForProcess(pid, 30, root_ + "/stderr.txt");
  EXPECT_EQ(outcome.signal, 0) << "ended by a signal";
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("[folder picker] 安装 Veloquin 引用助手"), std::string::npos)
      << outcome.err;
  EXPECT_TRUE(SortedListing(WordDocumentsPath() + "/wef").empty());
  EXPECT_TRUE(SortedListing(tmp_).empty());
}

// Folder shortcuts in the temporary folder: one that a run killed with its picker open left a day
// ago goes at the end of any later run; one a run may still hold, another user's, and an item of
// another kind under such a name stay.
struct LeftShortcutCase {
  const char* name;
  const char* program;
};

void PrintTo(const LeftShortcutCase& c, std::ostream* out) { *out << c.name; }

const LeftShortcutCase kLeftShortcutCases[] = {
    {"Installer", VELOQUIN_INSTALLER},
    {"Uninstaller", VELOQUIN_UNINSTALLER},
};

class LeftShortcutTest : public UnprivilegedRunTest,
                         public ::testing::WithParamInterface<LeftShortcutCase> {};

TEST_P(LeftShortcutTest, ALaterRunRemovesOnlyTheOldLinksOfItsUser) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const std::string shortcut = tmp_ + "/Veloquin-Word-";
  const std::string left = shortcut + "0F8FAD5B-D9CB-469F-A165-70867728950E";
  const std::string young = shortcut + "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
  const std::string a_file = shortcut + "16FD2706-8BAF-433B-82EB-8C7FADA847DA";
  MakeLink(left, WordDocumentsPath());
  MakeLink(young, WordDocumentsPath());
  WriteText(a_file, "kept");
  std::vector<std::string> kept = {young, a_file};
  if (user_) {
    others_.push_back(shortcut + "886313E1-3B8A-4372-9B90-0C9AEE199E5D");
    MakeLink(others_.back(), WordDocumentsPath());
    kept.push_back(others_.back());
  }
  for (const std::string& path : {left, a_file}) Age(path, 25 * 60 * 60);
  Age(young, 23 * 60 * 60);
  for (const std::string& path : others_) Age(path, 25 * 60 * 60);

  const ProcessOutcome outcome = Run(GetParam().program);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(Exists(left));
  for (const std::string& path : kept) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_TRUE(std::filesystem::is_directory(WordDocumentsPath()));
}

INSTANTIATE_TEST_SUITE_P(, LeftShortcutTest, ::testing::ValuesIn(kLeftShortcutCases),
                         CaseName<LeftShortcutCase>);

// A file the installer reads, busy (another process holds a lease on it) or closed to the user: a
// file that is let go of in a moment is read, and one that stays refused is neither moved aside nor
// written over; the install goes on either way.
struct RefusedReadCase {
  const char* name;
  bool settings;    // the settings file, else Word's Info.plist
  double busy_for;  // seconds a lease is held; 0 for none
  mode_t mode;
  bool settings_changed;
};

void PrintTo(const RefusedReadCase& c, std::ostream* out) { *out << c.name; }

const RefusedReadCase kRefusedReadCases[] = {
    {"WordsInfoPlistBusyForAMoment", false, 0.6, 0644, true},
    {"SettingsBusyForAMoment", true, 0.6, 0644, true},
    {"SettingsBusyOnAndOn", true, 60, 0644, false},
    {"SettingsClosedToTheUser", true, 0, 0000, false},
};

class RefusedReadTest : public UnprivilegedRunTest,
                        public ::testing::WithParamInterface<RefusedReadCase> {};

TEST_P(RefusedReadTest, TheInstallGoesOnAndTheSettingsKeepTheirKeys) {
  const RefusedReadCase& c = GetParam();
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const std::string settings_text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>Old</key>\n\t<string>old</string>\n</dict>\n</plist>\n";
  WriteText(SettingsPath(), settings_text);
  const std::string file =
      c.settings ? SettingsPath() : home_ + "/Applications/Microsoft Word.app/Contents/Info.plist";
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  if (user_) HandOver(root_, *user_);
  std::optional<FileLease> lease;
  if (c.busy_for > 0) {
    lease.emplace(file, c.busy_for);
    ASSERT_TRUE(lease->held());
  }

  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  if (lease) lease->End();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("安装完成"), std::string::npos) << outcome.err;
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_EQ(SortedListing(home_ + "/Library/Preferences"),
            std::vector<std::string>{"com.veloquin.WordAddin.Installer.plist"})
      << "the settings were moved aside";
  const std::string stored = ReadText(SettingsPath());
  EXPECT_NE(stored.find("<key>Old</key>"), std::string::npos) << stored;
  EXPECT_EQ(stored == settings_text, !c.settings_changed) << stored;
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(, RefusedReadTest, ::testing::ValuesIn(kRefusedReadCases),
                         CaseName<RefusedReadCase>);

// Copies of Word in ~/Applications, Word's folder not made yet: the installer starts Word once,
// through the first copy that starts, and not at all while a copy of it runs.
struct WordCopiesCase {
  const char* name;
  // A copy before the simulated Word in the search order, as a person may have left one.
  const char* first_copy_executable;  // nullptr: none
  bool running_elsewhere;             // the simulated Word runs from a copy one folder deep
};

void PrintTo(const WordCopiesCase& c, std::ostream* out) { *out << c.name; }

const WordCopiesCase kWordCopiesCases[] = {
    {"ACorruptCopyFirst",
     "\x7f"
     "ELF\x02\x01\x01 not a program",
     false},
    {"AScriptWithoutItsInterpreterFirst", "#!/nonexistent/sh\n", false},
    {"WordRunningFromAnotherCopy", nullptr, true},
};

class WordCopiesTest : public UnprivilegedRunTest,
                       public ::testing::WithParamInterface<WordCopiesCase> {};

TEST_P(WordCopiesTest, WordIsStartedOnceFromACopyThatStarts) {
  const WordCopiesCase& c = GetParam();
  const std::string delay = "<key>VeloquinFolderDelay</key><string>1</string>";
  InstallSimulatedWord(home_, delay);
  if (c.first_copy_executable != nullptr) {
    const std::string copy = home_ + "/Applications/A Word.app/Contents";
    WriteText(copy + "/Info.plist",
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
              "com.microsoft.Word</string><key>CFBundleExecutable</key><string>Word</string>"
              "</dict></plist>");
    WriteText(copy + "/MacOS/Word", c.first_copy_executable);
    ASSERT_EQ(chmod((copy + "/MacOS/Word").c_str(), 0755), 0);
  }
  int by_hand = -1;
  if (c.running_elsewhere) {
    MakeFolder(home_ + "/Applications/Office");
    // Its folder comes late enough for the installer to find it missing and open Word.
    const std::string elsewhere = InstallSimulatedWord(
        home_, "<key>VeloquinFolderDelay</key><string>3</string>", "Office/Microsoft Word.app");
    if (user_) HandOver(root_, *user_);
    by_hand = StartProcess({elsewhere + "/Contents/MacOS/fakeword"},
                           SandboxEnvironment(home_, tmp_), root_ + "/by-hand.txt", user_);
    ASSERT_GT(by_hand, 0);
    for (int i = 0; i < 100 && ReadText(home_ + "/fakeword-started.log").empty(); ++i) {
      usleep(20'000);
    }
  }

  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(StopSimulatedWord(home_), 1) << "Word was started more than once, or never";
  if (by_hand > 0) WaitForProcess(by_hand, 10, root_ + "/by-hand.txt");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("安装完成"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(, WordCopiesTest, ::testing::ValuesIn(kWordCopiesCases),
                         CaseName<WordCopiesCase>);

// Another user holds a lock on Word's bundle folder for good, as any local user can: installers
// started together, Word's folder not made yet, still start Word once.
TEST_F(UnprivilegedRunTest, InstallersStartedTogetherStartWordOnce) {
  const std::string bundle =
      InstallSimulatedWord(home_, "<key>VeloquinFolderDelay</key><string>1</string>");
  if (user_) HandOver(root_, *user_);
  const int folder = open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);

  constexpr int kRuns = 5;
  std::vector<int> pids;
  for (int i = 0; i < kRuns; ++i) {
    pids.push_back(StartProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_),
                                root_ + "/stderr-" + std::to_string(i), user_));
  }
  for (int i = 0; i < kRuns; ++i) {
    const ProcessOutcome outcome = WaitForProcess(pids[static_cast<std::size_t>(i)], 60,
                                                  root_ + "/stderr-" + std::to_string(i));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
  close(folder);
  EXPECT_EQ(StopSimulatedWord(home_), 1);
}

}  // namespace
