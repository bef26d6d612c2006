/*
 * Squeezel.h — the platform's decompression library.
 *
 * Called by the map engine: Lzo_DecompToMem for LZO-compressed shape-data
 * blocks, Unzip_FileToMemory / Unzip_FreeMemory for the entries of the
 * vehicle icon zip packs.  A thin layer over liblzo2 (the safe LZO1X
 * decompressor) and zlib's minizip.
 *
 * Units: sizes in bytes.  Paths are device paths (resolved inside the device
 * root by the platform's file layer); the narrow form takes code page 936.
 * Zip entry names are compared without regard to ASCII letter case.
 * Input is untrusted: a short, corrupt or oversized input fails (result 0),
 * never reads or writes past a buffer.
 * Threads: all functions are re-entrant.
 */
#ifndef SQUEEZEL_SQUEEZEL_H
#define SQUEEZEL_SQUEEZEL_H

#include <cstddef>

#define SQUEEZEL_API __attribute__((visibility("default")))

/* One extracted zip entry; data is released with Unzip_FreeMemory. */
struct UNZIP_MEMORY {
  unsigned long size;
  unsigned char* data;
};

/* Decompresses one LZO1X block of srcLen bytes into dst, whose capacity is
 * *dstLen; on success *dstLen is the number of bytes produced and the result
 * is 1.  A block that is corrupt, does not fit, or leaves input unread gives
 * 0 (the contents of dst are then unspecified). */
SQUEEZEL_API int Lzo_DecompToMem(unsigned char* dst, unsigned long* dstLen, const unsigned char* src,
                                 unsigned long srcLen);

/* Extracts the entry `entryName` of the zip archive at `zipPath` into memory
 * (stored or deflated entries; the CRC is checked).  1 on success with
 * out->data (never null, NUL-padded by one byte past the size) and
 * out->size; 0 otherwise with out cleared.  Entries above 256 MiB fail. */
SQUEEZEL_API int Unzip_FileToMemory(const char* zipPath, const char* entryName, UNZIP_MEMORY* out);
SQUEEZEL_API int Unzip_FileToMemory(const wchar_t* zipPath, const char* entryName, UNZIP_MEMORY* out);

/* Unzip_FileToMemory with a caller's bound: an entry whose directory claims
 * more than maxSize bytes is refused before any memory is taken for it, and
 * no more than maxSize + 1 bytes are ever inflated, so an archive cannot
 * make the reader inflate without limit whatever its headers say. */
SQUEEZEL_API int Unzip_FileToMemoryLimited(const char* zipPath, const char* entryName, unsigned long maxSize,
                                           UNZIP_MEMORY* out);

/* Releases the data of Unzip_FileToMemory; null is ignored. */
SQUEEZEL_API void Unzip_FreeMemory(void* data);

#endif  // SQUEEZEL_SQUEEZEL_H
