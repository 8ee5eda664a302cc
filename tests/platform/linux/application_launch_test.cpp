// Opening an application on Linux: the copies with its identity are tried in the search order
// until one starts; one that runs, from whichever copy, is not started again; and programs opening
// it at once take turns through a lock that only this user can reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "applications_fixture.h"
#include "platform/applications.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/process.h"
#include "support/simulated_word.h"
#include "support/tied_child.h"

namespace {

using platform::FileURLWithPath;

constexpr char kIdentifier[] = "com.example.word";

// How a copy's executable behaves when it is started.
enum class Copy {
  kStarts,              // a script that notes its start in $HOME/started-<tag>
  kCorruptBinary,       // executable, but no program the system can load
  kInterpreterMissing,  // a script for an interpreter that is not there
};

// The tag of the copy at ~/Applications/`name`: its path there, each slash and space an
// underscore.
std::string Tag(std::string name) {
  for (char& ch : name) {
    if (ch == '/' || ch == ' ') ch = '_';
  }
  return name;
}

// Makes a copy of the application at ~/Applications/`name`, which notes its start under its tag.
void MakeCopy(const std::string& applications, const std::string& name, Copy copy) {
  const std::string bundle = applications + "/" + name;
  MakeBundle(bundle, kIdentifier, "Word");
  const std::string executable = bundle + "/Contents/MacOS/Word";
  const std::string tag = Tag(name);
  switch (copy) {
    case Copy::kStarts:
      WriteText(executable, "#!/bin/sh\ntouch \"$HOME/started-" + tag + "\"\n");
      break;
    case Copy::kCorruptBinary:
      WriteText(executable, std::string("\x7f"
                                        "ELF\x02\x01\x01",
                                        7) +
                                std::string(120, '\xA5'));
      break;
    case Copy::kInterpreterMissing:
      WriteText(executable, "#!/nonexistent/sh\ntouch \"$HOME/started-" + tag + "\"\n");
      break;
  }
  ASSERT_EQ(chmod(executable.c_str(), 0755), 0);
}

// Copies of one application, in a folder order of their names, and which one opening it starts
// (its tag), or none.
struct TryCase {
  const char* name;
  std::vector<std::pair<std::string, Copy>> copies;  // under ~/Applications
  const char* started;                               // nullptr: none, and the open fails
};

void PrintTo(const TryCase& c, std::ostream* out) { *out << c.name; }

const TryCase kTryCases[] = {
    {"ACorruptBinaryFirst",
     {{"A Word.app", Copy::kCorruptBinary}, {"B Word.app", Copy::kStarts}},
     "B_Word.app"},
    {"AScriptWithoutItsInterpreterFirst",
     {{"A Word.app", Copy::kInterpreterMissing}, {"B Word.app", Copy::kStarts}},
     "B_Word.app"},
    {"TheFirstThatStartsEndsTheSearch",
     {{"A Word.app", Copy::kCorruptBinary},
      {"B Word.app", Copy::kStarts},
      {"C Word.app", Copy::kStarts}},
     "B_Word.app"},
    {"AWorkingCopyFirst",
     {{"A Word.app", Copy::kStarts}, {"B Word.app", Copy::kCorruptBinary}},
     "A_Word.app"},
    {"ACopyOneFolderDeepAfterTheOneBesideIt",
     {{"Word.app", Copy::kCorruptBinary}, {"Zoo/Word.app", Copy::kStarts}},
     "Zoo_Word.app"},
    {"NoCopyStarts",
     {{"A Word.app", Copy::kCorruptBinary}, {"B Word.app", Copy::kInterpreterMissing}},
     nullptr},
};

class ApplicationLaunchTest : public LinuxBundleTest {};

class CopyTryTest : public ApplicationLaunchTest, public ::testing::WithParamInterface<TryCase> {};

TEST_P(CopyTryTest, EachCopyIsTriedInTurnUntilOneStarts) {
  const TryCase& c = GetParam();
  for (const auto& [name, copy] : c.copies) MakeCopy(Applications(), name, copy);
  const auto chosen = platform::URLForApplicationWithBundleIdentifier(kIdentifier);
  ASSERT_TRUE(chosen);

  EXPECT_EQ(platform::OpenApplicationAtURL(*chosen), c.started != nullptr);
  std::vector<std::string> started;
  Eventually([&] { return c.started == nullptr || Exists(home_ + "/started-" + c.started); });
  for (const std::string& entry : SortedListing(home_)) {
    if (entry.starts_with("started-")) started.push_back(entry.substr(8));
  }
  EXPECT_EQ(started, c.started != nullptr ? std::vector<std::string>{c.started}
                                          : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, CopyTryTest, ::testing::ValuesIn(kTryCases), CaseName<TryCase>);

// A copy first in the search order that someone other than this user and root made, or may
// change, would run as this user: it is passed over, for lookup and for opening, and the copy
// after it is started. `arrange` gets the first copy's bundle and returns false when it cannot
// make the case here (giving an item away takes root).
struct ForeignCopyCase {
  const char* name;
  const char* first;  // under ~/Applications, before "B Word.app"
  bool (*arrange)(const std::string& bundle);
};

void PrintTo(const ForeignCopyCase& c, std::ostream* out) { *out << c.name; }

bool Chmod(const std::string& path, mode_t mode) { return chmod(path.c_str(), mode) == 0; }

const ForeignCopyCase kForeignCopyCases[] = {
    {"ABundleOthersMayWrite", "A Word.app", [](const std::string& b) { return Chmod(b, 0757); }},
    {"AContentsFolderItsGroupMayWrite", "A Word.app",
     [](const std::string& b) { return Chmod(b + "/Contents", 0775); }},
    {"AMacOSFolderItsGroupMayWrite", "A Word.app",
     [](const std::string& b) { return Chmod(b + "/Contents/MacOS", 0775); }},
    {"AnExecutableOthersMayWrite", "A Word.app",
     [](const std::string& b) { return Chmod(b + "/Contents/MacOS/Word", 0757); }},
    {"AnExecutableOfAnotherUser", "A Word.app",
     [](const std::string& b) { return GiveToAnotherUser(b + "/Contents/MacOS/Word"); }},
    {"AMacOSFolderOfAnotherUser", "A Word.app",
     [](const std::string& b) { return GiveToAnotherUser(b + "/Contents/MacOS"); }},
    {"ABundleOfAnotherUserInAFolderEveryoneMayWrite", "A Shared/Word.app",
     [](const std::string& b) {
       const auto other = UnprivilegedUser();
       if (!other || !Chmod(std::filesystem::path(b).parent_path(), 01777)) return false;
       HandOver(b, *other);
       return true;
     }},
};

class ForeignCopyTest : public ApplicationLaunchTest,
                        public ::testing::WithParamInterface<ForeignCopyCase> {};

TEST_P(ForeignCopyTest, IsNeverStartedAsThisUser) {
  const ForeignCopyCase& c = GetParam();
  MakeCopy(Applications(), c.first, Copy::kStarts);
  MakeCopy(Applications(), "B Word.app", Copy::kStarts);
  if (!c.arrange(Applications() + "/" + c.first)) GTEST_SKIP() << "only root gives items away";

  const auto chosen = platform::URLForApplicationWithBundleIdentifier(kIdentifier);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->path, Applications() + "/B Word.app");
  for (const std::string& opened : {std::string(c.first), std::string("B Word.app")}) {
    SCOPED_TRACE(opened);
    EXPECT_TRUE(
        platform::OpenApplicationAtURL(FileURLWithPath(Applications() + "/" + opened, true)));
    EXPECT_TRUE(Eventually([&] { return Exists(home_ + "/started-B_Word.app"); }));
    std::filesystem::remove(home_ + "/started-B_Word.app");
    // A copy still running (a busy machine may keep its script alive a moment after its note)
    // is not started again: the next open waits for it to end.
    EXPECT_TRUE(Eventually(
        [] { return platform::RunningApplicationCountWithBundleIdentifier(kIdentifier) == 0; }));
  }
  EXPECT_FALSE(Exists(home_ + "/started-" + Tag(c.first)));
}

INSTANTIATE_TEST_SUITE_P(, ForeignCopyTest, ::testing::ValuesIn(kForeignCopyCases),
                         CaseName<ForeignCopyCase>);

// The simulated Word's starts so far.
long Starts(const std::string& home) {
  std::ifstream log(home + "/fakeword-started.log");
  return std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n');
}

// Ends every simulated Word of this home once the `running` ones have all noted their start
// (each notes it a moment after it runs).
void StopAll(const std::string& home, std::size_t running) {
  Eventually([&] { return Starts(home) >= static_cast<long>(running); });
  StopSimulatedWord(home);
}

// Starts the copy at `bundle` as a person would, and waits until it runs.
pid_t StartByHand(const std::string& bundle, const std::string& home, const std::string& tmp) {
  const std::string executable = bundle + "/Contents/MacOS/fakeword";
  const pid_t pid =
      StartProcess({executable}, SandboxEnvironment(home, tmp), home + "/../by-hand.txt");
  EXPECT_TRUE(Eventually([&] { return Starts(home) == 1; })) << executable;
  return pid;
}

// What runs when the first copy of Word in the search order is opened: a copy with Word's
// identity, wherever it lies among the applications, counts; another application does not.
struct RunningCopyCase {
  const char* name;
  const char* running;  // under ~/Applications
};

void PrintTo(const RunningCopyCase& c, std::ostream* out) { *out << c.name; }

const RunningCopyCase kRunningCopyCases[] = {
    {"TheCopyOpened", "A Word.app"},
    {"AnotherCopyBesideIt", "B Word.app"},
    {"AnotherCopyOneFolderDeep", "Office/Word.app"},
    {"AnotherApplication", "Other.app"},
};

class RunningCopyTest : public ApplicationLaunchTest,
                        public ::testing::WithParamInterface<RunningCopyCase> {};

TEST_P(RunningCopyTest, AWordRunningFromAnyCopyIsNotStartedAgain) {
  const RunningCopyCase& c = GetParam();
  const std::string never = "<key>VeloquinFolderDelay</key><string>never</string>";
  MakeFolder(Applications() + "/Office");
  for (const char* name : {"A Word.app", "B Word.app", "Office/Word.app"}) {
    InstallSimulatedWord(home_, never, name, kIdentifier);
  }
  InstallSimulatedWord(home_, never, "Other.app", "com.example.other");
  const Reaper by_hand(StartByHand(Applications() + "/" + c.running, home_, tmp_), true);

  const auto first = platform::URLForApplicationWithBundleIdentifier(kIdentifier);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, Applications() + "/A Word.app");
  EXPECT_TRUE(platform::OpenApplicationAtURL(*first));
  // A copy that was started runs its executable by the time the open returns.
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier(kIdentifier), 1u);
  StopAll(home_, platform::RunningApplicationCountWithBundleIdentifier(kIdentifier) +
                     platform::RunningApplicationCountWithBundleIdentifier("com.example.other"));
}

INSTANTIATE_TEST_SUITE_P(, RunningCopyTest, ::testing::ValuesIn(kRunningCopyCases),
                         CaseName<RunningCopyCase>);

// Another process holds an advisory lock on the file or folder at `path` until the returned guard
// ends it.
Reaper HoldLock(const std::string& path) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t pid = ForkTiedToThisProcess();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
    (void)!write(ready[1], &held, 1);
    sleep(60);
    _exit(0);
  }
  char held = 0;
  EXPECT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 1) << path;
  close(ready[0]);
  close(ready[1]);
  return Reaper(pid, true);
}

// A lock that programs opening Word could wait on, held for ever by another process: ten opens at
// once still start Word once, and none waits on the lock for good.
struct HeldLockCase {
  const char* name;
  // The lock held, given the bundle and the sandbox's home.
  std::string (*lock)(const std::string& bundle, const std::string& home);
  // Whether the opens still take turns. Once the launch lock itself is not to be had, they go on
  // without it, and several may start Word: only a lock of this user can come to that.
  bool started_once;
  bool lease = false;  // a lease on the file (support/file_lease.h) rather than a lock
};

void PrintTo(const HeldLockCase& c, std::ostream* out) { *out << c.name; }

// The launch lock where it is made when there is no runtime folder.
std::string LaunchLockInTheCache(const std::string&, const std::string& home) {
  const std::string lock = home + "/.cache/veloquin-launch/launch-" + kIdentifier + ".lock";
  WriteText(lock, "");
  chmod((home + "/.cache/veloquin-launch").c_str(), 0700);
  return lock;
}

const HeldLockCase kHeldLockCases[] = {
    // Any local user can open the bundle folder and lock it.
    {"TheBundleFolder", [](const std::string& bundle, const std::string&) { return bundle; }, true},
    // The launch lock itself, held by a program of this user that hangs.
    {"TheLaunchLock", LaunchLockInTheCache, false},
    // A lease on the launch lock: opening it would wait for the kernel's lease-break time.
    {"ALeaseOnTheLaunchLock", LaunchLockInTheCache, false, true},
};

class HeldLockTest : public ApplicationLaunchTest,
                     public ::testing::WithParamInterface<HeldLockCase> {};

TEST_P(HeldLockTest, OpensAtOnceStillStartWordOnce) {
  const std::string bundle = InstallSimulatedWord(
      home_, "<key>VeloquinFolderDelay</key><string>never</string>", "Word.app", kIdentifier);
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_CACHE_HOME");
  const std::string lock = GetParam().lock(bundle, home_);
  std::optional<FileLease> lease;
  if (GetParam().lease) {
    lease.emplace(lock, 60);
    ASSERT_TRUE(lease->held());
  }
  Reaper holder = GetParam().lease ? Reaper() : HoldLock(lock);

  alarm(20);  // every open goes on in bounded time
  std::vector<std::thread> openers;
  std::atomic<int> opened{0};
  for (int i = 0; i < 10; ++i) {
    openers.emplace_back(
        [&] { opened += platform::OpenApplicationAtURL(FileURLWithPath(bundle, true)) ? 1 : 0; });
  }
  for (std::thread& opener : openers) opener.join();
  alarm(0);
  EXPECT_EQ(opened, 10);
  Eventually([&] { return Starts(home_) >= 1; });
  if (GetParam().started_once) {
    EXPECT_EQ(Starts(home_), 1);
  } else {
    EXPECT_GE(Starts(home_), 1);
  }
  StopAll(home_, platform::RunningApplicationCountWithBundleIdentifier(kIdentifier));
}

INSTANTIATE_TEST_SUITE_P(, HeldLockTest, ::testing::ValuesIn(kHeldLockCases),
                         CaseName<HeldLockCase>);

// Where the launch lock lives: in a folder of this user that no one else may enter, in the
// runtime folder when there is a usable one, else in the cache folder; a folder of that name that
// others may enter, or that is someone else's, is not used.
struct LockPlaceCase {
  const char* name;
  bool runtime;  // XDG_RUNTIME_DIR set to the sandbox's "run"
  void (*arrange)(const std::string& run);
  const char* folder;  // where the lock is found, under the sandbox's root
};

void PrintTo(const LockPlaceCase& c, std::ostream* out) { *out << c.name; }

const LockPlaceCase kLockPlaceCases[] = {
    {"TheRuntimeFolder", true, [](const std::string&) {}, "run/veloquin-launch"},
    {"NoRuntimeFolder", false, [](const std::string&) {}, "home/.cache/veloquin-launch"},
    {"AFolderOthersMayEnter", true,
     [](const std::string& run) {
       MakeFolder(run + "/veloquin-launch");
       chmod((run + "/veloquin-launch").c_str(), 0777);
     },
     "home/.cache/veloquin-launch"},
    {"AnotherUsersFolder", true,
     [](const std::string& run) {
       MakeFolder(run + "/veloquin-launch");
       chmod((run + "/veloquin-launch").c_str(), 0700);
       if (geteuid() == 0) lchown((run + "/veloquin-launch").c_str(), 65534, 65534);
     },
     "home/.cache/veloquin-launch"},
    {"NeitherRuntimeNorCacheFolder", false,
     [](const std::string& run) { WriteText(run + "/../home/.cache", "a file, no folder"); },
     "tmp/veloquin-launch-<uid>"},
    {"ALinkToAFolder", true,
     [](const std::string& run) {
       MakeFolder(run + "/elsewhere");
       chmod((run + "/elsewhere").c_str(), 0700);
       MakeLink(run + "/veloquin-launch", run + "/elsewhere");
     },
     "home/.cache/veloquin-launch"},
};

class LockPlaceTest : public ApplicationLaunchTest,
                      public ::testing::WithParamInterface<LockPlaceCase> {};

TEST_P(LockPlaceTest, TheLaunchLockIsWhereOnlyThisUserCanReachIt) {
  const LockPlaceCase& c = GetParam();
  if (std::string(c.name) == "AnotherUsersFolder" && geteuid() != 0) {
    GTEST_SKIP() << "only root can give a folder to another user";
  }
  const std::string run = root_ + "/run";
  MakeFolder(run);
  chmod(run.c_str(), 0700);
  unsetenv("XDG_CACHE_HOME");
  if (c.runtime) {
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  c.arrange(run);
  MakeCopy(Applications(), "Word.app", Copy::kStarts);

  EXPECT_TRUE(platform::OpenApplicationAtURL(FileURLWithPath(Applications() + "/Word.app", true)));
  unsetenv("XDG_RUNTIME_DIR");
  std::string folder = root_ + "/" + c.folder;
  if (folder.ends_with("<uid>")) folder.replace(folder.size() - 5, 5, std::to_string(geteuid()));
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  const std::string lock = folder + "/launch-" + kIdentifier + ".lock";
  ASSERT_EQ(lstat(lock.c_str(), &info), 0) << lock;
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(, LockPlaceTest, ::testing::ValuesIn(kLockPlaceCases),
                         CaseName<LockPlaceCase>);

// An application started holds no descriptor of ours: a lock this process holds (a build lock, a
// launch lock) is not held on by Word for as long as Word runs.
TEST_F(ApplicationLaunchTest, AStartedApplicationHoldsNoneOfOurDescriptors) {
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, kIdentifier, "Word");
  WriteText(bundle + "/Contents/MacOS/Word",
            "#!/bin/sh\nls /proc/$$/fd > \"$HOME/listing\"\n"
            "mv \"$HOME/listing\" \"$HOME/listed\"\n");
  ASSERT_EQ(chmod((bundle + "/Contents/MacOS/Word").c_str(), 0755), 0);
  const int held = open(root_.c_str(), O_RDONLY | O_DIRECTORY);  // inherited unless closed
  ASSERT_GE(held, 0);
  EXPECT_TRUE(platform::OpenApplicationAtURL(FileURLWithPath(bundle, true)));
  close(held);
  ASSERT_TRUE(Eventually([&] { return Exists(home_ + "/listed"); }));
  // The shell's own: 0, 1, 2, and the one it reads its script from.
  std::istringstream listed(ReadText(home_ + "/listed"));
  for (int fd; listed >> fd;) EXPECT_NE(fd, held);
}

// The programs ignore SIGXFSZ; an application they start has it at its default again.
TEST_F(ApplicationLaunchTest, AStartedApplicationHasTheFileSizeSignalAtItsDefault) {
  const std::string bundle = Applications() + "/Word.app";
  MakeBundle(bundle, kIdentifier, "Word");
  WriteText(bundle + "/Contents/MacOS/Word",
            "#!/bin/sh\ngrep SigIgn /proc/$$/status > \"$HOME/ignoring\"\n"
            "mv \"$HOME/ignoring\" \"$HOME/ignored\"\n");
  ASSERT_EQ(chmod((bundle + "/Contents/MacOS/Word").c_str(), 0755), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  EXPECT_TRUE(platform::OpenApplicationAtURL(FileURLWithPath(bundle, true)));
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(Eventually([&] { return Exists(home_ + "/ignored"); }));
  const unsigned long long ignored =
      std::stoull(ReadText(home_ + "/ignored").substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGXFSZ - 1)), 0u) << ReadText(home_ + "/ignored");
}

}  // namespace
