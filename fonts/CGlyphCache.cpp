/*
 * CGlyphCache.cpp — LRU cache of styled glyphs.
 */
#include "CGlyphCache.h"

size_t GlyphKeyHash::operator()(const GlyphKey &k) const
{
    // The fields two at a time, each pair folded in with one multiply: a
    // lookup per glyph drawn, so a byte-wise hash costs more than the find.
    uint64_t h = 0x9E3779B97F4A7C15ull;
    // Both halves go through uint32_t first: a negative lo such as -1 would otherwise sign-extend
    // and overwrite the bits of hi.
    auto mix = [&h](int32_t lo, int32_t hi) {
        h ^= static_cast<uint32_t>(lo) | (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
        h *= 0xFF51AFD7ED558CCDull;
        // A multiply carries bits only upwards, so the high half is folded back for tables that
        // pick buckets from the low bits.
        h ^= h >> 32;
    };
    mix(static_cast<int32_t>(k.index), k.pixelW);
    mix(k.pixelH, k.flags);
    mix(k.xx, k.xy);
    mix(k.yx, k.yy);
    mix(k.effects, k.boldWidth);
    return static_cast<size_t>(h);
}

CGlyphCache &CGlyphCache::Instance()
{
    static CGlyphCache cache;
    return cache;
}

const CachedGlyph *CGlyphCache::Find(const GlyphKey &key)
{
    if (!m_enabled)
        return nullptr;
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    // Splicing relinks the node without moving it, so the iterator in m_index and pointers already
    // returned stay valid.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return &it->second->second;
}

const CachedGlyph *CGlyphCache::Put(const GlyphKey &key, CachedGlyph &&glyph)
{
    if (!m_enabled) {
        m_scratch = std::move(glyph);
        return &m_scratch;
    }
    // An entry with the same key goes first, or its bytes would be counted twice.
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_bytes -= found->second->second.Bytes();
        m_lru.erase(found->second);
        m_index.erase(found);
    }
    // Must be read before the move below empties the glyph.
    const size_t bytes = glyph.Bytes();
    // A glyph larger than kMaxBytes evicts everything and is then stored alone.
    while (!m_lru.empty() && (m_lru.size() >= kMaxEntries || m_bytes + bytes > kMaxBytes)) {
        m_bytes -= m_lru.back().second.Bytes();
        // The key lives in the list node, so the index entry goes before pop_back.
        m_index.erase(m_lru.back().first);
        m_lru.pop_back();
    }
    m_lru.emplace_front(key, std::move(glyph));
    m_index[key] = m_lru.begin();
    m_bytes += bytes;
    return &m_lru.front().second;
}

const CachedGlyph *CGlyphCache::Keep(CachedGlyph &&glyph)
{
    m_scratch = std::move(glyph);
    return &m_scratch;
}

void CGlyphCache::Clear()
{
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
}

void CGlyphCache::SetEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        Clear();
}
