/*
 * CVlFile_test.cpp — the stream-based engine file.
 */
#include "sde/CVlFile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/DeviceRootTest.h"

namespace {

// Checks the stream file's writes, positioned access, length and refused opens against files on
// the test device.
class CVlFileTest : public platform::testing::DeviceRootTest {};

TEST_F(CVlFileTest, WritesReadsAndSeeks) {
  sde::CVlFile out;
  ASSERT_NE(out.Create(L"\\trk.bin"), 0);
  EXPECT_EQ(out.Write("abcdef", 6), 6u);
  // Overwrites bytes 1 and 2 in place; the remaining bytes stay.
  EXPECT_EQ(out.WriteFile(1, "XY", 2), 2u);
  EXPECT_EQ(out.Write("", 0), 0u);
  out.Close();
  EXPECT_EQ(device_.Read("trk.bin"), "aXYdef");

  sde::CVlFile in;
  ASSERT_NE(in.Open("\\trk.bin"), 0);
  EXPECT_EQ(in.GetFileLength(), 6u);
  char buf[8] = {};
  // Only 3 of the 6 bytes lie beyond offset 3, so the count is short.
  EXPECT_EQ(in.ReadFile(3, buf, 8), 3u);
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_NE(in.SetCursorTo(0), 0);
  EXPECT_EQ(in.Read(buf, 2), 2u);
  EXPECT_EQ(in.GetFilePos(), 2u);
  // Asked between two position checks to show that measuring the length restores the position.
  EXPECT_EQ(in.GetFileLength(), 6u);
  EXPECT_EQ(in.GetFilePos(), 2u);
  EXPECT_EQ(in.Read(nullptr, 2), 0u);
  in.Close();
  EXPECT_EQ(in.GetIsOpen(), 0);
  EXPECT_EQ(in.Open("\\missing.bin"), 0);
  EXPECT_EQ(in.Open(("\\" + std::string(300, 'n')).c_str()), 0);
}

}  // namespace
