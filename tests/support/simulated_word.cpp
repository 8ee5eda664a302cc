#include "support/simulated_word.h"

#include <signal.h>

#include <filesystem>
#include <sstream>

#include "support/sandbox.h"

std::string InstallSimulatedWord(const std::string& home, const std::string& keys,
                                 const std::string& name, const std::string& identifier) {
  const std::string bundle = home + "/Applications/" + name;
  MakeFolder(home + "/Applications");
  std::filesystem::copy(VELOQUIN_FAKEWORD_BUNDLE, bundle, std::filesystem::copy_options::recursive);
  WriteText(bundle + "/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
            "<key>CFBundleExecutable</key><string>fakeword</string>"
            "<key>CFBundleIdentifier</key><string>" +
                identifier + "</string>" + keys + "</dict></plist>");
  return bundle;
}

int StopSimulatedWord(const std::string& home) {
  // Each start appends its pid to this log.
  std::istringstream started(ReadText(home + "/fakeword-started.log"));
  int count = 0;
  for (pid_t pid; started >> pid; ++count) kill(pid, SIGTERM);
  return count;
}
