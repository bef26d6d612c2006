/*
 * CFontPool.h — the fixed memory block that FreeType allocates from.
 *
 * The font library hands FreeType a memory object over one process-wide pool
 * (installed once by ft_sinit), so font rendering never touches the system
 * heap or the engine heap and cannot exhaust or fragment either.  The class
 * can also be instantiated on its own block (the tests do).
 *
 * Layout: every block, free or allocated, starts with a 16-byte header
 * {next free block, size of the data area}; the data area follows and is
 * 16-byte aligned.  Request sizes round up to 16.
 *
 *   pool start (aligned up to 16)                                   pool end
 *   | hdr | free data ........ | hdr | used | hdr | free ... | hdr | used |
 *
 * Allocation is first fit, cut from the high end of the free block, so the
 * free block keeps its place in the list.
 *
 * Invariants:
 *   1. The free list is in ascending address order.
 *   2. No two free blocks touch: freeing merges with both neighbours.
 *   3. Headers and data areas tile the pool exactly: the sum over all blocks
 *      of (header + size) is the usable pool size.
 *   4. A free block's remainder after a split is at least kMinSplit bytes;
 *      smaller remainders are handed out with the block.
 *
 * Threads: none; callers serialise all use (the engine's font mutex).
 */
#ifndef FONTS_CFONTPOOL_H
#define FONTS_CFONTPOOL_H

#include <cstddef>
#include <cstdint>

class CFontPool {
public:
    static constexpr size_t kHeader = 16;   // bytes of a block header
    static constexpr size_t kAlign = 16;    // alignment of every data area
    static constexpr size_t kMinSplit = 32; // smaller remainders are not split off
    static constexpr size_t kMinPool = 80;  // smallest pool ft_sinit accepts

    CFontPool() = default;
    CFontPool(const CFontPool &) = delete;
    CFontPool &operator=(const CFontPool &) = delete;

    // Installs the pool on `size` bytes at `block` (kept, not owned).
    // False when already installed, block is null or size < kMinPool, or
    // nothing usable is left after aligning the start.
    bool Init(void *block, size_t size);
    bool IsInstalled() const { return m_size != 0; }

    // At least `size` bytes, 16-byte aligned; null for 0, no pool or no room.
    void *Alloc(size_t size);
    // count × size zeroed bytes; null on overflow or no room.
    void *Calloc(size_t count, size_t size);
    // Always moves: a new block gets min(old, new) bytes and the old one is
    // freed.  A null block allocates; on failure the old block stays valid.
    void *Realloc(void *block, size_t size);
    // Returns a block; null, a foreign pointer or no pool do nothing.
    void Free(void *block);

    // Data-area size of an allocated block (its header's size word).
    size_t BlockSize(const void *block) const;

    // Introspection for tests and diagnostics.
    size_t UsableSize() const { return m_size; }      // aligned pool bytes
    size_t FreeBlockCount() const;
    size_t FreeBytes() const;                         // data bytes of free blocks
    size_t LargestFree() const;
    bool CheckInvariants() const;

private:
    struct Header {
        Header *next;   // next free block (free blocks only)
        size_t size;    // data bytes after this header
    };
    static_assert(sizeof(Header) == kHeader, "header keeps data areas 16-byte aligned");

    bool Owns(const void *block) const;

    unsigned char *m_base = nullptr; // aligned start
    size_t m_size = 0;               // usable bytes from m_base; 0 while uninstalled
    Header *m_free = nullptr;        // head of the address-ordered free list
};

#endif // FONTS_CFONTPOOL_H
