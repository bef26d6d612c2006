/*
 * Squeezel.cpp — LZO blocks and zip entries into memory.
 */
#include "squeezel/Squeezel.h"

#include <lzo/lzo1x.h>
#include <unzip.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace {

// This bound holds even when a caller asks for more. At 256 MiB a size also fits the unsigned
// count that ExtractEntry passes to unzReadCurrentFile.
constexpr unsigned long kMaxEntrySize = 256ul << 20;
// 1 GiB, which fits a DWORD. The archive is held in memory whole, so this also bounds what
// ReadWholeFile allocates.
constexpr DWORD kMaxArchiveSize = 1024u << 20;

// lzo_init runs once however many threads arrive together, and its result is kept: after a failure
// each later call gives false without another try.
bool LzoReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
  return ready;
}

/* The archive read whole, served to minizip through its file hooks. */
struct MemoryArchive {
  // Both hooks and ExtractEntry rely on pos never passing bytes.size(); the subtractions in
  // ArchiveRead and ArchiveSeek would wrap otherwise.
  std::string bytes;
  size_t pos = 0;
};

// The opaque pointer is the MemoryArchive itself and is handed back as the stream, so the file
// name goes unused. A mode other than plain reading is refused.
voidpf ZCALLBACK ArchiveOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  static_cast<MemoryArchive*>(opaque)->pos = 0;
  return opaque;
}

// Near the end the count is cut to what is left: with 10 bytes left, a request for 64 copies 10
// and returns 10.
uLong ZCALLBACK ArchiveRead(voidpf, voidpf stream, void* buf, uLong size) {
  MemoryArchive* a = static_cast<MemoryArchive*>(stream);
  const size_t left = a->bytes.size() - a->pos;
  const size_t n = size < left ? size : left;
  std::memcpy(buf, a->bytes.data() + a->pos, n);
  a->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK ArchiveWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK ArchiveTell(voidpf, voidpf stream) { return static_cast<MemoryArchive*>(stream)->pos; }

long ZCALLBACK ArchiveSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  MemoryArchive* a = static_cast<MemoryArchive*>(stream);
  ZPOS64_T base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = a->pos;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = a->bytes.size();
  else if (origin != ZLIB_FILEFUNC_SEEK_SET)
    return -1;
  // Comparing against the room behind base, instead of adding first, keeps a huge offset from
  // wrapping round to a small position. With 100 bytes and base 40, offset 60 lands on the end and
  // 61 fails, leaving pos as it was.
  if (offset > a->bytes.size() - base) return -1;
  a->pos = static_cast<size_t>(base + offset);
  return 0;
}

// Nothing to release: the MemoryArchive belongs to ExtractEntry's stack frame.
int ZCALLBACK ArchiveClose(voidpf, voidpf) { return 0; }
int ZCALLBACK ArchiveError(voidpf, voidpf) { return 0; }

bool ReadWholeFile(HANDLE file, std::string& bytes) {
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // INVALID_FILE_SIZE can also be a real low half, so the last error decides; a non-zero high half
  // means 4 GiB or more.
  if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 || size > kMaxArchiveSize) return false;
  bytes.resize(size);
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    // A read of 0 bytes before the size is reached means the file ended early; without that test
    // the loop would not end.
    if (!ReadFile(file, &bytes[done], size - done, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

// Takes over the open handle and closes it on success and failure alike. It writes to out only on
// success, so callers clear out first.
int ExtractEntry(HANDLE file, const char* entryName, unsigned long maxSize, UNZIP_MEMORY* out) {
  MemoryArchive archive;
  const bool read = ReadWholeFile(file, archive.bytes);
  CloseHandle(file);
  if (!read) return 0;

  zlib_filefunc64_def hooks = {ArchiveOpen, ArchiveRead, ArchiveWrite, ArchiveTell,
                               ArchiveSeek, ArchiveClose, ArchiveError, &archive};
  unzFile zip = unzOpen2_64("", &hooks);
  if (!zip) return 0;
  int ok = 0;
  unz_file_info64 info;
  // The order matters: the entry must be located before its info is read, and the claimed size is
  // checked before anything is allocated or inflated. The 2 asks minizip to ignore letter case.
  if (unzLocateFile(zip, entryName, 2) == UNZ_OK &&
      unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
      info.uncompressed_size <= maxSize && unzOpenCurrentFile(zip) == UNZ_OK) {
    const unsigned long size = static_cast<unsigned long>(info.uncompressed_size);
    // The extra byte holds the closing NUL and keeps the request non-zero for an empty entry,
    // whose data is then a real pointer too.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(size + 1));
    if (data) {
      unsigned long done = 0;
      int got = 1;
      while (done < size && (got = unzReadCurrentFile(zip, data + done, static_cast<unsigned>(size - done))) > 0)
        done += static_cast<unsigned long>(got);
      // One more read must report the end: an entry longer than its
      // directory says is corrupt.
      unsigned char probe;
      const bool complete = done == size && got >= 0 && unzReadCurrentFile(zip, &probe, 1) == 0;
      // Closing checks the CRC once the whole entry has been read.
      if (unzCloseCurrentFile(zip) == UNZ_OK && complete) {
        data[size] = 0;
        out->data = data;
        out->size = size;
        ok = 1;
      } else {
        std::free(data);
      }
    } else {
      unzCloseCurrentFile(zip);
    }
  }
  unzClose(zip);
  return ok;
}

}  // namespace

int Lzo_DecompToMem(unsigned char* dst, unsigned long* dstLen, const unsigned char* src, unsigned long srcLen) {
  if (!dst || !dstLen || !src || !LzoReady()) return 0;
  // Goes in as the capacity of dst and comes back as the bytes produced. The local copy leaves
  // *dstLen unchanged on failure.
  lzo_uint produced = *dstLen;
  const int rc = lzo1x_decompress_safe(src, srcLen, dst, &produced, nullptr);
  if (rc != LZO_E_OK) return 0;
  *dstLen = produced;
  return 1;
}

int Unzip_FileToMemory(const char* zipPath, const char* entryName, UNZIP_MEMORY* out) {
  if (!out) return 0;
  // Cleared before the other checks, so each later failure leaves out empty.
  out->size = 0;
  out->data = nullptr;
  if (!zipPath || !entryName) return 0;
  HANDLE file = CreateFileA(zipPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  return ExtractEntry(file, entryName, kMaxEntrySize, out);
}

int Unzip_FileToMemory(const wchar_t* zipPath, const char* entryName, UNZIP_MEMORY* out) {
  if (!out) return 0;
  out->size = 0;
  out->data = nullptr;
  if (!zipPath || !entryName) return 0;
  HANDLE file = CreateFile(zipPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  return ExtractEntry(file, entryName, kMaxEntrySize, out);
}

int Unzip_FileToMemoryLimited(const char* zipPath, const char* entryName, unsigned long maxSize,
                              UNZIP_MEMORY* out) {
  if (!out) return 0;
  out->size = 0;
  out->data = nullptr;
  if (!zipPath || !entryName) return 0;
  HANDLE file = CreateFileA(zipPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The smaller bound wins: a maxSize of ~0ul still gives 256 MiB.
  return ExtractEntry(file, entryName, maxSize < kMaxEntrySize ? maxSize : kMaxEntrySize, out);
}

// Pairs with the malloc in ExtractEntry, so the data must not be released with delete.
void Unzip_FreeMemory(void* data) { std::free(data); }
