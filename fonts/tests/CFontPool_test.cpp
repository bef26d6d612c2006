/*
 * CFontPool_test.cpp — the font memory pool against a trivial model, its
 * edge sizes, and FreeType running on the process-wide pool.
 */
#include "CFontPool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "FtFontRec.h"

namespace {

// The 16 spare bytes let a test start its pool off the alignment boundary and still hand over a
// full 4096 bytes: an offset of 3 ends at byte 4099 of 4112.
struct PoolBlock {
    alignas(16) unsigned char bytes[4096 + 16];
};

TEST(CFontPool, InitAcceptsOnlyOnePoolOfAtLeast80Bytes)
{
    PoolBlock b;
    struct {
        const char *legend;
        void *block;
        size_t size;
        bool ok;
    } cases[] = {
        {"79 bytes is too small", b.bytes, 79, false},
        {"null block", nullptr, 4096, false},
        {"80 bytes is enough", b.bytes, 80, true},
    };
    // Each case gets its own pool, since a pool that has accepted a block refuses every later Init
    // and would mask the next result.
    for (const auto &c : cases) {
        CFontPool pool;
        EXPECT_EQ(pool.Init(c.block, c.size), c.ok) << c.legend;
    }
    CFontPool pool;
    ASSERT_TRUE(pool.Init(b.bytes, 4096));
    EXPECT_FALSE(pool.Init(b.bytes, 4096)) << "a second install fails whatever its arguments";
    // The refused second Init must leave the first install untouched: one free block less its
    // header.
    EXPECT_EQ(pool.FreeBytes(), 4096u - CFontPool::kHeader);
}

TEST(CFontPool, ProcessPoolCannotBeReplaced)
{
    // Fetching the shared library comes first, because ft_sinit refuses a new block only once a
    // pool is already installed.
    ASSERT_NE(fonttest::Library(), nullptr);
    static unsigned char other[4096];
    EXPECT_EQ(ft_sinit(other, sizeof other), 0);
}

TEST(CFontPool, UnalignedBlockStillGivesAlignedData)
{
    PoolBlock b;
    CFontPool pool;
    // The struct is 16-aligned, so this start address is 3 modulo 16 and the pool has to skip
    // ahead by itself to reach aligned data.
    ASSERT_TRUE(pool.Init(b.bytes + 3, 4096));
    for (size_t size : {1u, 7u, 16u, 33u, 100u}) {
        void *p = pool.Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_GE(pool.BlockSize(p), size);
    }
    EXPECT_TRUE(pool.CheckInvariants());
}

TEST(CFontPool, SmallRequestIsCutFromTheHighEndOrTakesTheWholeBlock)
{
    PoolBlock b;
    CFontPool pool;
    ASSERT_TRUE(pool.Init(b.bytes, 256));
    // With a 16-byte header, 256 - 16 = 240 bytes are free.
    const size_t before = pool.FreeBytes(); // 240
    unsigned char *p = static_cast<unsigned char *>(pool.Alloc(1));
    ASSERT_NE(p, nullptr);
    // The one-byte request is rounded up to 16 data bytes, which occupy offsets 240 to 255 with
    // their header just below.
    EXPECT_EQ(p + 16, b.bytes + 256) << "cut from the end of the free block";
    // The cut costs data plus a new header: 240 - 16 - 16 = 208.
    EXPECT_EQ(pool.FreeBytes(), before - 16 - CFontPool::kHeader);
    EXPECT_EQ(pool.FreeBlockCount(), 1u);

    // Leaving less than 32 bytes hands out the whole block.
    const size_t rest = pool.FreeBytes();
    // Asking for 192 of the 208 bytes would leave 16, too little for a block of its own, so
    // BlockSize reports 208 and not 192.
    void *q = pool.Alloc(rest - 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pool.BlockSize(q), rest);
    EXPECT_EQ(pool.FreeBlockCount(), 0u);
    EXPECT_EQ(pool.Alloc(1), nullptr) << "no room";
    EXPECT_EQ(pool.Alloc(0), nullptr);
    pool.Free(q);
    pool.Free(p);
    // Getting back to 240 bytes requires the two blocks to merge, which also recovers the header
    // spent on the split.
    EXPECT_EQ(pool.FreeBytes(), 256u - CFontPool::kHeader);
}

TEST(CFontPool, ReallocAlwaysMovesAndKeepsTheOldBlockOnFailure)
{
    PoolBlock b;
    CFontPool pool;
    ASSERT_TRUE(pool.Init(b.bytes, 512));
    auto *p = static_cast<unsigned char *>(pool.Alloc(64));
    std::memset(p, 0xAB, 64);
    // Because the block moves, old and new must fit in the pool together; only the first 16 of the
    // 64 bytes are carried over.
    auto *q = static_cast<unsigned char *>(pool.Realloc(p, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p) << "shrinking still moves";
    EXPECT_EQ(pool.BlockSize(q), 16u);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(q[i], 0xAB);

    // 4096 bytes can never fit in a 512-byte pool, so this failure is certain.
    EXPECT_EQ(pool.Realloc(q, 4096), nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(q[i], 0xAB) << "the old block stays valid";
    void *fresh = pool.Realloc(nullptr, 32);
    EXPECT_NE(fresh, nullptr) << "a null block allocates";
    // The backing array is an uninitialised local, so the zeros checked below have to be written
    // by Calloc.
    auto *z = static_cast<unsigned char *>(pool.Calloc(4, 8));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(z[i], 0);
    EXPECT_EQ(pool.Calloc(SIZE_MAX / 2, 4), nullptr) << "count × size overflow";
    EXPECT_TRUE(pool.CheckInvariants());
}

TEST(CFontPool, DoubleAndForeignFreesDoNotCorruptTheList)
{
    PoolBlock b;
    CFontPool pool;
    ASSERT_TRUE(pool.Init(b.bytes, 1024));
    void *p = pool.Alloc(48);
    void *q = pool.Alloc(48);
    pool.Free(p);
    // The repeated free happens while q is still allocated, so the pool must recognise p as free
    // already and not list it twice.
    pool.Free(p);
    int outside = 0;
    pool.Free(&outside);
    EXPECT_TRUE(pool.CheckInvariants());
    pool.Free(q);
    EXPECT_EQ(pool.FreeBlockCount(), 1u);
    // An exact total shows that neither the repeated nor the foreign free added bytes to the pool.
    EXPECT_EQ(pool.FreeBytes(), 1024u - CFontPool::kHeader);
}

// Random allocations, resizes and frees checked against a map of live blocks
// with their fill byte: no overlap, contents survive, invariants hold, and
// freeing everything in any order coalesces back into one block.
TEST(CFontPool, RandomUseMatchesModel)
{
    static PoolBlock big[16];
    CFontPool pool;
    // The 16 array elements are contiguous and serve as one region of 16 × 4112 = 65792 bytes.
    ASSERT_TRUE(pool.Init(big[0].bytes, sizeof big));
    // The fixed seed repeats the same sequence of operations on every run, so a failing step can
    // be reproduced.
    std::mt19937 rng(1234);
    // Maps data address to requested size and fill byte; the address ordering is what the overlap
    // check after the loop relies on.
    std::map<unsigned char *, std::pair<size_t, unsigned char>> live;
    auto verify = [&](unsigned char *p) {
        const auto &e = live.at(p);
        for (size_t i = 0; i < e.first; ++i)
            if (p[i] != e.second)
                return false;
        return true;
    };
    unsigned char tag = 1;
    for (int step = 0; step < 4000; ++step) {
        const int op = static_cast<int>(rng() % 3);
        // 0 allocates, 1 frees and 2 resizes; with nothing live, every draw allocates.
        if (op == 0 || live.empty()) {
            const size_t size = 1 + rng() % 700;
            auto *p = static_cast<unsigned char *>(pool.Alloc(size));
            // Running out of room is a legitimate outcome here and leaves the model unchanged.
            if (!p)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            std::memset(p, tag, size);
            live[p] = {size, tag++};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            unsigned char *p = it->first;
            ASSERT_TRUE(verify(p)) << "block contents overwritten";
            if (op == 1) {
                pool.Free(p);
                live.erase(it);
            } else {
                const size_t size = 1 + rng() % 700;
                // Copied by value because the entry is erased before its size and fill byte are
                // used.
                const auto old = it->second;
                auto *q = static_cast<unsigned char *>(pool.Realloc(p, size));
                // A failed resize keeps the old block, so its entry stays in the model and its
                // contents are verified again when it is next picked.
                if (!q)
                    continue;
                live.erase(it);
                // Only the common prefix survives: going from 700 to 10 bytes checks 10, going
                // from 10 to 700 also checks 10.
                for (size_t i = 0; i < std::min(size, old.first); ++i)
                    ASSERT_EQ(q[i], old.second);
                std::memset(q, tag, size);
                live[q] = {size, tag++};
            }
        }
        ASSERT_TRUE(pool.CheckInvariants()) << "step " << step;
    }
    // Blocks never overlap.
    unsigned char *end = nullptr;
    for (const auto &e : live) {
        ASSERT_TRUE(end == nullptr || e.first >= end);
        end = e.first + e.second.first;
    }
    std::vector<unsigned char *> order;
    for (const auto &e : live)
        order.push_back(e.first);
    // Shuffling makes blocks come back with free neighbours below, above, on both sides or on
    // neither, so each kind of merge gets exercised.
    std::shuffle(order.begin(), order.end(), rng);
    for (unsigned char *p : order)
        pool.Free(p);
    EXPECT_EQ(pool.FreeBlockCount(), 1u);
    EXPECT_EQ(pool.FreeBytes(), pool.UsableSize() - CFontPool::kHeader);
}

// FreeType runs entirely on the pool: a second library with a face opened
// and closed returns every byte it took.
TEST(CFontPool, FreeTypeLibraryReturnsAllItsMemory)
{
    ASSERT_NE(fonttest::Library(), nullptr);
    const auto &data = fonttest::UiFontData();
    if (data.empty())
        GTEST_SKIP() << "UI font " FONTS_UI_FONT " is not installed";
    CFontPool &pool = FontPool();
    // Read after the shared library and font data have been fetched, so that their own setup
    // cannot disturb the comparison.
    const size_t freeBefore = pool.FreeBytes();
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Font_Init_FreeType(&lib), 0);
    EXPECT_LT(pool.FreeBytes(), freeBefore);
    FT_Face face = nullptr;
    // FreeType reads the font from this buffer without copying it, so the data must outlive the
    // face.
    ASSERT_EQ(FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    // Rendering, not just loading, makes FreeType allocate glyph bitmap memory as well, which must
    // also come back.
    ASSERT_EQ(FT_Load_Char(face, 0x4E2D, FT_LOAD_RENDER), 0);
    // The face is deliberately not closed on its own: ending the library closes it, and the byte
    // count below proves that its memory was returned too.
    EXPECT_EQ(FT_Font_Done_FreeType(lib), 0);
    EXPECT_EQ(pool.FreeBytes(), freeBefore);
    EXPECT_TRUE(pool.CheckInvariants());
}

} // namespace
