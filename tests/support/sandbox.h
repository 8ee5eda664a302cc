// A test fixture that gives each test a fresh temporary folder as HOME and TMPDIR, removed
// afterwards, and small helpers for files in it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/data.h"

std::string ReadText(const std::string& path);
std::optional<platform::Bytes> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);  // folders above made too
void MakeFolder(const std::string& path);                          // with intermediates
void MakeLink(const std::string& link, const std::string& target);
bool Exists(const std::string& path);  // links not followed
bool IsLink(const std::string& path);
std::string LinkTarget(const std::string& link);  // empty when `link` is not a link
std::vector<std::string> SortedListing(const std::string& folder);  // names, sorted
void Age(const std::string& path, int seconds);  // dates the item (a link, not its target) back

// ~/Applications/Microsoft Word.app with the identifier com.microsoft.Word, whose executable
// (a copy of /usr/bin/true) ends at once.
void MakeWordBundle(const std::string& home);

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Public, so that case tables can arrange the sandbox from plain lambdas.
  std::string root_;  // holds home/ and tmp/
  std::string home_;
  std::string tmp_;

  // ~/Library/Containers/com.microsoft.Word/Data/Documents in the sandbox.
  std::string WordDocumentsPath() const;
  std::string InstalledManifestPath() const;

 private:
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_tmpdir_;
};
