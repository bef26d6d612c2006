/*
 * CMString_test.cpp — sharing, copy on write, locked buffers, editing and
 * formatting of the engine string.
 */
#include "sde/CMString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using sde::CMString;

// Gives the address of the stored characters. Two strings with equal addresses share one block, so
// the tests tell sharing from copying by comparing these pointers, and compare the text itself
// through W.
const wchar_t* Ptr(const CMString& s) { return static_cast<const wchar_t*>(s); }
// Built from GetLength rather than up to the NUL, so a wrong stored length shows up as a mismatch
// even when the characters are right.
std::wstring W(const CMString& s) { return std::wstring(Ptr(s), s.GetLength()); }

// Copying a string hands out the same block. The first write through one owner must move that
// owner to a block of its own and leave the others' text alone.
TEST(CMString, CopiesShareUntilOneIsWritten) {
  CMString a(L"hello");
  CMString b = a;
  EXPECT_EQ(Ptr(a), Ptr(b));
  b.SetAt(0, L'j');
  EXPECT_EQ(W(a), L"hello");
  EXPECT_EQ(W(b), L"jello");
  EXPECT_NE(Ptr(a), Ptr(b));

  // Neither assigning a string to itself nor assigning one that already shares its block may
  // reallocate, so the address must survive both.
  const wchar_t* before = Ptr(a);
  a = a;
  CMString c = a;
  a = c;  // same data: nothing happens
  EXPECT_EQ(Ptr(a), before);
  c += L"!";
  EXPECT_EQ(W(a), L"hello");
  EXPECT_EQ(W(c), L"hello!");

  // Every editing operation writes to its own copy.
  CMString base(L"  a,b,a  ");
  // Each edit runs on a fresh copy that still shares its block with base. An operation that forgot
  // to detach before writing would change base, and the legend names it.
  struct {
    const char* legend;
    void (*edit)(CMString&);
  } edits[] = {
      {"Insert", [](CMString& s) { s.Insert(0, L'x'); }},
      {"Delete", [](CMString& s) { s.Delete(0, 2); }},
      {"Replace char", [](CMString& s) { s.Replace(L'a', L'z'); }},
      {"Replace text", [](CMString& s) { s.Replace(L"a", L"zz"); }},
      {"Remove", [](CMString& s) { s.Remove(L','); }},
      {"TrimLeft", [](CMString& s) { s.TrimLeft(); }},
      {"TrimRight", [](CMString& s) { s.TrimRight(); }},
      {"GetBuffer", [](CMString& s) { s.GetBuffer(0)[2] = L'q'; }},
      {"Empty", [](CMString& s) { s.Empty(); }},
      {"+=", [](CMString& s) { s += 'c'; }},
  };
  for (const auto& e : edits) {
    CMString copy = base;
    e.edit(copy);
    EXPECT_EQ(W(base), L"  a,b,a  ") << e.legend;
  }
}

// Eight threads each take and drop two extra references 20000 times. A reference count that is not
// updated atomically would drift, and then the block would be freed early or never have a single
// owner again.
TEST(CMString, ThreadsCopyAndReleaseSharedData) {
  CMString shared(L"road name shared by label and search threads");
  const wchar_t* data = Ptr(shared);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        CMString copy = shared;
        CMString again;
        again = copy;
      }
    });
  for (auto& th : threads) th.join();
  // The count is back at exactly one owner: writing needs no copy.
  EXPECT_EQ(shared.GetBuffer(0), data);
  EXPECT_EQ(W(shared), L"road name shared by label and search threads");
}

// A locked buffer has a pointer handed out that may be written through, so the block can't be
// shared. Copies get their own block, and the locked string takes new text into the block it has.
TEST(CMString, LockedBuffersAreCopiedNotShared) {
  CMString a(L"abc");
  wchar_t* p = a.LockBuffer();
  CMString b = a;
  EXPECT_NE(Ptr(b), p);
  CMString c;
  c = a;
  EXPECT_NE(Ptr(c), p);
  CMString d(L"xyz");
  a = d;  // a locked target keeps its block
  EXPECT_EQ(Ptr(a), p);
  EXPECT_EQ(W(a), L"xyz");
  a.Empty();
  EXPECT_EQ(Ptr(a), p);
  EXPECT_EQ(a.GetLength(), 0);
  a = L"abc";
  a.UnlockBuffer();
  CMString e = a;
  EXPECT_EQ(Ptr(e), Ptr(a)) << "shared again once unlocked";
}

TEST(CMString, BufferAccess) {
  CMString s(L"ab");
  // Writing through the pointer does not update the stored length. ReleaseBuffer without an
  // argument measures up to the NUL, here 5 for "hello".
  wchar_t* p = s.GetBuffer(10);
  EXPECT_GE(s.GetAllocLength(), 10);
  wcscpy(p, L"hello");
  s.ReleaseBuffer();
  EXPECT_EQ(W(s), L"hello");
  s.GetBuffer(0);
  // An explicit length cuts the text, so "hello" becomes "he" while the block keeps its larger
  // size.
  s.ReleaseBuffer(2);
  EXPECT_EQ(W(s), L"he");
  s.ReleaseBuffer(1000);  // beyond the block: up to the NUL
  EXPECT_EQ(W(s), L"he");
  // Shrinks the block to the text, so the allocated length drops from at least 10 to 2.
  s.FreeExtra();
  EXPECT_EQ(s.GetAllocLength(), 2);
  // The length is already set to 4 here, so no ReleaseBuffer follows. The first two characters,
  // "he", are kept and the test fills in the other two.
  wchar_t* q = s.GetBufferSetLength(4);
  q[2] = L'y';
  q[3] = L'!';
  EXPECT_EQ(W(s), L"hey!");
  EXPECT_EQ(s.GetLength(), 4);
}

TEST(CMString, ConstructionAndConversion) {
  EXPECT_EQ(W(CMString(static_cast<const wchar_t*>(nullptr))), L"");
  EXPECT_EQ(W(CMString(L"abcdef", 3)), L"abc");
  EXPECT_EQ(W(CMString(L'z', 3)), L"zzz");
  EXPECT_EQ(W(CMString(L'z', 0)), L"");
  // Code page 936: 北京 is B1 B1 BE A9.
  EXPECT_EQ(W(CMString("\xB1\xB1\xBE\xA9 1")), L"\x5317\x4EAC 1");
  EXPECT_EQ(W(CMString(reinterpret_cast<const unsigned char*>("ok"))), L"ok");
  // The second argument is the size of the block in characters, not the number of bytes to read:
  // four bytes give two characters in a block for ten.
  CMString sized("\xB1\xB1\xBE\xA9", 10);
  EXPECT_EQ(W(sized), L"\x5317\x4EAC");
  EXPECT_EQ(sized.GetAllocLength(), 10);
  EXPECT_EQ(W(CMString("\xB1\xB1\xBE\xA9", 1)), L"\x5317") << "cut to the block, never past it";
  CMString s;
  s = 'A';
  EXPECT_EQ(W(s), L"A");
  // A single char skips the code page and becomes 0x00E9, while the two-byte string assigned next
  // is decoded into one character.
  s = '\xE9';  // a byte widened as it stands
  EXPECT_EQ(s.GetAt(0), 0xE9);
  s = "\xD6\xD0";
  EXPECT_EQ(W(s), L"\x4E2D");

  // The first two characters are packed with the first in the high half: 0x41 * 65536 + 0x42 =
  // 4259906. For "A" the low half is 0, giving 4259840.
  EXPECT_EQ(static_cast<unsigned long>(CMString(L"AB")), 4259906ul);
  EXPECT_EQ(static_cast<unsigned long>(CMString(L"A")), 4259840ul);
  EXPECT_EQ(static_cast<unsigned long>(CMString()), 0ul);
  EXPECT_EQ(CMString(L"A").GetAt(5), 0) << "out of range reads nothing";
}

TEST(CMString, Searching) {
  // Positions are a=0, b=1, c=2, a=3, b=4, and the length is 5. A negative start counts as 0, and
  // a start equal to the length is valid but only the empty text is found there.
  CMString s(L"abcab");
  struct {
    const char* legend;
    int got;
    int want;
  } cases[] = {
      {"char", s.Find(L'b'), 1},
      {"char from start", s.Find(L'b', 2), 4},
      {"char at the length", s.Find(L'a', 5), -1},
      {"text", s.Find(L"ca"), 2},
      {"text from start", s.Find(L"ab", 1), 3},
      {"text in the empty tail", s.Find(L"b", 5), -1},
      {"text past the end", s.Find(L"b", 6), -1},
      {"negative start", s.Find(L'a', -3), 0},
      {"reverse", s.ReverseFind(L'a'), 3},
      {"one of", s.FindOneOf(L"xc"), 2},
      {"none of", s.FindOneOf(L"xyz"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.legend;
  EXPECT_EQ(s.Find(L"", 5), 5) << "the empty text is found at the end";
}

TEST(CMString, Editing) {
  CMString s(L"hello");
  // Delete returns the length before the cut, 5 here, while Insert below returns the new length. A
  // count beyond the end is cut to what is left.
  EXPECT_EQ(s.Delete(3, 100), 5);
  EXPECT_EQ(W(s), L"hel");
  // A negative position counts as 0, so this removes the "h".
  EXPECT_EQ(s.Delete(-2, 1), 3);
  EXPECT_EQ(W(s), L"el");
  EXPECT_EQ(s.Delete(5, 1), 2);
  EXPECT_EQ(s.Insert(-4, L"<"), 3);
  // A position past the end appends.
  EXPECT_EQ(s.Insert(99, L'>'), 4);
  EXPECT_EQ(s.Insert(1, L""), 4);
  EXPECT_EQ(W(s), L"<el>");

  CMString r(L"aaa");
  // Matches are taken from the left and don't overlap: the first two letters of "aaa" become "b"
  // and the last one stays, giving "ba".
  EXPECT_EQ(r.Replace(L"aa", L"b"), 1);
  EXPECT_EQ(W(r), L"ba");
  CMString t(L"a-b-c");
  // A null replacement deletes each match. An empty search text matches nothing, and replacing a
  // character by itself counts as no change.
  EXPECT_EQ(t.Replace(L"-", nullptr), 2);
  EXPECT_EQ(W(t), L"abc");
  EXPECT_EQ(t.Replace(L"", L"x"), 0);
  EXPECT_EQ(t.Replace(L'b', L'b'), 0);
  EXPECT_EQ(t.Replace(L'b', L'B'), 1);
  CMString u(L"x.y.z");
  EXPECT_EQ(u.Remove(L'.'), 2);
  EXPECT_EQ(W(u), L"xyz");
  // Growing the text by replacement, including text taken from itself.
  CMString v(L"ab");
  EXPECT_EQ(v.Replace(L"b", L"bbbb"), 1);
  EXPECT_EQ(W(v), L"abbbb");
  // The source is the string's own buffer, which may move as the text grows, so it has to be read
  // before the old block goes.
  v += v;
  EXPECT_EQ(W(v), L"abbbbabbbb");
  // Here too the source is the target's own text: "ab", then the whole ten characters, then the
  // remaining eight, twenty in all.
  v.Insert(2, Ptr(v));
  EXPECT_EQ(W(v), L"ababbbbabbbbbbbabbbb");

  CMString w(L"\t xx--yy--  \n");
  w.TrimRight();
  w.TrimLeft();
  EXPECT_EQ(W(w), L"xx--yy--");
  w.TrimRight(L'-');
  // The argument is a set of characters, not a prefix. Both x are stripped although the set lists
  // y first, and trimming stops at the first "-".
  w.TrimLeft(L"yx");
  EXPECT_EQ(W(w), L"--yy");
  w.TrimLeft(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(W(w), L"--yy");
}

TEST(CMString, Substrings) {
  // Out-of-range arguments are clamped instead of failing. A negative first becomes 0 with the
  // count unchanged, so Mid(-2, 2) gives "ab".
  CMString s(L"abcdef");
  struct {
    const char* legend;
    CMString got;
    const wchar_t* want;
  } cases[] = {
      {"mid", s.Mid(1, 3), L"bcd"},
      {"mid negative first", s.Mid(-2, 2), L"ab"},
      {"mid negative count", s.Mid(1, -1), L""},
      {"mid past the end", s.Mid(9, 2), L""},
      {"mid cut at the end", s.Mid(4, 100), L"ef"},
      {"mid to the end", s.Mid(2), L"cdef"},
      {"left", s.Left(2), L"ab"},
      {"left negative", s.Left(-1), L""},
      {"right", s.Right(2), L"ef"},
      {"right all", s.Right(50), L"abcdef"},
      {"span including", s.SpanIncluding(L"bac"), L"abc"},
      {"span excluding", s.SpanExcluding(L"dx"), L"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(W(c.got), c.want) << c.legend;
  EXPECT_EQ(Ptr(s.Mid(0, 6)), Ptr(s)) << "the whole text is shared";
  EXPECT_EQ(Ptr(s.Right(6)), Ptr(s));
}

TEST(CMString, OperatorsAndComparison) {
  CMString a(L"ab"), b(L"cd");
  EXPECT_EQ(W(a + b), L"abcd");
  EXPECT_EQ(W(a + L"x"), L"abx");
  EXPECT_EQ(W(L"x" + a), L"xab");
  EXPECT_EQ(W(L'x' + a), L"xab");
  EXPECT_EQ((CMString() + CMString()).GetLength(), 0);
  EXPECT_TRUE(a == L"ab");
  EXPECT_TRUE(L"ab" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a != L"abc");
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a > b);
  // The first differing character decides, not the length: "ab" sorts before "b".
  EXPECT_LT(a.Compare(L"b"), 0);
}

TEST(CMString, FormatWithDeviceConventions) {
  CMString s;
  s.Format(L"%d", 12345);
  EXPECT_EQ(W(s), L"12345");
  // Each * takes its width or precision from the argument list just ahead of the value: 6 for 42,
  // 4 for "ab" and 2 for 3.14159.
  s.Format(L"[%*d|%-*s|%.*f]", 6, 42, 4, L"ab", 2, 3.14159);
  EXPECT_EQ(W(s), L"[    42|ab  |3.14]");
  s.Format(L"%I64d %I64u %I64X", static_cast<int64_t>(INT64_MIN), static_cast<uint64_t>(UINT64_MAX),
           static_cast<uint64_t>(0xABCDEF0123ull));
  EXPECT_EQ(W(s), L"-9223372036854775808 18446744073709551615 ABCDEF0123");
  // In this wide format %s and %c take wide arguments, while %S and %C take narrow ones, which are
  // decoded by the code page.
  s.Format(L"%s/%S/%c%C", L"wide", "\xB1\xB1\xBE\xA9", L'w', 'n');
  EXPECT_EQ(W(s), L"wide/\x5317\x4EAC/wn");
  // Long texts are never cut.
  const std::wstring longText(3000, L'x');
  s.Format(L"<%s>%.1000f", longText.c_str(), 1.0);
  // The brackets and 3000 letters make 3002. "1." and 1000 decimals make 1002.
  EXPECT_EQ(s.GetLength(), 3002 + 1002);
  EXPECT_EQ(s.GetAt(3001), L'>');
  // %n makes the whole format fail, so even the "1" already produced is dropped.
  s.Format(L"%d%n", 1, static_cast<int*>(nullptr));
  EXPECT_TRUE(s.IsEmpty()) << "a refused format leaves the empty string";
}

}  // namespace
