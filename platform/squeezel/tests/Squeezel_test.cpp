/*
 * Squeezel_test.cpp — LZO blocks and zip entries against the libraries' own
 * compressors, and corrupt inputs.
 */
#include "squeezel/Squeezel.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"

namespace {

// Mixes noise with a pattern so that the data compresses, but not to nothing: indexes 0, 7, 14 and
// so on take a generator byte, the others a letter from 'a' to 'm' (index 1 gives 'b', index 15
// 'c'). The fixed seed makes each run see the same bytes, and x is unsigned because the
// multiplication has to wrap.
std::vector<unsigned char> SampleData(size_t n) {
  std::vector<unsigned char> v(n);
  unsigned x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<unsigned char>((i % 7 == 0) ? (x >> 16) : 'a' + i % 13);
  }
  return v;
}

std::vector<unsigned char> LzoCompress(const std::vector<unsigned char>& in) {
  // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
  // void.
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  // Room for data that grows under compression: 20000 bytes of input get 20000 + 1250 + 67 =
  // 21317.
  std::vector<unsigned char> out(in.size() + in.size() / 16 + 64 + 3);
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint outLen = out.size();
  EXPECT_EQ(lzo1x_999_compress(in.data(), in.size(), out.data(), &outLen, work.data()), LZO_E_OK);
  out.resize(outLen);
  return out;
}

TEST(Squeezel, LzoRoundTripAndCorruptBlocks) {
  const auto plain = SampleData(20000);
  const auto packed = LzoCompress(plain);

  std::vector<unsigned char> out(plain.size());
  // Set to the capacity before the call; afterwards it holds the length produced.
  unsigned long len = out.size();
  ASSERT_EQ(Lzo_DecompToMem(out.data(), &len, packed.data(), packed.size()), 1);
  EXPECT_EQ(len, plain.size());
  EXPECT_EQ(out, plain);

  struct {
    const char* legend;
    size_t srcLen;
    size_t dstLen;
    bool trailing;
  } cases[] = {
      {"destination one byte short", packed.size(), plain.size() - 1, false},
      {"block cut in half", packed.size() / 2, plain.size(), false},
      {"block missing its end marker", packed.size() - 3, plain.size(), false},
      {"garbage after the block", packed.size(), plain.size(), true},
  };
  for (const auto& c : cases) {
    // A copy of just srcLen bytes, so the rest of a cut block does not lie behind it where a read
    // past the end would find it.
    std::vector<unsigned char> src(packed.begin(), packed.begin() + c.srcLen);
    if (c.trailing) src.insert(src.end(), {1, 2, 3});
    // Sixteen guard bytes of 0xEE follow the capacity told to the decompressor. For the short
    // destination that is 19999 bytes, and indexes 19999 to 20014 must keep their value.
    std::vector<unsigned char> dst(c.dstLen + 16, 0xEE);
    unsigned long dstLen = c.dstLen;
    EXPECT_EQ(Lzo_DecompToMem(dst.data(), &dstLen, src.data(), src.size()), 0) << c.legend;
    for (size_t i = c.dstLen; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE) << c.legend << ": wrote past the end";
  }
}

// Gives each test its own device root, since gtest builds a new fixture per test. Archives are
// written through host paths and read back through device paths such as "\\car.zip".
class SqueezelZip : public ::testing::Test {
 protected:
  // Method 0 stores the entries and Z_DEFLATED packs them at level 6. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void WriteZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                int method) {
    zipFile zf = zipOpen64(device_.Host(name).c_str(), 0);
    ASSERT_NE(zf, nullptr);
    for (const auto& e : entries) {
      zip_fileinfo info = {};
      ASSERT_EQ(zipOpenNewFileInZip64(zf, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      method ? 6 : 0, 0),
                ZIP_OK);
      ASSERT_EQ(zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())), ZIP_OK);
      ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // Closing writes the central directory, without which the entries could not be found.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  }

  platform::testing::TempDeviceRoot device_{"squeezel_test_"};
};

TEST_F(SqueezelZip, ExtractsStoredAndDeflatedEntries) {
  const auto big = SampleData(50000);
  const std::string car(big.begin(), big.end());
  WriteZip("car.zip", {{"car/0.png", car}, {"car/1.png", "tiny"}}, Z_DEFLATED);
  WriteZip("stored.zip", {{"a.bin", car}}, 0);

  UNZIP_MEMORY m;
  ASSERT_EQ(Unzip_FileToMemory("\\car.zip", "car/0.png", &m), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data), m.size), car);
  Unzip_FreeMemory(m.data);

  // Entry names ignore letter case, as the device's file names do.
  ASSERT_EQ(Unzip_FileToMemory(L"\\car.zip", "CAR/1.PNG", &m), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data), m.size), "tiny");
  // The byte behind the data is the NUL padding, which m.size does not count.
  EXPECT_EQ(m.data[m.size], 0);
  Unzip_FreeMemory(m.data);

  ASSERT_EQ(Unzip_FileToMemory("\\stored.zip", "a.bin", &m), 1);
  EXPECT_EQ(m.size, car.size());
  Unzip_FreeMemory(m.data);
  Unzip_FreeMemory(nullptr);
}

TEST_F(SqueezelZip, BadArchivesFailCleanly) {
  const auto big = SampleData(30000);
  WriteZip("good.zip", {{"x.png", std::string(big.begin(), big.end())}}, Z_DEFLATED);
  const std::string good = device_.Read("good.zip");

  std::string flipped = good;
  flipped[good.size() / 3] ^= 0x55;  // inside the deflated data: CRC or inflate error
  device_.Put("flipped.zip", flipped);
  // The end record takes 22 bytes, so cutting 30 removes it and the last 8 bytes of the directory
  // entry.
  device_.Put("cut.zip", good.substr(0, good.size() - 30));  // central directory damaged
  device_.Put("half.zip", good.substr(0, good.size() / 2));
  device_.Put("empty.zip", "");
  device_.Put("text.zip", "this is not an archive");

  struct {
    const char* legend;
    const char* path;
    const char* entry;
  } cases[] = {
      {"missing file", "\\none.zip", "x.png"},
      {"missing entry", "\\good.zip", "y.png"},
      {"corrupt data", "\\flipped.zip", "x.png"},
      {"truncated directory", "\\cut.zip", "x.png"},
      {"half a file", "\\half.zip", "x.png"},
      {"empty file", "\\empty.zip", "x.png"},
      {"not a zip", "\\text.zip", "x.png"},
      {"path outside the root", "\\..\\..\\etc\\passwd", "x.png"},
  };
  for (const auto& c : cases) {
    // Starts with a wrong size and a non-null pointer, so the checks below prove that a failure
    // clears both.
    UNZIP_MEMORY m = {123, reinterpret_cast<unsigned char*>(&m)};
    EXPECT_EQ(Unzip_FileToMemory(c.path, c.entry, &m), 0) << c.legend;
    EXPECT_EQ(m.data, nullptr) << c.legend;
    EXPECT_EQ(m.size, 0u) << c.legend;
  }
  UNZIP_MEMORY m;
  // The cast picks the narrow overload; a bare nullptr would fit both and not compile.
  EXPECT_EQ(Unzip_FileToMemory(static_cast<const char*>(nullptr), "x", &m), 0);
  EXPECT_EQ(Unzip_FileToMemory("\\good.zip", nullptr, &m), 0);
}

// Sets the uncompressed size of every entry, in the local and the central
// headers, to `size`: what a hostile archive claims.
std::string ClaimSize(std::string zip, uint32_t size) {
  // Writes the size low byte first, as zip headers store it: 1000 is 0x3E8 and becomes E8 03 00
  // 00.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(size >> (8 * i));
  };
  for (size_t i = 0; i + 30 <= zip.size(); ++i) {
    // The uncompressed size lies 22 bytes into a local header and 24 into a central one. Both are
    // changed because minizip compares them when it opens an entry and would refuse a mismatch
    // before the size claim was put to use.
    if (zip.compare(i, 4, "PK\x03\x04") == 0) put(i + 22);
    if (zip.compare(i, 4, "PK\x01\x02") == 0 && i + 28 <= zip.size()) put(i + 24);
  }
  return zip;
}

// The zeros inflate to 5242880 bytes: a limit of exactly that passes, one less is refused. The 1
// GiB claim fails even with ~0ul, because the library's own 256 MiB bound applies. The claim of
// 1000 passes the size check against 4 MiB, so its refusal has to come from the checks made once
// reading has begun.
TEST_F(SqueezelZip, LimitedExtractionBoundsWhatIsInflated) {
  const std::string zeros(5u << 20, '\0');  // deflates to a few kilobytes
  WriteZip("bomb.zip", {{"show0.bmp", zeros}}, Z_DEFLATED);
  const std::string bomb = device_.Read("bomb.zip");
  device_.Put("claims-1gib.zip", ClaimSize(bomb, 1u << 30));
  device_.Put("claims-1000.zip", ClaimSize(bomb, 1000));

  struct {
    const char* legend;
    const char* path;
    unsigned long limit;
    int result;
  } cases[] = {
      {"entry within the limit", "\\bomb.zip", 5u << 20, 1},
      {"entry one byte above the limit", "\\bomb.zip", (5u << 20) - 1, 0},
      {"directory claims 1 GiB", "\\claims-1gib.zip", 4u << 20, 0},
      {"directory claims 1 GiB, no caller limit", "\\claims-1gib.zip", ~0ul, 0},
      {"directory claims less than the data inflates to", "\\claims-1000.zip", 4u << 20, 0},
  };
  for (const auto& c : cases) {
    // The size of 7 shows that a refused call resets the field.
    UNZIP_MEMORY m = {7, nullptr};
    EXPECT_EQ(Unzip_FileToMemoryLimited(c.path, "show0.bmp", c.limit, &m), c.result) << c.legend;
    EXPECT_EQ(m.size, c.result ? zeros.size() : 0u) << c.legend;
    EXPECT_EQ(m.data != nullptr, c.result == 1) << c.legend;
    // Runs for refused cases too, where the pointer is null and freeing does nothing.
    Unzip_FreeMemory(m.data);
  }
  UNZIP_MEMORY m;
  EXPECT_EQ(Unzip_FileToMemoryLimited("\\bomb.zip", nullptr, 10, &m), 0);
  EXPECT_EQ(Unzip_FileToMemoryLimited("\\bomb.zip", "show0.bmp", 10, nullptr), 0);
}

}  // namespace
