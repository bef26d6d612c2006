/*
 * CMFile_test.cpp — the handle-based engine file: exclusive opening,
 * positioned reads and writes, and the refusal of over-long paths.
 */
#include "sde/CMFile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/DeviceRootTest.h"

namespace {

class CMFileTest : public platform::testing::DeviceRootTest {};

TEST_F(CMFileTest, WritesReadsAndPositions) {
  sde::CMFile out;
  ASSERT_NE(out.Create("\\data.bin"), 0);
  EXPECT_EQ(out.Write("0123456789", 10), 10u);
  EXPECT_EQ(out.WriteFile(2, "ab", 2), 2u);
  EXPECT_EQ(out.Write(nullptr, 4), 0u);
  EXPECT_EQ(out.GetFilePos(), 4u);
  out.Close();
  EXPECT_EQ(out.GetIsOpen(), 0);
  EXPECT_EQ(device_.Read("data.bin"), "01ab456789");

  sde::CMFile in;
  ASSERT_NE(in.Open(L"\\DATA.BIN"), 0) << "names match without regard to case";
  EXPECT_EQ(in.GetFileLength(), 10u);
  char buf[16] = {};
  EXPECT_EQ(in.Read(buf, 0), 0u) << "length 0 touches nothing";
  EXPECT_EQ(in.GetFilePos(), 0u);
  EXPECT_EQ(in.ReadFile(6, buf, 16), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(in.SetCursorTo(1, 0), 1);
  EXPECT_EQ(in.Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "1a");
  EXPECT_EQ(in.GetFileLength(), 10u);
  EXPECT_EQ(in.GetFilePos(), 3u) << "the length leaves the position";
}

TEST_F(CMFileTest, OpenIsExclusive) {
  device_.Put("map/held.dat", "x");
  sde::CMFile first, second;
  ASSERT_NE(first.Open("\\map\\held.dat"), 0);
  EXPECT_EQ(second.Open("\\map\\held.dat"), 0);
  EXPECT_EQ(second.Create("\\map\\held.dat"), 0);
  first.Close();
  EXPECT_NE(second.Open("\\map\\held.dat"), 0);
  EXPECT_EQ(first.Open("\\map\\missing.dat"), 0);
}

// Map data read by the display loaders and by the search at once: shared
// readers meet, a plain open or a create still fails beside them.
TEST_F(CMFileTest, SharedReadersMeetAndKeepOthersOut) {
  device_.Put("map/data.a11", "DSP");
  sde::CMFile view, search, plain;
  ASSERT_NE(view.OpenSharedRead("\\map/data.a11"), 0);
  ASSERT_NE(search.OpenSharedRead(L"\\MAP\\DATA.A11"), 0);
  char b[3] = {};
  EXPECT_EQ(search.ReadFile(0, b, 3), 3u);
  EXPECT_EQ(std::string(b, 3), "DSP");
  EXPECT_EQ(plain.Open("\\map\\data.a11"), 0);
  EXPECT_EQ(plain.Create("\\map\\data.a11"), 0);
  view.Close();
  search.Close();
  EXPECT_NE(plain.Open("\\map\\data.a11"), 0);
  EXPECT_EQ(view.OpenSharedRead("\\map\\data.a11"), 0) << "a plain open keeps shared readers out";
}

TEST_F(CMFileTest, OverLongPathsAreRefused) {
  // 259 characters fit; one more would have been cut to a different name.
  const std::string folder = "\\" + std::string(200, 'd');
  device_.Put(folder.substr(1) + "/" + std::string(57, 'f'), "ok");
  sde::CMFile f;
  EXPECT_NE(f.Open((folder + "\\" + std::string(57, 'f')).c_str()), 0);
  EXPECT_EQ(f.Open((folder + "\\" + std::string(58, 'f')).c_str()), 0);
  EXPECT_EQ(f.GetIsOpen(), 0);
  EXPECT_EQ(f.Open(static_cast<const char*>(nullptr)), 0);
}

}  // namespace
