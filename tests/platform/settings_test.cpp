// What the programs rely on of their settings, whichever backend keeps them: values round trip by
// kind, a removal takes only its key, and a value of another kind reads as nothing.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/settings_file.h"

namespace {

using platform::Bytes;

Bytes EveryByte() {
  Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

struct DataCase {
  std::string name;
  Bytes value;
};

const DataCase kDataCases[] = {
    {"Empty", {}},
    {"OneByte", {0xFF}},
    {"EveryByte", EveryByte()},
    // The installer records the packaged manifest, which may be as large as any file read whole.
    {"TheLargestManifest", Bytes(platform::kMaxDataFileSize, 0xA5)},
};

class SettingsDataTest : public SandboxTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(SettingsDataTest, RoundTripsAsData) {
  platform::SettingsSetData("Other", Bytes{7});
  platform::SettingsSetData("Value", GetParam().value);
  EXPECT_EQ(platform::SettingsDataForKey("Value"), GetParam().value);
  EXPECT_EQ(platform::SettingsDataForKey("Other"), Bytes{7});
}

INSTANTIATE_TEST_SUITE_P(, SettingsDataTest, ::testing::ValuesIn(kDataCases), CaseName<DataCase>);

class SettingsTest : public SandboxTest {};

TEST_F(SettingsTest, DoublesRoundTrip) {
  for (const double value : {0.0, -2.5, 0.1, 1712345678.123456, 1e-300}) {
    platform::SettingsSetDouble("Double", value);
    EXPECT_EQ(StoredDouble("Double"), value);
  }
}

TEST_F(SettingsTest, ReplacingAValueKeepsOneValue) {
  platform::SettingsSetData("Key", Bytes{1});
  platform::SettingsSetData("Key", Bytes{2, 3});
  EXPECT_EQ(platform::SettingsDataForKey("Key"), (Bytes{2, 3}));
}

TEST_F(SettingsTest, RemovingAKeyLeavesTheOthers) {
  platform::SettingsSetData("Data", Bytes{9});
  platform::SettingsSetDouble("Double", 2.0);
  StoreString("String", "s");
  platform::SettingsRemoveObjectForKey("Data");
  platform::SettingsRemoveObjectForKey("Never there");
  EXPECT_FALSE(platform::SettingsDataForKey("Data"));
  EXPECT_EQ(StoredDouble("Double"), 2.0);
  EXPECT_EQ(StoredString("String"), "s");
}

TEST_F(SettingsTest, AValueOfAnotherKindReadsAsNothing) {
  StoreString("String", "AQID");
  platform::SettingsSetDouble("Double", 3.0);
  EXPECT_FALSE(platform::SettingsDataForKey("String"));
  EXPECT_FALSE(platform::SettingsDataForKey("Double"));
  EXPECT_FALSE(platform::SettingsDataForKey("Missing"));
}

TEST_F(SettingsTest, RemovingAnAbsentKeyChangesNothing) {
  platform::SettingsSetData("Kept", Bytes{1, 2, 3});
  const auto before = SettingsSnapshot();
  platform::SettingsRemoveObjectForKey("Gone");
  EXPECT_EQ(SettingsSnapshot(), before);
}

TEST_F(SettingsTest, EveryTestStartsWithNoSettings) {
  EXPECT_FALSE(SettingsSnapshot());
  platform::SettingsSetData("Left", Bytes{1});
  EXPECT_TRUE(SettingsSnapshot());
}

}  // namespace
