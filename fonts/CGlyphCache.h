/*
 * CGlyphCache.h — recently used glyphs, loaded and styled, so that a label
 * drawn every frame is not loaded and rasterised every frame.
 *
 * Callers: FtFontText.cpp (measuring and drawing).  The font object clears
 * the cache whenever its face changes; everything else a glyph's pixels
 * depend on is part of the key (glyph index, pixel size, load flags,
 * transform, style effects and bold width), so a hit draws exactly what a
 * fresh load would.  Gamma is applied when blitting and is not part of it.
 *
 * Memory: the system heap, bounded by kMaxBytes of glyph pixels and
 * kMaxEntries entries; the least recently used entries go first.  A glyph
 * found in the cache costs no FreeType call and no allocation.
 *
 * Invariants:
 *   1. m_lru and m_index hold the same entries; m_lru front is the newest.
 *   2. m_bytes is the sum of the entries' pixel bytes.
 *
 * Threads: none; the font library's callers serialise.
 */
#ifndef FONTS_CGLYPHCACHE_H
#define FONTS_CGLYPHCACHE_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "CGlyphLoader.h"

struct GlyphKey {
    uint32_t index = 0;       // glyph index
    int32_t pixelW = 0, pixelH = 0;
    int32_t flags = 0;        // load flags, the library's own included
    int32_t xx = 0x10000, xy = 0, yx = 0, yy = 0x10000; // transform (16.16)
    int32_t effects = 0;      // bold / sharpen / outline style bits
    int32_t boldWidth = 0;

    bool operator==(const GlyphKey &o) const
    {
        return index == o.index && pixelW == o.pixelW && pixelH == o.pixelH && flags == o.flags && xx == o.xx &&
               xy == o.xy && yx == o.yx && yy == o.yy && effects == o.effects && boldWidth == o.boldWidth;
    }
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey &k) const;
};

struct CachedGlyph {
    bool loaded = false;  // false: the glyph could not be loaded
    long advanceX = 0;    // 26.6, transformed advance
    long horiAdvance = 0; // 26.6, unrotated horizontal advance
    GlyphImage image;     // styled glyph (empty for metrics-only entries)
    GlyphImage halo;      // outline style: the halo under the glyph
    size_t Bytes() const { return image.data.size() + halo.data.size(); }
};

class CGlyphCache {
public:
    static constexpr size_t kMaxBytes = 2u << 20;
    static constexpr size_t kMaxEntries = 4096;

    // The cache of the font object.
    static CGlyphCache &Instance();

    // The entry for `key`, or null.  A hit becomes the newest entry.
    const CachedGlyph *Find(const GlyphKey &key);
    // Stores an entry and returns it (evicting the oldest as needed).  With
    // the cache disabled the entry is kept only until the next Put.
    const CachedGlyph *Put(const GlyphKey &key, CachedGlyph &&glyph);
    // Returns an entry that must not be remembered (a load that failed for
    // want of memory may succeed next time); it lives until the next Put or
    // Keep.
    const CachedGlyph *Keep(CachedGlyph &&glyph);
    void Clear();

    // Switching off drops every entry; tests compare cached and fresh output.
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }

    size_t Size() const { return m_lru.size(); }
    size_t Bytes() const { return m_bytes; }
    size_t Hits() const { return m_hits; }
    size_t Misses() const { return m_misses; }

private:
    using Entry = std::pair<GlyphKey, CachedGlyph>;
    std::list<Entry> m_lru;
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> m_index;
    size_t m_bytes = 0;
    size_t m_hits = 0, m_misses = 0;
    bool m_enabled = true;
    CachedGlyph m_scratch; // the last glyph while disabled, or kept uncached
};

#endif // FONTS_CGLYPHCACHE_H
