/*
 * CDataStream_test.cpp — memory streams and views: bounds of Read, Seek,
 * SubStream and SetLength, shares between views and parents, Detach.
 */
#include "sde/CDataStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using sde::CDataStream;
using sde::CMemDataStream;

/* An owning stream holding bytes 0, 1, …, n − 1. */
CMemDataStream* Counting(unsigned n) {
  // No share is taken here, so a caller either deletes the stream itself or adds a share and ends
  // with ReleaseShare. Since each byte equals its index, a value read back reveals its offset.
  CMemDataStream* s = new CMemDataStream();
  EXPECT_TRUE(s->Create(n));
  for (unsigned i = 0; i < n; ++i) s->GetBuffer()[i] = static_cast<unsigned char>(i);
  return s;
}

TEST(CMemDataStreamTest, ReadStopsAtTheEndAndKeepsThePosition) {
  CMemDataStream* s = Counting(10);
  unsigned char b[8] = {};
  EXPECT_FALSE(s->Create(4)) << "a second buffer is refused";
  ASSERT_TRUE(s->Read(b, 6));
  EXPECT_EQ(b[5], 5);
  // 6 + 5 = 11 against ten bytes. The next length is trickier: 6 + 0xFFFFFFFF wraps to 5, which a
  // check on the plain sum would accept.
  EXPECT_FALSE(s->Read(b, 5)) << "one byte past the end";
  EXPECT_EQ(s->GetPos(), 6u);
  EXPECT_FALSE(s->Read(b, 0xFFFFFFFFu)) << "a length that wraps the position";
  EXPECT_FALSE(s->Read(nullptr, 1));
  ASSERT_TRUE(s->Read(b, 4));
  EXPECT_EQ(b[3], 9);
  EXPECT_TRUE(s->Read(b, 0)) << "nothing at the end";
  EXPECT_TRUE(s->Seek(10));
  EXPECT_FALSE(s->Seek(11));
  EXPECT_EQ(s->GetPos(), 10u);
  EXPECT_EQ(s->GetFileOffset(), -1);
  EXPECT_FALSE(s->SetLength(5)) << "an owning stream keeps its size";
  delete s;
}

TEST(CMemDataStreamTest, SubStreamStaysInsideTheBuffer) {
  // {4, 0xFFFFFFFE} wraps to 2 and must still give no view. An explicit length of 0 inside the
  // buffer gives an empty view, but kToEnd from offset 10 gives none.
  struct Case {
    unsigned offset, length;
    int size;  // −1: no view
    int first;
  } cases[] = {
      {0, CDataStream::kToEnd, 10, 0}, {3, 4, 4, 3},       {3, 7, 7, 3},   {9, CDataStream::kToEnd, 1, 9},
      {10, CDataStream::kToEnd, -1, 0}, {3, 8, -1, 0},     {4, 0xFFFFFFFEu, -1, 0},
      {0xFFFFFFF0u, 0x20, -1, 0},       {2, 0, 0, 0},
  };
  CMemDataStream* s = Counting(10);
  // Each view holds a share of its parent and returns it when deleted. Without this extra share
  // the first deleted view would free s in the middle of the loop.
  s->AddShare();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    CDataStream* v = s->SubStream(c.offset, c.length);
    if (c.size < 0) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetSize(), c.size);
    EXPECT_EQ(v->GetParent(), s);
    if (c.size > 0) {
      EXPECT_EQ(v->GetBuffer()[0], c.first);
    }
    delete v;
  }
  EXPECT_EQ(s->GetShareCount(), 1) << "every deleted view gave its share back";
  CDataStream::ReleaseShare(s);
}

TEST(CMemDataStreamTest, ViewSetLengthIsBoundedByItsCut) {
  CMemDataStream* s = Counting(10);
  s->AddShare();
  CDataStream* v = s->SubStream(2, 5);
  ASSERT_NE(v, nullptr);
  // The view covers parent bytes 2 to 6; cut to three it ends at byte 4, the last value read
  // below.
  EXPECT_TRUE(v->SetLength(3));
  unsigned char b[4] = {};
  EXPECT_FALSE(v->Read(b, 4));
  EXPECT_TRUE(v->Read(b, 3));
  EXPECT_EQ(b[2], 4);
  // Six bytes from offset 2 would still fit the parent's ten, so the bound is the view's original
  // cut of five, to which it may grow back.
  EXPECT_FALSE(v->SetLength(6)) << "a view cannot grow past the bytes it was cut with";
  EXPECT_TRUE(v->SetLength(5));
  EXPECT_EQ(v->GetSize(), 5);
  delete v;
  CDataStream::ReleaseShare(s);
}

TEST(CMemDataStreamTest, ViewOutlivesEveryOtherHolderOfItsParent) {
  CMemDataStream* parent = Counting(16);
  parent->AddShare();  // the holder that made it
  CDataStream* child = parent->SubStream(8, 4);
  ASSERT_NE(child, nullptr);
  child->AddShare();
  CDataStream* grandchild = child->SubStream(1, 2);
  ASSERT_NE(grandchild, nullptr);
  grandchild->AddShare();
  // From here the parent lives only through the child's share, and after the next line the child
  // only through the grandchild's. Offsets add up along the chain: 8 + 1 = 9.
  CDataStream::ReleaseShare(parent);
  CDataStream::ReleaseShare(child);
  unsigned char b[2] = {};
  ASSERT_TRUE(grandchild->Read(b, 2)) << "the chain is still alive";
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[1], 10);
  CDataStream::ReleaseShare(grandchild);  // frees the whole chain (ASan checks the leak)
}

TEST(CMemDataStreamTest, DetachHandsOverTheBuffer) {
  CMemDataStream* s = Counting(8);
  unsigned char* buffer = s->GetBuffer();
  // After Detach the caller owns the buffer, so deleting the stream must leave it alone and
  // EngineHeapFree has to release it.
  EXPECT_TRUE(s->Detach());
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->GetBuffer(), nullptr);
  delete s;
  EXPECT_EQ(buffer[7], 7) << "the buffer survived its stream";
  EngineHeapFree(buffer);
}

}  // namespace
