/*
 * CJpIndexList_test.cpp — the initials search state: the worked AB / ABC
 * case, range restriction moving every per-item array, and random typing
 * and backspacing checked after every step against a direct search of the
 * initials strings.
 */
#include "search/lists/CJpIndexList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/tests/FailEachAllocation.h"

namespace sde {
namespace {

// Checks the initials search state in two ways: small hand-built lists with known answers, and
// random strings compared with a plain text search. Items are packed by PairList into engine heap
// arrays that the state under test then owns. One test refuses allocations and compares Snapshots
// taken before and after a step. The fixture at the end builds its pair lists directly from random
// initials, types and deletes letters through Extend, and checks each result with
// ExpectMatchesOracle.
struct Item {
  uint32_t offset;
  uint32_t pos;   // first letter of the pair, counted from 1
  uint32_t next;  // letter after the pair, 31 at the end
};

// The list frees its arrays with EngineHeapFree, so test data has to be copied to that heap. An
// empty vector gives null, which goes with a count of 0.
template <typename T>
T* Copy(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* p = static_cast<T*>(EngineHeapAlloc(v.size() * sizeof(T)));
  std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// A two-letter list as the pair index yields it: matched length 2, start =
// position.
CJpIndexList* PairList(const std::wstring& key, const std::vector<Item>& items) {
  std::vector<uint32_t> offsets;
  std::vector<uint16_t> words;
  std::vector<uint8_t> starts;
  for (const Item& it : items) {
    offsets.push_back(it.offset);
    // The last argument is the matched length minus 2, so 0 marks a match of just the pair.
    words.push_back(CJpIndexList::MakeWord(it.pos, it.next, 0));
    starts.push_back(static_cast<uint8_t>(it.pos));
  }
  return new CJpIndexList(Copy(offsets), Copy(words), static_cast<uint32_t>(items.size()), key.c_str(),
                          Copy(starts));
}

std::wstring Str(const CMString& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

TEST(CJpIndexList, GrowAndShrinkTheKey) {
  std::unique_ptr<CJpIndexList> state(PairList(L"AB", {{7, 3, 2}, {9, 0, 5}}));
  EXPECT_EQ(state->GetFullMatchCount(), 2);
  EXPECT_EQ(Str(state->GetNextLetters()), L"CF");

  // Record 7 has AB at 3 and BC at 4, so it continues. Record 9 has AB at 0 and would need BC at
  // 1, but has it at 2, so it stays in the list without being a full match.
  std::unique_ptr<CJpIndexList> bc(PairList(L"BC", {{7, 4, 3}, {9, 2, 31}}));
  ASSERT_TRUE(state->Extend(2, *bc));
  EXPECT_EQ(Str(state->GetKey()), L"ABC");
  EXPECT_EQ(state->GetFullMatchCount(), 1);
  EXPECT_EQ(Str(state->GetNextLetters()), L"D");

  std::unique_ptr<CJpIndexList> ab(PairList(L"AB", {{7, 3, 2}, {9, 0, 5}}));
  // Keeps only the letter A and adds the B of the pair. Record 7, now at position 4 with length 3,
  // is traced back to its start 3; record 9 still holds its old word at 0. Both match again.
  ASSERT_TRUE(state->Extend(1, *ab)) << "the backspace step";
  EXPECT_EQ(Str(state->GetKey()), L"AB");
  EXPECT_EQ(state->GetFullMatchCount(), 2);

  EXPECT_FALSE(state->Extend(3, *bc)) << "longer than the key";
  EXPECT_EQ(Str(state->GetKey()), L"AB");

  std::unique_ptr<CPoiIdList> full(state->MakeFullMatchList());
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->GetCount(), 2u);
  EXPECT_EQ(full->GetItems()[0], 7u);
  // The bytes are start positions, which growing and shrinking the key leave unchanged, unlike the
  // position in the word.
  EXPECT_EQ(full->GetBytes()[0], 3);
  EXPECT_EQ(full->GetItems()[1], 9u);
  EXPECT_EQ(full->GetBytes()[1], 0);
}

TEST(CJpIndexList, RangesMoveWordsAndStartsAndResetTheCaches) {
  std::unique_ptr<CJpIndexList> state(PairList(L"AB", {{5, 1, 0}, {10, 2, 1}, {19, 3, 2}, {20, 4, 3}}));
  EXPECT_EQ(Str(state->GetNextLetters()), L"ABCD");
  // The end is exclusive: 10 and 19 stay, 20 goes. Reading the next letters beforehand fills the
  // cache, so the later BC shows that it was reset.
  ST_RecRange keep[] = {{10, 20}};
  ASSERT_TRUE(state->KeepRanges(keep, 1));
  ASSERT_EQ(state->GetCount(), 2u);
  EXPECT_EQ(state->GetItems()[1], 19u);
  EXPECT_EQ(CJpIndexList::WordPos(state->GetWords()[1]), 3u);
  EXPECT_EQ(state->GetStarts()[1], 3);
  EXPECT_EQ(state->GetFullMatchCount(), 2);
  EXPECT_EQ(Str(state->GetNextLetters()), L"BC");

  // Removes 10 and moves 19 from slot 1 to slot 0, where its start must still be 3.
  ST_RecRange drop[] = {{0, 11}};
  ASSERT_TRUE(state->RemoveRanges(drop, 1));
  ASSERT_EQ(state->GetCount(), 1u);
  EXPECT_EQ(state->GetItems()[0], 19u);
  EXPECT_EQ(state->GetStarts()[0], 3);
  EXPECT_EQ(Str(state->GetNextLetters()), L"C");

  // A list without items has null arrays; its full-match list must be an empty object, since null
  // would mean a failure.
  std::unique_ptr<CJpIndexList> none(PairList(L"XY", {}));
  std::unique_ptr<CPoiIdList> empty(none->MakeFullMatchList());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetCount(), 0u);
}

// What a caller can see of a state.
struct Snapshot {
  std::wstring key;
  std::vector<uint32_t> items;
  std::vector<uint16_t> words;
  std::vector<uint8_t> starts;
  int32_t full;
  std::wstring next;

  // The state is not const because the count and next letters are computed on demand, so taking a
  // snapshot also fills its caches.
  explicit Snapshot(CJpIndexList& s)
      : key(Str(s.GetKey())),
        items(s.GetItems(), s.GetItems() + s.GetCount()),
        words(s.GetWords(), s.GetWords() + s.GetCount()),
        starts(s.GetStarts(), s.GetStarts() + s.GetCount()),
        full(s.GetFullMatchCount()),
        next(Str(s.GetNextLetters())) {}
  bool operator==(const Snapshot& o) const {
    return key == o.key && items == o.items && words == o.words && starts == o.starts && full == o.full &&
           next == o.next;
  }
};

// Growing and shrinking the key with each allocation refused in turn: a
// step refused reports false and the state stays as it was; a step that
// succeeds (a refused text of next letters is made again when asked) gives
// the same state as with memory to spare.
TEST(CJpIndexList, RefusedAllocationsLeaveTheStateAsItWas) {
  // Record 9 appears twice, with AB at 1 and at 4, so the steps must tell apart two matches in one
  // record. Typing C matches record 7 at 4 and record 9 at 2 and 5, while record 5 drops out; the
  // backspace brings back all four.
  const std::vector<Item> abItems = {{5, 1, 1}, {7, 3, 2}, {9, 1, 5}, {9, 4, 2}};
  const std::vector<Item> bcItems = {{7, 4, 3}, {9, 2, 31}, {9, 5, 0}};
  struct Op {
    const char* name;
    bool extended;  // the state starts as ABC (else AB)
    std::function<bool(CJpIndexList&, const CJpIndexList& ab, const CJpIndexList& bc)> run;
  } ops[] = {
      {"type C", false, [](CJpIndexList& s, const CJpIndexList&, const CJpIndexList& bc) { return s.Extend(2, bc); }},
      {"backspace", true, [](CJpIndexList& s, const CJpIndexList& ab, const CJpIndexList&) { return s.Extend(1, ab); }},
  };
  std::unique_ptr<CJpIndexList> ab(PairList(L"AB", abItems)), bc(PairList(L"BC", bcItems));
  for (const Op& op : ops) {
    // Each attempt needs its own state, because a step that succeeds rewrites the words in place.
    auto fresh = [&] {
      std::unique_ptr<CJpIndexList> s(PairList(L"AB", abItems));
      if (op.extended) {
        EXPECT_TRUE(s->Extend(2, *bc));
      }
      return s;
    };
    std::unique_ptr<CJpIndexList> reference = fresh();
    ASSERT_TRUE(op.run(*reference, *ab, *bc));
    const Snapshot want(*reference);
    const unsigned refused = testing::FailEachAllocation([&](unsigned n) {
      std::unique_ptr<CJpIndexList> s = fresh();
      // The state and this snapshot are made outside the refused call, so only allocations of the
      // step itself are refused.
      const Snapshot before(*s);
      bool ok = false;
      const bool hit = testing::WithFailingAllocation(n, [&] { ok = op.run(*s, *ab, *bc); });
      // Both can be true: when only the text of next letters is refused, Extend still succeeds and
      // leaves the letters to be computed later.
      EXPECT_TRUE(ok || hit) << op.name << " failed with memory to spare";
      // Taking the snapshot asks for the next letters again, now with memory available, so a step
      // that went through must equal the reference.
      EXPECT_TRUE(Snapshot(*s) == (ok ? want : before)) << op.name << " " << n;
      return hit;
    });
    EXPECT_GT(refused, 0u) << op.name << " allocates the new key";
  }

  // The full-match list and the next letters: refused, they give null or no
  // letters, and the state answers correctly afterwards.
  std::unique_ptr<CJpIndexList> s(PairList(L"AB", abItems));
  const Snapshot want(*s);
  testing::FailEachAllocation([&](unsigned n) {
    CPoiIdList* full = nullptr;
    const bool hit = testing::WithFailingAllocation(n, [&] { full = s->MakeFullMatchList(); });
    // Each allocation in MakeFullMatchList is required, so the result is null exactly when one was
    // refused.
    EXPECT_EQ(full == nullptr, hit) << n;
    if (full) {
      // Four matches give three items, as the two of record 9 are stored once.
      EXPECT_EQ(full->GetCount(), 3u);
    }
    delete full;
    return hit;
  });
  ST_RecRange all[] = {{0, 100}};
  ASSERT_TRUE(s->KeepRanges(all, 1));  // forgets the cached letters
  CMString next;
  ASSERT_TRUE(testing::WithFailingAllocation(1, [&] { next = s->GetNextLetters(); }));
  EXPECT_EQ(Str(next), L"") << "no text rather than a stale one";
  // The refused request must not have marked the letters as known; this snapshot computes them
  // afresh.
  EXPECT_TRUE(Snapshot(*s) == want);
}

// Random initials, a pair index built from them, and random typing and
// backspacing; after every step the state must equal a direct search.
class CJpIndexListOracle : public ::testing::Test {
 protected:
  // A fixed seed makes a failing sequence repeat on the next run.
  std::mt19937 rng{4312};
  std::vector<std::string> initials;  // POI i has record offset 10 * i

  // Finds every occurrence of the pair by a plain scan. The items come out ascending by offset and
  // then by position, the order in which Extend walks both lists. In CABD the pair AB is found at
  // k = 1 and gives position 2 and next letter 3.
  CJpIndexList* Pairs(char x, char y) const {
    std::vector<Item> items;
    for (size_t i = 0; i < initials.size(); ++i) {
      const std::string& s = initials[i];
      // Written as k + 1 < size because size() - 1 would wrap around for an empty string.
      for (size_t k = 0; k + 1 < s.size(); ++k)
        if (s[k] == x && s[k + 1] == y)
          items.push_back({static_cast<uint32_t>(10 * i), static_cast<uint32_t>(k + 1),
                           k + 2 < s.size() ? static_cast<uint32_t>(s[k + 2] - 'A') : 31u});
    }
    const wchar_t key[3] = {wchar_t(x), wchar_t(y), 0};
    return PairList(key, items);
  }

  // Searches the strings for the whole key and compares every answer of the state with the result.
  // The search resumes one letter after each hit, so overlapping matches count: AA in AAA starts
  // at 1 and at 2.
  void ExpectMatchesOracle(CJpIndexList& state, const std::string& key) {
    std::set<std::pair<uint32_t, uint32_t>> want;  // (offset, start from 1)
    std::set<wchar_t> nextWant;
    std::map<uint32_t, uint32_t> firstStart;
    for (size_t i = 0; i < initials.size(); ++i)
      for (size_t at = initials[i].find(key); at != std::string::npos; at = initials[i].find(key, at + 1)) {
        const uint32_t off = static_cast<uint32_t>(10 * i);
        want.insert({off, static_cast<uint32_t>(at + 1)});
        // Hits come in ascending order, so the first one seen is the start that the full-match
        // list has to report.
        if (!firstStart.count(off)) firstStart[off] = static_cast<uint32_t>(at + 1);
        // A match that ends the initials has no following letter and adds none.
        if (at + key.size() < initials[i].size()) nextWant.insert(wchar_t(initials[i][at + key.size()]));
      }
    ASSERT_EQ(Str(state.GetKey()), std::wstring(key.begin(), key.end()));
    std::set<std::pair<uint32_t, uint32_t>> got;
    // Items left at another matched length are still in the list and must be passed over here.
    for (uint32_t i = 0; i < state.GetCount(); ++i)
      if (static_cast<size_t>(CJpIndexList::WordLen2(state.GetWords()[i])) + 2 == key.size())
        got.insert({state.GetItems()[i], state.GetStarts()[i]});
    ASSERT_EQ(got, want) << key;
    // The set would hide an item stored twice, but the count would then be too high.
    ASSERT_EQ(state.GetFullMatchCount(), static_cast<int32_t>(want.size())) << key;
    ASSERT_EQ(Str(state.GetNextLetters()), std::wstring(nextWant.begin(), nextWant.end())) << key;
    std::unique_ptr<CPoiIdList> full(state.MakeFullMatchList());
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->GetCount(), firstStart.size()) << key;
    uint32_t k = 0;
    for (const auto& e : firstStart) {
      EXPECT_EQ(full->GetItems()[k], e.first);
      EXPECT_EQ(full->GetBytes()[k], e.second);
      ++k;
    }
  }
};

TEST_F(CJpIndexListOracle, TypingAndBackspaceMatchADirectSearch) {
  for (int round = 0; round < 150; ++round) {
    const int letters = round % 3 == 0 ? 26 : 3;  // small alphabets give long matches
    std::uniform_int_distribution<int> letter(0, letters - 1);
    initials.assign(std::uniform_int_distribution<int>(1, 30)(rng), std::string());
    for (std::string& s : initials) {
      // With 64 letters the last pair is at position 63, the largest the six position bits can
      // hold.
      s.resize(std::uniform_int_distribution<int>(1, 64)(rng));
      for (char& c : s) c = static_cast<char>('A' + letter(rng));
    }
    std::string key = {char('A' + letter(rng)), char('A' + letter(rng))};
    std::unique_ptr<CJpIndexList> state(Pairs(key[0], key[1]));
    ExpectMatchesOracle(*state, key);
    // A failed ASSERT in the helper only leaves the helper, so the loop has to test for it to
    // stop.
    for (int step = 0; step < 40 && !HasFatalFailure(); ++step) {
      // A key of two letters is never shortened, since the state's shortest key is a pair.
      if (key.size() >= 3 && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
        // To go from ABCD to ABC the pair is BC and the kept length is 2: the state keeps AB and
        // takes the C from the pair. The deleted letter plays no part.
        std::unique_ptr<CJpIndexList> p(Pairs(key[key.size() - 3], key[key.size() - 2]));
        ASSERT_TRUE(state->Extend(static_cast<int>(key.size()) - 2, *p));
        key.pop_back();
      } else if (key.size() < 30) {
        // Mostly a letter that can follow, so the matches last.
        const std::wstring next = Str(state->GetNextLetters());
        const char c = !next.empty() && std::uniform_int_distribution<int>(0, 3)(rng) != 0
                           ? char(next[std::uniform_int_distribution<size_t>(0, next.size() - 1)(rng)])
                           : char('A' + letter(rng));
        // Typing uses the pair of the key's last letter and the new one, with the whole key kept.
        std::unique_ptr<CJpIndexList> p(Pairs(key.back(), c));
        ASSERT_TRUE(state->Extend(static_cast<int>(key.size()), *p));
        key.push_back(c);
      }
      // Also runs when a key of 30 letters was left as it is.
      ExpectMatchesOracle(*state, key);
    }
  }
}

}  // namespace
}  // namespace sde
