// An item the system refuses to change with EPERM, as macOS refuses another team's app data: a
// file or folder marked immutable (Linux's FS_IMMUTABLE_FL, which root may set; the user
// immutable flag on a Mac, which the owner may). The mark is lifted at the latest when the object
// goes away, so that the sandbox can be removed.
#pragma once

#include <string>

class ImmutableItem {
 public:
  explicit ImmutableItem(std::string path);
  ~ImmutableItem() { Lift(); }
  ImmutableItem(const ImmutableItem&) = delete;
  ImmutableItem& operator=(const ImmutableItem&) = delete;

  // Whether the mark was set; when not, why (for the test's skip message).
  bool made() const { return made_; }
  const std::string& why_not() const { return why_not_; }

  void Lift();

 private:
  std::string path_;
  bool made_ = false;
  std::string why_not_;
};

// Sets or clears the mark on `path` itself (a link is not followed); false with the reason when
// this system or user cannot. One definition per platform.
bool SetImmutableFlag(const std::string& path, bool on, std::string* why_not);
