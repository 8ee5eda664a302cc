// What a failure alert shows of a file error.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A failure alert shows the description as it comes, inside Chinese texts: apart from the file's
// own path, it is Chinese too.
inline void ExpectChineseNamingThePath(const std::string& description, const std::string& path) {
  const auto at = description.find("“" + path + "”");
  ASSERT_NE(at, std::string::npos) << description;
  std::string rest = description;
  rest.erase(at, path.size() + 2 * std::string("“").size());
  for (const char ch : rest) {
    EXPECT_FALSE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) << description;
  }
  EXPECT_GT(rest.size(), std::string("无法。").size()) << description;
}

// What both backends promise of a file error's description: it names the item. Foundation's names
// it by its own name, not its folder; the Linux layer's gives the whole path.
inline void ExpectNamingTheItem(const std::string& description, const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_NE(description.find(name), std::string::npos) << description;
}
