/*
 * CGlyphCache.cpp — LRU cache of styled glyphs.
 */
#include "CGlyphCache.h"

size_t GlyphKeyHash::operator()(const GlyphKey &k) const
{
    // FNV-1a over the key's fields.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(k.index);
    mix(static_cast<uint32_t>(k.pixelW));
    mix(static_cast<uint32_t>(k.pixelH));
    mix(static_cast<uint32_t>(k.flags));
    mix(static_cast<uint32_t>(k.xx));
    mix(static_cast<uint32_t>(k.xy));
    mix(static_cast<uint32_t>(k.yx));
    mix(static_cast<uint32_t>(k.yy));
    mix(static_cast<uint32_t>(k.effects));
    mix(static_cast<uint32_t>(k.boldWidth));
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
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return &it->second->second;
}

const CachedGlyph *CGlyphCache::Put(const GlyphKey &key, CachedGlyph &&glyph)
{
    if (!m_enabled) {
        m_scratch = std::move(glyph);
        return &m_scratch;
    }
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_bytes -= found->second->second.Bytes();
        m_lru.erase(found->second);
        m_index.erase(found);
    }
    const size_t bytes = glyph.Bytes();
    while (!m_lru.empty() && (m_lru.size() >= kMaxEntries || m_bytes + bytes > kMaxBytes)) {
        m_bytes -= m_lru.back().second.Bytes();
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
