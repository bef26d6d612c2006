/*
 * CFontPool.cpp — first-fit pool with address-ordered, coalescing free list;
 * and the process-wide pool behind FreeType's memory object.
 */
#include "CFontPool.h"

#include <cstring>
#include <utility>
#include <vector>

#include "fonts/FtFont.h"
#include FT_MODULE_H
#include "FtFontRec.h"

namespace {

size_t RoundUp(size_t v) { return (v + CFontPool::kAlign - 1) & ~(CFontPool::kAlign - 1); }

} // namespace

bool CFontPool::Init(void *block, size_t size)
{
    if (m_size != 0 || block == nullptr || size < kMinPool)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = (start + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1);
    const size_t lost = aligned - start;
    if (size - lost < kHeader + kAlign)
        return false;
    const size_t usable = (size - lost) & ~(kAlign - 1);
    m_base = reinterpret_cast<unsigned char *>(aligned);
    m_size = usable;
    m_free = reinterpret_cast<Header *>(m_base);
    m_free->next = nullptr;
    m_free->size = usable - kHeader;
    return true;
}

bool CFontPool::Owns(const void *block) const
{
    const unsigned char *p = static_cast<const unsigned char *>(block);
    return m_size != 0 && p >= m_base + kHeader && p < m_base + m_size &&
           ((p - m_base) % kAlign) == 0;
}

void *CFontPool::Alloc(size_t size)
{
    if (size == 0 || m_size == 0 || size > m_size)
        return nullptr;
    const size_t n = RoundUp(size);
    Header *prev = nullptr;
    for (Header *b = m_free; b != nullptr; prev = b, b = b->next) {
        if (b->size < n)
            continue;
        if (b->size - n < kMinSplit) {
            // Too little would remain: hand out the whole block.
            if (prev)
                prev->next = b->next;
            else
                m_free = b->next;
            b->next = nullptr;
            return reinterpret_cast<unsigned char *>(b) + kHeader;
        }
        // Cut from the high end so the free block keeps its list position.
        b->size -= n + kHeader;
        Header *h = reinterpret_cast<Header *>(reinterpret_cast<unsigned char *>(b) + kHeader + b->size);
        h->next = nullptr;
        h->size = n;
        return reinterpret_cast<unsigned char *>(h) + kHeader;
    }
    return nullptr;
}

void *CFontPool::Calloc(size_t count, size_t size)
{
    if (count != 0 && size > SIZE_MAX / count)
        return nullptr;
    void *p = Alloc(count * size);
    if (p)
        std::memset(p, 0, count * size);
    return p;
}

void *CFontPool::Realloc(void *block, size_t size)
{
    if (m_size == 0)
        return nullptr;
    if (block == nullptr)
        return Alloc(size);
    if (!Owns(block))
        return nullptr;
    void *moved = Alloc(size);
    if (moved == nullptr)
        return nullptr;
    const size_t old = BlockSize(block);
    std::memcpy(moved, block, old < size ? old : size);
    Free(block);
    return moved;
}

void CFontPool::Free(void *block)
{
    if (block == nullptr || !Owns(block))
        return;
    Header *h = reinterpret_cast<Header *>(static_cast<unsigned char *>(block) - kHeader);
    Header *prev = nullptr;
    Header *next = m_free;
    while (next != nullptr && next < h) {
        prev = next;
        next = next->next;
    }
    if (next == h || (prev && reinterpret_cast<unsigned char *>(prev) + kHeader + prev->size >
                                  reinterpret_cast<unsigned char *>(h)))
        return; // already free: a double free must not corrupt the list
    // Merge with the following free block when they touch.
    if (next && reinterpret_cast<unsigned char *>(h) + kHeader + h->size == reinterpret_cast<unsigned char *>(next)) {
        h->size += next->size + kHeader;
        h->next = next->next;
    } else {
        h->next = next;
    }
    // Merge into the preceding free block when they touch, else link after it.
    if (prev && reinterpret_cast<unsigned char *>(prev) + kHeader + prev->size == reinterpret_cast<unsigned char *>(h)) {
        prev->size += h->size + kHeader;
        prev->next = h->next;
    } else if (prev) {
        prev->next = h;
    } else {
        m_free = h;
    }
}

size_t CFontPool::BlockSize(const void *block) const
{
    if (block == nullptr || !Owns(block))
        return 0;
    return reinterpret_cast<const Header *>(static_cast<const unsigned char *>(block) - kHeader)->size;
}

size_t CFontPool::FreeBlockCount() const
{
    size_t n = 0;
    for (const Header *b = m_free; b; b = b->next)
        ++n;
    return n;
}

size_t CFontPool::FreeBytes() const
{
    size_t n = 0;
    for (const Header *b = m_free; b; b = b->next)
        n += b->size;
    return n;
}

size_t CFontPool::LargestFree() const
{
    size_t n = 0;
    for (const Header *b = m_free; b; b = b->next)
        n = b->size > n ? b->size : n;
    return n;
}

bool CFontPool::CheckInvariants() const
{
    if (m_size == 0)
        return m_free == nullptr;
    // Walk every block from the start: the headers must tile the pool, and
    // the free ones must be exactly the free list, in order, never adjacent.
    const Header *expectFree = m_free;
    bool prevFree = false;
    size_t offset = 0;
    while (offset < m_size) {
        if (m_size - offset < kHeader)
            return false;
        const Header *h = reinterpret_cast<const Header *>(m_base + offset);
        if (h->size % kAlign != 0 || h->size > m_size - offset - kHeader)
            return false;
        const bool isFree = (h == expectFree);
        if (isFree) {
            if (prevFree)
                return false;
            expectFree = h->next;
        }
        prevFree = isFree;
        offset += kHeader + h->size;
    }
    return offset == m_size && expectFree == nullptr;
}

// ---- The process-wide pool and FreeType's memory object -------------------

namespace {

CFontPool g_pool;

// FreeType keeps a library's memory object private; remember which one each
// library got so that ending the library can return it to the pool.
std::vector<std::pair<FT_Library, FT_Memory>> g_libraryMemory;

void *PoolAlloc(FT_Memory, long size) { return size > 0 ? g_pool.Alloc(static_cast<size_t>(size)) : nullptr; }

void PoolFree(FT_Memory, void *block) { g_pool.Free(block); }

void *PoolRealloc(FT_Memory, long /*cur_size*/, long new_size, void *block)
{
    return new_size > 0 ? g_pool.Realloc(block, static_cast<size_t>(new_size)) : nullptr;
}

} // namespace

CFontPool &FontPool() { return g_pool; }

FTFONT_API int ft_sinit(void *block, unsigned int size) { return g_pool.Init(block, size) ? 1 : 0; }

FTFONT_API FT_Error FT_Font_Init_FreeType(FT_Library *library)
{
    if (library == nullptr)
        return FT_Err_Invalid_Argument;
    *library = nullptr;
    FT_Memory memory = static_cast<FT_Memory>(g_pool.Alloc(sizeof(FT_MemoryRec_)));
    if (memory == nullptr)
        return FT_Err_Out_Of_Memory;
    memory->user = nullptr;
    memory->alloc = PoolAlloc;
    memory->free = PoolFree;
    memory->realloc = PoolRealloc;
    FT_Error error = FT_New_Library(memory, library);
    if (error) {
        g_pool.Free(memory);
        return error;
    }
    FT_Add_Default_Modules(*library);
    g_libraryMemory.emplace_back(*library, memory);
    return 0;
}

FTFONT_API FT_Error FT_Font_Done_FreeType(FT_Library library)
{
    if (library == nullptr)
        return FT_Err_Invalid_Library_Handle;
    // The library closes its faces; a font object on it must forget its face
    // rather than close it a second time later.
    FtFontForgetLibrary(library);
    for (size_t i = 0; i < g_libraryMemory.size(); ++i) {
        if (g_libraryMemory[i].first != library)
            continue;
        const FT_Error error = FT_Done_Library(library);
        if (error)
            return error;
        g_pool.Free(g_libraryMemory[i].second);
        g_libraryMemory.erase(g_libraryMemory.begin() + static_cast<std::ptrdiff_t>(i));
        return 0;
    }
    // A library started by FreeType itself owns a system-heap memory object.
    return FT_Done_FreeType(library);
}
