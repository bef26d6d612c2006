/*
 * CGlyphCache_test.cpp — the glyph cache against a model of recency.
 */
#include "CGlyphCache.h"

#include <algorithm>
#include <deque>

#include <gtest/gtest.h>

namespace {

// Checks the glyph cache from outside: keys differ in one field, and each glyph carries a
// recognisable advance, so a later Find shows which entry came back. One test changes the key
// fields one at a time, one replays random traffic against a deque kept in recency order, and one
// fills the byte budget and then turns caching off. No entries carry over between tests, because
// each builds its own cache.
GlyphKey Key(uint32_t index, int px = 16)
{
    GlyphKey k;
    k.index = index;
    k.pixelW = k.pixelH = px;
    return k;
}

CachedGlyph Glyph(long advance, size_t bytes = 0)
{
    CachedGlyph g;
    g.loaded = true;
    g.advanceX = advance;
    g.image.data.assign(bytes, 1);
    return g;
}

// Each of the ten fields changed alone names another glyph: its own entry
// beside the base one, and another hash.
TEST(CGlyphCache, KeyFieldsAllTakePart)
{
    const GlyphKey base = Key(7);
    struct Field {
        const char *name;
        void (*change)(GlyphKey &);
    };
    const Field fields[] = {
        {"index", [](GlyphKey &k) { k.index = 8; }},
        {"pixelW", [](GlyphKey &k) { k.pixelW = 17; }},
        {"pixelH", [](GlyphKey &k) { k.pixelH = 17; }},
        {"flags", [](GlyphKey &k) { k.flags = FT_LOAD_MONOCHROME; }},
        {"xx", [](GlyphKey &k) { k.xx = 0xB505; }},
        {"xy", [](GlyphKey &k) { k.xy = 0x4000; }},
        {"yx", [](GlyphKey &k) { k.yx = -0x4000; }},
        {"yy", [](GlyphKey &k) { k.yy = 0xB505; }},
        {"effects", [](GlyphKey &k) { k.effects = 1; }},
        {"boldWidth", [](GlyphKey &k) { k.boldWidth = 2; }},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        GlyphKey variant = base;
        f.change(variant);
        // Unequal keys may legally share a hash, so this is stricter than lookup needs. It catches
        // a field left out of the hash, which the Find checks below would not notice.
        EXPECT_NE(GlyphKeyHash()(variant), GlyphKeyHash()(base));
        CGlyphCache cache;
        cache.Put(base, Glyph(1));
        EXPECT_EQ(cache.Find(variant), nullptr);
        cache.Put(variant, Glyph(2));
        EXPECT_EQ(cache.Size(), 2u);
        ASSERT_NE(cache.Find(base), nullptr);
        EXPECT_EQ(cache.Find(base)->advanceX, 1);
        ASSERT_NE(cache.Find(variant), nullptr);
        EXPECT_EQ(cache.Find(variant)->advanceX, 2);
    }
}

// Random puts and finds against a list model of least-recent-first order.
TEST(CGlyphCache, EvictsLeastRecentlyUsed)
{
    CGlyphCache cache;
    std::deque<uint32_t> model; // front = newest
    uint32_t seed = 99;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1103515245 + 12345;
        // Drawing from 600 more indices than the cache can hold keeps evictions going once it is
        // full. The shift drops the low bits, which repeat quickly in this kind of generator.
        const uint32_t index = (seed >> 8) % (CGlyphCache::kMaxEntries + 600);
        const bool inModel = std::find(model.begin(), model.end(), index) != model.end();
        // A successful Find counts as a use, so the model moves the index to its front as well. A
        // cache that refreshed recency only on Put would evict a different entry and fail at a
        // later step.
        const CachedGlyph *hit = cache.Find(Key(index));
        ASSERT_EQ(hit != nullptr, inModel) << "step " << step;
        if (inModel) {
            ASSERT_EQ(hit->advanceX, static_cast<long>(index));
            model.erase(std::find(model.begin(), model.end(), index));
        } else {
            cache.Put(Key(index), Glyph(index));
            if (model.size() == CGlyphCache::kMaxEntries)
                model.pop_back();
        }
        model.push_front(index);
        ASSERT_EQ(cache.Size(), model.size());
    }
}

TEST(CGlyphCache, ByteBudgetAndDisabling)
{
    CGlyphCache cache;
    // Four glyphs of this size fill the budget, so after ten puts only indices 6 to 9 remain and 5
    // is the last one evicted.
    const size_t chunk = CGlyphCache::kMaxBytes / 4;
    for (uint32_t i = 0; i < 10; ++i)
        cache.Put(Key(i), Glyph(i, chunk));
    EXPECT_LE(cache.Bytes(), CGlyphCache::kMaxBytes);
    EXPECT_EQ(cache.Size(), 4u);
    EXPECT_NE(cache.Find(Key(9)), nullptr);
    EXPECT_EQ(cache.Find(Key(5)), nullptr);

    cache.SetEnabled(false);
    EXPECT_EQ(cache.Size(), 0u);
    const CachedGlyph *g = cache.Put(Key(1), Glyph(42));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->advanceX, 42) << "usable until the next put";
    EXPECT_EQ(cache.Find(Key(1)), nullptr);
}

} // namespace
