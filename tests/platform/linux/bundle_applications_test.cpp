// The Linux layer's bundles and applications: Info.plist files it does not believe or read, and
// applications found in ~/Applications and /Applications, started, and told running from the
// processes of this user.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "applications_fixture.h"
#include "platform/applications.h"
#include "platform/bundle.h"
#include "platform/linux/property_list.h"
#include "platform/posix/read_whole_file.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/simulated_word.h"
#include "support/syscall_hooks.h"

extern char** environ;

namespace {

using platform::FileURLWithPath;

// Run as the executable of a bundle that a test below made, this test program is a probe of the
// program's own identity, and ends before any test runs: it takes its identity, stores a key,
// spoils its Info.plist when asked to (as a file half rewritten would be), takes its identity
// again, stores another key, and writes both identities to standard error.
const bool kIdentityProbe = [] {
  const char* probe = std::getenv("VELOQUIN_IDENTITY_PROBE");
  if (probe == nullptr) return false;
  const std::string first = platform::MainBundleIdentifier();
  platform::SettingsSetData("First", platform::Bytes{1});
  if (std::string(probe) == "spoil") {
    WriteText(platform::MainBundleURL()->path + "/Contents/Info.plist", "<plist version=\"1.0\">");
  }
  const std::string second = platform::MainBundleIdentifier();
  platform::SettingsSetData("Second", platform::Bytes{2});
  std::fprintf(stderr, "%s|%s", first.c_str(), second.c_str());
  std::_Exit(0);
}();

// The program's own identity is read once per run, and a read that fails never makes the
// executable's name its identity: its settings never go to a file no later run reads.
struct OwnIdentityCase {
  const char* name;
  const char* probe;
  bool busy;  // the Info.plist is busy (leased) for the whole run
  const char* identities;
  std::vector<std::string> preferences;  // what ~/Library/Preferences holds afterwards
};

void PrintTo(const OwnIdentityCase& c, std::ostream* out) { *out << c.name; }

const OwnIdentityCase kOwnIdentityCases[] = {
    {"Readable", "keep", false, "com.example.probe|com.example.probe", {"com.example.probe.plist"}},
    {"SpoiledAfterTheFirstRead",
     "spoil",
     false,
     "com.example.probe|com.example.probe",
     {"com.example.probe.plist"}},
    {"BusyFromTheStart", "keep", true, "|", {}},
};

class OwnIdentityTest : public LinuxBundleTest,
                        public ::testing::WithParamInterface<OwnIdentityCase> {};

TEST_P(OwnIdentityTest, IsReadOnceAndNeverTheExecutablesName) {
  const OwnIdentityCase& c = GetParam();
  const std::string bundle = root_ + "/Probe.app";
  MakeBundle(bundle, "com.example.probe", "Probe");
  MakeFolder(bundle + "/Contents/MacOS");
  const std::string executable = bundle + "/Contents/MacOS/Probe";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::error_code not_linked;
  std::filesystem::create_hard_link(self, executable, not_linked);
  if (not_linked) std::filesystem::copy_file(self, executable);
  std::optional<FileLease> lease;
  if (c.busy) {
    lease.emplace(bundle + "/Contents/Info.plist", 60);
    ASSERT_TRUE(lease->held());
  }

  std::vector<std::string> env = SandboxEnvironment(home_, tmp_);
  env.push_back(std::string("VELOQUIN_IDENTITY_PROBE=") + c.probe);
  const ProcessOutcome outcome = RunProcess({executable}, env, root_ + "/probe.txt", 20);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, c.identities);
  const std::string preferences = home_ + "/Library/Preferences";
  EXPECT_EQ(Exists(preferences) ? SortedListing(preferences) : std::vector<std::string>{},
            c.preferences);
  if (!c.preferences.empty()) {
    const auto stored = ReadBytes(home_ + "/Library/Preferences/" + c.preferences.front());
    ASSERT_TRUE(stored);
    const auto settings = platform::ParsePropertyList(*stored);
    ASSERT_TRUE(settings);
    EXPECT_NE(platform::FindPlistValue(*settings, "First"), nullptr);
    EXPECT_NE(platform::FindPlistValue(*settings, "Second"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(, OwnIdentityTest, ::testing::ValuesIn(kOwnIdentityCases),
                         CaseName<OwnIdentityCase>);

TEST_F(LinuxBundleTest, InfoPlistFilesThatAreNotBelieved) {
  const std::string bundle = root_ + "/Some.app";
  const std::string plist = bundle + "/Contents/Info.plist";
  const std::string identifier = Entry("CFBundleIdentifier", "com.example.some");
  // A file of `size` bytes whose dictionary holds the identifier.
  auto of_size = [&](std::size_t size) {
    const std::string head = InfoPlist(identifier + "\t<key>Padding</key>\n\t<string>");
    const std::string tail = "</string>\n</dict>\n</plist>\n";
    const std::string opening = head.substr(0, head.find("</dict>"));
    return opening + std::string(size - opening.size() - tail.size(), 'p') + tail;
  };
  constexpr std::size_t kMiB = 1024 * 1024;
  const struct {
    const char* name;
    std::optional<std::string> contents;  // nothing: no Info.plist
    bool believed;
  } cases[] = {
      {"a good file", InfoPlist(identifier), true},
      {"one of a MiB", of_size(kMiB), true},
      {"one of more than a MiB", of_size(kMiB + 1), false},
      {"one of 4 MiB", of_size(4 * kMiB), false},
      {"no file", std::nullopt, false},
      {"an empty file", "", false},
      {"a malformed file", InfoPlist(identifier).substr(0, 200), false},
      {"not XML", "CFBundleIdentifier = com.example.some;", false},
      {"not a property list", "<dict>" + identifier + "</dict>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bundle);
    MakeFolder(bundle + "/Contents");
    if (c.contents) WriteText(plist, *c.contents);
    const auto value =
        platform::InfoPlistString(FileURLWithPath(bundle, true), "CFBundleIdentifier");
    if (c.believed) {
      EXPECT_EQ(value, "com.example.some");
    } else {
      EXPECT_FALSE(value);
    }
  }
  EXPECT_FALSE(platform::InfoPlistString(FileURLWithPath(root_ + "/Missing.app", true),
                                         "CFBundleIdentifier"));
}

// The bytes this process has read so far, by any means: the rchar line of /proc/self/io.
std::uint64_t BytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// An Info.plist larger than any file read whole, all of it a hole: it is refused on its size alone,
// before a byte of it is read.
struct OversizedCase {
  const char* name;
  std::uint64_t size;
};

void PrintTo(const OversizedCase& c, std::ostream* out) { *out << c.name; }

const OversizedCase kOversizedCases[] = {
    {"OneByteOverTheLimit", platform::kMaxDataFileSize + 1},
    {"FourGiB", std::uint64_t{4} << 30},
    {"FourGiBAndOneByte", (std::uint64_t{4} << 30) + 1},
};

class OversizedInfoPlistTest : public LinuxBundleTest,
                               public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedInfoPlistTest, IsRefusedWithoutBeingRead) {
  const std::string bundle = root_ + "/Some.app";
  const std::string plist = bundle + "/Contents/Info.plist";
  WriteText(plist, InfoPlist(Entry("CFBundleIdentifier", "com.example.some")));
  ASSERT_EQ(truncate(plist.c_str(), static_cast<off_t>(GetParam().size)), 0) << plist;

  const std::uint64_t before = BytesReadByThisProcess();
  EXPECT_FALSE(platform::InfoPlistString(FileURLWithPath(bundle, true), "CFBundleIdentifier"));
  const std::uint64_t read = BytesReadByThisProcess() - before;
  // Reading /proc/self/io itself counts a few hundred bytes.
  EXPECT_LT(read, platform::kMaxDataFileSize / 16);
}

INSTANTIATE_TEST_SUITE_P(, OversizedInfoPlistTest, ::testing::ValuesIn(kOversizedCases),
                         CaseName<OversizedCase>);

const char kWordIdentifier[] = "com.example.word";

// A bundle under ~/Applications, and whether a lookup of kWordIdentifier finds it.
struct LookupCase {
  const char* name;
  std::string bundle;  // under ~/Applications
  std::string identifier;
  bool found;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

const LookupCase kLookupCases[] = {
    {"Directly", "Word.app", kWordIdentifier, true},
    {"OneFolderDeep", "Office/Word.app", kWordIdentifier, true},
    {"UnderAnotherName", "Renamed.app", kWordIdentifier, true},
    {"TwoFoldersDeep", "Office/2024/Word.app", kWordIdentifier, false},
    {"InsideAnotherBundle", "Other.app/Contents/Word.app", kWordIdentifier, false},
    {"AnotherIdentifier", "Word.app", "com.example.other", false},
    {"AnIdentifierThatOnlyStartsAlike", "Word.app", std::string(kWordIdentifier) + ".helper",
     false},
    {"AFolderThatIsNotABundle", "Word", kWordIdentifier, false},
};

class BundleLookupTest : public LinuxBundleTest,
                         public ::testing::WithParamInterface<LookupCase> {};

TEST_P(BundleLookupTest, ApplicationsAreFoundByIdentifierDirectlyOrOneFolderDeep) {
  const LookupCase& c = GetParam();
  const std::string bundle = Applications() + "/" + c.bundle;
  MakeBundle(bundle, c.identifier);
  if (c.bundle.rfind("Other.app/", 0) == 0) MakeBundle(Applications() + "/Other.app", "com.x");
  const auto found = platform::URLForApplicationWithBundleIdentifier(kWordIdentifier);
  if (c.found) {
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, bundle);
    EXPECT_TRUE(found->is_directory);
  } else {
    EXPECT_FALSE(found) << (found ? found->path : "");
  }
}

INSTANTIATE_TEST_SUITE_P(, BundleLookupTest, ::testing::ValuesIn(kLookupCases),
                         CaseName<LookupCase>);

// A bundle whose Info.plist stays busy may be the application asked for: when no copy is found,
// the lookup says it could not tell, with the read's error, rather than that none is installed.
struct BusyLookupCase {
  const char* name;
  const char* busy_identifier;   // of the bundle Busy.app, whose Info.plist is leased
  const char* other_identifier;  // of the bundle Other.app, or none
  bool found;                    // Other.app
  bool error;
};

void PrintTo(const BusyLookupCase& c, std::ostream* out) { *out << c.name; }

const BusyLookupCase kBusyLookupCases[] = {
    {"TheOnlyCandidateIsBusy", kWordIdentifier, nullptr, false, true},
    {"ABusyBundleBesideAnotherApplication", "com.example.other", "com.example.else", false, true},
    {"ABusyBundleBesideTheApplication", "com.example.other", kWordIdentifier, true, false},
};

class BusyLookupTest : public LinuxBundleTest,
                       public ::testing::WithParamInterface<BusyLookupCase> {};

TEST_P(BusyLookupTest, ABusyInfoPlistIsNotNoApplication) {
  const BusyLookupCase& c = GetParam();
  platform::ForgetBusyFileWaitsForTest();
  MakeBundle(Applications() + "/Busy.app", c.busy_identifier);
  if (c.other_identifier != nullptr) MakeBundle(Applications() + "/Other.app", c.other_identifier);
  const std::string busy = Applications() + "/Busy.app/Contents/Info.plist";
  FileLease lease(busy, 30);
  ASSERT_TRUE(lease.held());

  platform::Error error;
  const auto found = platform::URLForApplicationWithBundleIdentifier(kWordIdentifier, &error);
  EXPECT_EQ(found.has_value(), c.found);
  if (found) {
    EXPECT_EQ(found->path, Applications() + "/Other.app");
  }
  if (c.error) {
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
    EXPECT_TRUE(error.posix_errno == EAGAIN || error.posix_errno == EWOULDBLOCK)
        << error.posix_errno;
    EXPECT_NE(error.description.find(busy), std::string::npos) << error.description;
  } else {
    EXPECT_TRUE(error.description.empty()) << error.description;
  }
}

INSTANTIATE_TEST_SUITE_P(, BusyLookupTest, ::testing::ValuesIn(kBusyLookupCases),
                         CaseName<BusyLookupCase>);

// A look into the applications folders that could not tell what a bundle or a folder holds is not
// "no application": it may hide the one asked for. One that tells it holds none is.
struct CouldNotTellCase {
  const char* name;
  void (*arrange)(const std::string& applications);
  bool out_of_descriptors;  // the lookup runs with no file descriptor left to open
  bool could_not_tell;
};

void PrintTo(const CouldNotTellCase& c, std::ostream* out) { *out << c.name; }

const CouldNotTellCase kCouldNotTellCases[] = {
    {"AnInfoPlistThatCannotBeRead",
     [](const std::string& a) { MakeFolder(a + "/Word.app/Contents/Info.plist"); }, false, true},
    {"NoDescriptorLeftToListTheFolder",
     [](const std::string& a) { MakeBundle(a + "/Other.app", "com.example.other"); }, true, true},
    {"AnInfoPlistThatNamesNoIdentifier",
     [](const std::string& a) {
       WriteText(a + "/Word.app/Contents/Info.plist", InfoPlist(Entry("CFBundleName", "Word")));
     },
     false, false},
    {"AnInfoPlistThatDoesNotParse",
     [](const std::string& a) { WriteText(a + "/Word.app/Contents/Info.plist", "<plist><dict>"); },
     false, false},
    {"AFileNamedLikeABundle", [](const std::string& a) { WriteText(a + "/Word.app", "x"); }, false,
     false},
};

class CouldNotTellTest : public LinuxBundleTest,
                         public ::testing::WithParamInterface<CouldNotTellCase> {};

TEST_P(CouldNotTellTest, ALookThatCouldNotTellIsNotNoApplication) {
  const CouldNotTellCase& c = GetParam();
  MakeFolder(Applications());
  c.arrange(Applications());
  platform::Error error;
  std::optional<platform::FileURL> found;
  if (c.out_of_descriptors) {
    // A limit at the lowest free descriptor: the next open fails with EMFILE.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    found = platform::URLForApplicationWithBundleIdentifier(kWordIdentifier, &error);
    setrlimit(RLIMIT_NOFILE, &saved);
  } else {
    found = platform::URLForApplicationWithBundleIdentifier(kWordIdentifier, &error);
  }
  EXPECT_FALSE(found);
  EXPECT_EQ(!error.description.empty(), c.could_not_tell) << error.description;
  if (c.could_not_tell) {
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
    EXPECT_NE(error.posix_errno, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(, CouldNotTellTest, ::testing::ValuesIn(kCouldNotTellCases),
                         CaseName<CouldNotTellCase>);

TEST_F(LinuxBundleTest, NoApplicationsFolderMeansNoApplication) {
  EXPECT_FALSE(platform::URLForApplicationWithBundleIdentifier("com.example.word"));
  WriteText(Applications() + "/Word.app", "a file, not a bundle");
  EXPECT_FALSE(platform::URLForApplicationWithBundleIdentifier("com.example.word"));
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.word"), 0u);
}

TEST_F(LinuxBundleTest, OpeningAnApplicationStartsItsExecutable) {
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, "com.example.word", "Word Starter");
  const std::string executable = bundle + "/Contents/MacOS/Word Starter";
  // The script says it started by moving its process numbers into place in one step.
  WriteText(executable,
            "#!/bin/sh\n"
            "echo \"$$ $PPID\" > \"$HOME/starting\"\n"
            "mv \"$HOME/starting\" \"$HOME/started\"\n"
            "exec sleep 30\n");
  ASSERT_EQ(chmod(executable.c_str(), 0755), 0);

  EXPECT_TRUE(platform::OpenApplicationAtURL(FileURLWithPath(bundle, true)));
  Reaper reaper;
  ASSERT_TRUE(Eventually([&] { return Exists(home_ + "/started"); })) << "the script never ran";
  pid_t pid = 0;
  pid_t parent = 0;
  ASSERT_EQ(std::sscanf(ReadText(home_ + "/started").c_str(), "%d %d", &pid, &parent), 2);
  reaper.Watch(pid);
  EXPECT_NE(parent, getpid()) << "the application is a child of ours";
  EXPECT_EQ(kill(pid, 0), 0) << "the application is not running";
}

// A bundle at ~/Applications/Word.app, arranged so that its executable cannot be started.
struct UnstartableCase {
  const char* name;
  std::function<void(const std::string& bundle)> arrange;
};

void PrintTo(const UnstartableCase& c, std::ostream* out) { *out << c.name; }

const UnstartableCase kUnstartableCases[] = {
    {"NoExecutable", [](const std::string& b) { MakeBundle(b, "com.example.word"); }},
    {"AnExecutableWithoutExecutePermission",
     [](const std::string& b) {
       MakeBundle(b, "com.example.word");
       WriteText(b + "/Contents/MacOS/App", "#!/bin/sh\ntouch \"$HOME/started\"\n");
       chmod((b + "/Contents/MacOS/App").c_str(), 0644);
     }},
    {"AScriptForAnInterpreterThatIsMissing",
     [](const std::string& b) {
       MakeBundle(b, "com.example.word");
       WriteText(b + "/Contents/MacOS/App", "#!/nonexistent/sh\ntouch \"$HOME/started\"\n");
       chmod((b + "/Contents/MacOS/App").c_str(), 0755);
     }},
    {"AFolderForAnExecutable",
     [](const std::string& b) {
       MakeBundle(b, "com.example.word");
       MakeFolder(b + "/Contents/MacOS/App");
     }},
    {"AnExecutableNameThatLeadsOutOfTheBundle",
     [](const std::string& b) {
       // Contents/MacOS/../../../Escaped is ~/Applications/Escaped, a program that would run.
       MakeBundle(b, "com.example.word", "../../../Escaped");
       MakeFolder(b + "/Contents/MacOS");
       const std::string escaped = b + "/../Escaped";
       WriteText(escaped, "#!/bin/sh\ntouch \"$HOME/started\"\n");
       chmod(escaped.c_str(), 0755);
     }},
    {"NoBundle", [](const std::string&) {}},
};

class BundleOpenFailureTest : public LinuxBundleTest,
                              public ::testing::WithParamInterface<UnstartableCase> {};

TEST_P(BundleOpenFailureTest, OpeningFailsWhenTheExecutableCannotBeStarted) {
  const std::string bundle = Applications() + "/Word.app";
  GetParam().arrange(bundle);
  EXPECT_FALSE(platform::OpenApplicationAtURL(FileURLWithPath(bundle, true)));
  EXPECT_FALSE(Exists(home_ + "/started"));
}

INSTANTIATE_TEST_SUITE_P(, BundleOpenFailureTest, ::testing::ValuesIn(kUnstartableCases),
                         CaseName<UnstartableCase>);

TEST_F(LinuxBundleTest, RunningApplicationsAreCountedByIdentifier) {
  // A real program inside the bundle, so that the process's executable lies within it.
  const std::string bundle = Applications() + "/Office/Sleeper.app";
  MakeBundle(bundle, "com.example.sleeper", "Sleeper");
  const std::string executable = bundle + "/Contents/MacOS/Sleeper";
  MakeFolder(bundle + "/Contents/MacOS");
  std::filesystem::copy_file("/bin/sleep", executable);
  ASSERT_EQ(chmod(executable.c_str(), 0755), 0);
  MakeBundle(Applications() + "/Other.app", "com.example.other");
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.sleeper"), 0u);

  // The same program outside the bundle does not count.
  const std::string outside = root_ + "/Sleeper";
  std::filesystem::copy_file("/bin/sleep", outside);
  ASSERT_EQ(chmod(outside.c_str(), 0755), 0);

  auto spawn = [](const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0) << path;
    return pid;
  };
  Reaper first(spawn(executable), true);
  Reaper second(spawn(executable), true);
  Reaper elsewhere(spawn(outside), true);
  const auto count = [] {
    return platform::RunningApplicationCountWithBundleIdentifier("com.example.sleeper");
  };
  EXPECT_TRUE(Eventually([&] { return count() == 2; })) << count();
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.other"), 0u);
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.missing"), 0u);

  first.Kill();
  EXPECT_EQ(count(), 1u);
  second.Kill();
  EXPECT_EQ(count(), 0u);
}

// A program that runs while ~/Applications/Sleeper.app is installed, and whether it counts as the
// application running: only a process of this user whose executable lies inside that very bundle
// does.
struct RunningCase {
  const char* name;
  const char* executable;  // under ~/Applications
  bool as_another_user;
  std::size_t counted;
};

void PrintTo(const RunningCase& c, std::ostream* out) { *out << c.name; }

const RunningCase kRunningCases[] = {
    {"InsideTheBundle", "Sleeper.app/Contents/MacOS/Sleeper", false, 1},
    {"InAFolderWhoseNameGoesOnWithADigit", "Sleeper.app2/Contents/MacOS/Sleeper", false, 0},
    {"InAFolderWhoseNameGoesOnWithLetters", "Sleeper.apple/Contents/MacOS/Sleeper", false, 0},
    {"InsideTheBundleAsAnotherUser", "Sleeper.app/Contents/MacOS/Sleeper", true, 0},
};

class RunningApplicationTest : public LinuxBundleTest,
                               public ::testing::WithParamInterface<RunningCase> {};

TEST_P(RunningApplicationTest, OnlyThisUsersProcessesInsideTheBundleCount) {
  const RunningCase& c = GetParam();
  std::optional<User> user;
  if (c.as_another_user) {
    user = UnprivilegedUser();
    if (!user) GTEST_SKIP() << "another user's process can be started only by root";
  }
  MakeBundle(Applications() + "/Sleeper.app", "com.example.sleeper", "Sleeper");
  const std::string executable = Applications() + "/" + c.executable;
  MakeFolder(std::filesystem::path(executable).parent_path());
  std::filesystem::copy_file("/bin/sleep", executable);
  ASSERT_EQ(chmod(executable.c_str(), 0755), 0);
  if (user) {
    HandOver(root_, *user);
    // The bundle stays this user's own, so that the look takes it: only the process is another's.
    HandOver(Applications() + "/Sleeper.app", User{getuid(), getgid()});
  }

  const pid_t pid = StartProcess({executable, "30"}, SandboxEnvironment(home_, tmp_),
                                 root_ + "/stderr.txt", user);
  ASSERT_GT(pid, 0) << executable;
  Reaper reaper(pid, true);
  // The process counts only once it runs the executable, not while it is being started.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  ASSERT_TRUE(Eventually([&] {
    std::error_code error;
    return std::filesystem::read_symlink(exe, error) == executable;
  })) << executable;
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.sleeper"),
            c.counted);
}

INSTANTIATE_TEST_SUITE_P(, RunningApplicationTest, ::testing::ValuesIn(kRunningCases),
                         CaseName<RunningCase>);

// How many processes run Word, as `user` (when one is given) counts them: in a child process that
// has become that user.
std::size_t RunningAs(const std::optional<User>& user, const char* identifier) {
  if (!user) return platform::RunningApplicationCountWithBundleIdentifier(identifier);
  int result[2];
  EXPECT_EQ(pipe(result), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    std::size_t count = 0;
    if (setgroups(0, nullptr) == 0 && setgid(user->gid) == 0 && setuid(user->uid) == 0) {
      count = platform::RunningApplicationCountWithBundleIdentifier(identifier);
    }
    (void)!write(result[1], &count, sizeof count);
    _exit(0);
  }
  close(result[1]);
  std::size_t count = 99;
  EXPECT_EQ(read(result[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
  close(result[0]);
  waitpid(pid, nullptr, 0);
  return count;
}

std::string ProcLink(pid_t pid, const std::string& what) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + what, error);
}

// A process of this user started from ~/Applications/Word.app as each case says (its arguments
// returned by `arrange`), and whether it counts as Word running: what runs Word's own executable,
// as its Info.plist names it, counts, however /proc shows it; nothing else in the bundle does.
struct WordProcessCase {
  const char* name;
  std::vector<std::string> (*arrange)(const std::string& bundle, const std::string& root);
  bool (*ready)(pid_t pid, const std::string& bundle, const std::string& root);
  std::size_t counted;
};

void PrintTo(const WordProcessCase& c, std::ostream* out) { *out << c.name; }

std::string Copied(const std::string& from, const std::string& to, mode_t mode) {
  MakeFolder(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(std::filesystem::canonical(from), to);
  EXPECT_EQ(chmod(to.c_str(), mode), 0) << to;
  return to;
}

// Word's executable as a script for 30 seconds whose first line is `shebang`; its path.
std::string WordScript(const std::string& bundle, const std::string& shebang) {
  const std::string word = bundle + "/Contents/MacOS/Word";
  WriteText(word, shebang + "\nsleep 30\n");
  EXPECT_EQ(chmod(word.c_str(), 0755), 0) << word;
  return word;
}

// Whether the process runs the shell: a script for it has started.
bool RunsTheShell(pid_t pid, const std::string& /*bundle*/, const std::string& /*root*/) {
  return ProcLink(pid, "exe") == std::filesystem::canonical("/bin/sh");
}

const WordProcessCase kWordProcessCases[] = {
    // An executable its user may run but not read: the kernel makes the process not dumpable,
    // and its /proc/<pid>/exe cannot be read by its own user.
    {"NotDumpable",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {Copied("/bin/sleep", b + "/Contents/MacOS/Word", 0111), "30"};
     },
     [](pid_t pid, const std::string& b, const std::string&) {
       return ProcLink(pid, "exe") == b + "/Contents/MacOS/Word";
     },
     1},
    {"ItsMainThreadEnded",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {Copied("/usr/bin/python3", b + "/Contents/MacOS/Word", 0755), "-c",
               "import ctypes, threading, time\n"
               "threading.Thread(target=time.sleep, args=(30,)).start()\n"
               "ctypes.CDLL(None).syscall(60, 0)\n"};
     },
     [](pid_t pid, const std::string&, const std::string&) {
       return ReadText("/proc/" + std::to_string(pid) + "/status").find("State:\tZ") !=
              std::string::npos;
     },
     1},
    {"StartedThroughALink",
     [](const std::string& b, const std::string& root) -> std::vector<std::string> {
       MakeFolder(b + "/Contents/MacOS");
       MakeLink(b + "/Contents/MacOS/Word", Copied("/bin/sleep", root + "/bin/word", 0755));
       return {b + "/Contents/MacOS/Word", "30"};
     },
     [](pid_t pid, const std::string&, const std::string& root) {
       return ProcLink(pid, "exe") == root + "/bin/word";
     },
     1},
    {"AScript",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {WordScript(b, "#!/bin/sh")};
     },
     RunsTheShell, 1},
    {"AScriptWhoseInterpreterTakesAnOption",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {WordScript(b, "#!/bin/sh -e")};
     },
     RunsTheShell, 1},
    // env looks the interpreter up on PATH: the process runs that, with the script's path.
    {"AnEnvScript",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {WordScript(b, "#!/usr/bin/env sh")};
     },
     RunsTheShell, 1},
    // Word updated while it runs: its exe link reads "<path> (deleted)", and it still is Word.
    {"UpdatedInPlace",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       return {Copied("/bin/sleep", b + "/Contents/MacOS/Word", 0755), "30"};
     },
     [](pid_t pid, const std::string& b, const std::string&) {
       const std::string word = b + "/Contents/MacOS/Word";
       if (ProcLink(pid, "exe") == word) {
         std::filesystem::remove(word);
         Copied("/bin/sleep", word, 0755);
       }
       return ProcLink(pid, "exe") == word + " (deleted)";
     },
     1},
    // A program beside Word's executable whose path begins with Word's.
    {"AHelperNamedAfterWordBesideIt",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       Copied("/bin/sleep", b + "/Contents/MacOS/Word", 0755);
       return {Copied("/bin/sleep", b + "/Contents/MacOS/Word Helper", 0755), "30"};
     },
     [](pid_t pid, const std::string& b, const std::string&) {
       return ProcLink(pid, "exe") == b + "/Contents/MacOS/Word Helper";
     },
     0},
    // Word is a script; the same interpreter runs another script, which is not Word.
    {"TheSameInterpreterRunningAnotherScript",
     [](const std::string& b, const std::string& root) -> std::vector<std::string> {
       WordScript(b, "#!/bin/sh");
       WriteText(root + "/other.sh", "sleep 30\n");
       return {"/bin/sh", root + "/other.sh"};
     },
     RunsTheShell, 0},
    {"AHelperInsideTheBundle",
     [](const std::string& b, const std::string&) -> std::vector<std::string> {
       Copied("/bin/sleep", b + "/Contents/MacOS/Word", 0755);
       return {Copied("/bin/sleep", b + "/Contents/Helpers/Helper", 0755), "30"};
     },
     [](pid_t pid, const std::string& b, const std::string&) {
       return ProcLink(pid, "exe") == b + "/Contents/Helpers/Helper";
     },
     0},
};

class WordProcessTest : public LinuxBundleTest,
                        public ::testing::WithParamInterface<WordProcessCase> {};

TEST_P(WordProcessTest, CountsAsRunningWhenItRunsWordsOwnExecutable) {
  const WordProcessCase& c = GetParam();
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, "com.example.word", "Word");
  const std::vector<std::string> argv = c.arrange(bundle, root_);
  // Root may read any process's /proc: the program and the count run as another user.
  const std::optional<User> user = UnprivilegedUser();
  if (user) HandOver(root_, *user);

  const pid_t pid =
      StartProcess(argv, SandboxEnvironment(home_, tmp_), root_ + "/stderr.txt", user);
  ASSERT_GT(pid, 0);
  Reaper reaper(pid, true);
  ASSERT_TRUE(Eventually([&] { return c.ready(pid, bundle, root_); }))
      << ReadText(root_ + "/stderr.txt");
  EXPECT_EQ(RunningAs(user, "com.example.word"), c.counted);
}

INSTANTIATE_TEST_SUITE_P(, WordProcessTest, ::testing::ValuesIn(kWordProcessCases),
                         CaseName<WordProcessCase>);

// The look at running programs never resolves another program's arguments, even where that
// program runs Word's interpreter: a path on a share whose server has gone would hold the look
// (and the installer's first window) for as long as the share hangs.
TEST_F(LinuxBundleTest, TheLookAtRunningProgramsNeverResolvesTheirArguments) {
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, "com.example.word", "Word");
  WordScript(bundle, "#!/bin/sh");
  const std::string share = root_ + "/share/document.sh";
  WriteText(share, "sleep 30\n");
  const pid_t pid = StartProcess({"/bin/sh", share}, SandboxEnvironment(home_, tmp_),
                                 root_ + "/stderr.txt", std::nullopt);
  ASSERT_GT(pid, 0);
  Reaper reaper(pid, true);
  ASSERT_TRUE(Eventually([&] { return RunsTheShell(pid, bundle, root_); }));

  ResetSyscallHooks();
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.word"), 0u);
  for (const std::string& call : SyscallLog()) {
    EXPECT_FALSE(call.starts_with("realpath " + root_ + "/share")) << call;
  }
  ResetSyscallHooks();
}

// Another program's arguments are read only where they can tell whether it runs Word: where it
// runs the interpreter of Word's script. Reading them reads that program's memory, which waits
// while it maps memory and hangs with it.
TEST_F(LinuxBundleTest, TheLookReadsArgumentsOnlyWhereTheyCount) {
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, "com.example.word", "Word");
  WordScript(bundle, "#!/bin/sh");
  WriteText(root_ + "/other.sh", "sleep 30\n");
  const pid_t shell = StartProcess({"/bin/sh", root_ + "/other.sh"},
                                   SandboxEnvironment(home_, tmp_), root_ + "/shell.txt");
  ASSERT_GT(shell, 0);
  Reaper shell_reaper(shell, true);
  const pid_t other = StartProcess({Copied("/bin/sleep", root_ + "/bin/other", 0755), "30"},
                                   SandboxEnvironment(home_, tmp_), root_ + "/other.txt");
  ASSERT_GT(other, 0);
  Reaper other_reaper(other, true);
  ASSERT_TRUE(Eventually([&] {
    return RunsTheShell(shell, bundle, root_) && ProcLink(other, "exe") == root_ + "/bin/other";
  }));

  ResetSyscallHooks();
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.word"), 0u);
  const std::vector<std::string> log = SyscallLog();
  ResetSyscallHooks();
  const auto opened = [&](pid_t pid) {
    return std::find(log.begin(), log.end(), "open /proc/" + std::to_string(pid) + "/cmdline") !=
           log.end();
  };
  EXPECT_TRUE(opened(shell)) << "the shell's arguments, which tell, were not read";
  EXPECT_FALSE(opened(other)) << "the arguments of a program that is no interpreter were read";
}

// Several copies claim one identifier: the first that can be started is chosen, in a fixed
// order (~/Applications before /Applications, then by name), whatever order the folders list
// them in.
struct ChoiceCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> bundles;  // under ~/Applications; can it start?
  std::string chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const ChoiceCase kChoiceCases[] = {
    {"BrokenCopyFirstByName", {{"A Word.app", false}, {"Word.app", true}}, "Word.app"},
    {"BrokenCopyBeforeOneInAFolder", {{"Word.app", false}, {"Zoo/Word.app", true}}, "Zoo/Word.app"},
    {"ExecutableNotExecutable", {{"A.app", false}, {"B.app", true}}, "B.app"},
    {"TwoWorkingCopiesTakenByName", {{"B Word.app", true}, {"A Word.app", true}}, "A Word.app"},
    {"ALoneBrokenCopyIsStillInstalled", {{"Word.app", false}}, "Word.app"},
    {"ExecutableOutsideTheBundle", {{"Escaping.app", false}, {"Word.app", true}}, "Word.app"},
};

class ApplicationChoiceTest : public LinuxBundleTest,
                              public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ApplicationChoiceTest, TheFirstCopyThatCanStartIsChosen) {
  const ChoiceCase& c = GetParam();
  for (const auto& [name, starts] : c.bundles) {
    const std::string bundle = Applications() + "/" + name;
    MakeBundle(bundle, "com.example.word", "Word");
    if (name == std::string("A.app")) {
      // The executable is there, but nobody may run it.
      WriteText(bundle + "/Contents/MacOS/Word", "#!/bin/sh\n");
      ASSERT_EQ(chmod((bundle + "/Contents/MacOS/Word").c_str(), 0644), 0);
    } else if (name == std::string("Escaping.app")) {
      // The executable named leads out of the bundle, to a program that could run.
      MakeBundle(bundle, "com.example.word", "../../../Escaping");
      MakeFolder(bundle + "/Contents/MacOS");
      std::filesystem::copy_file("/bin/true", Applications() + "/Escaping");
    } else if (starts) {
      MakeFolder(bundle + "/Contents/MacOS");
      std::filesystem::copy_file("/bin/true", bundle + "/Contents/MacOS/Word");
    }
  }
  const auto chosen = platform::URLForApplicationWithBundleIdentifier("com.example.word");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, Applications() + "/" + c.chosen);
}

INSTANTIATE_TEST_SUITE_P(, ApplicationChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         CaseName<ChoiceCase>);

// Opening an application that runs activates it on a Mac: here it is not started a second time,
// neither when it already runs nor when several programs open it at the same moment.
TEST_F(LinuxBundleTest, AnApplicationIsStartedOnceHoweverOftenItIsOpened) {
  const std::string bundle =
      InstallSimulatedWord(home_, "<key>VeloquinFolderDelay</key><string>never</string>",
                           "Word.app", "com.example.word");
  const auto application = FileURLWithPath(bundle, true);
  const auto started = [&] {
    return std::count(
        std::istreambuf_iterator<char>(std::ifstream(home_ + "/fakeword-started.log").rdbuf()),
        std::istreambuf_iterator<char>(), '\n');
  };

  std::vector<std::thread> openers;
  std::atomic<int> opened{0};
  for (int i = 0; i < 10; ++i) {
    openers.emplace_back([&] { opened += platform::OpenApplicationAtURL(application) ? 1 : 0; });
  }
  for (std::thread& opener : openers) opener.join();
  EXPECT_EQ(opened, 10);
  EXPECT_TRUE(platform::OpenApplicationAtURL(application));
  EXPECT_TRUE(Eventually([&] { return started() == 1; })) << started();
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier("com.example.word"), 1u);
  EXPECT_EQ(StopSimulatedWord(home_), 1);
}

}  // namespace
