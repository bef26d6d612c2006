/*
 * Resource.h — resource packs: the system's images and texts as a data file,
 * read through the resource functions of the device's API.
 *
 * A resource pack ("Respack.rpk") is opened by device path with
 * LoadLibraryEx(path, NULL, LOAD_LIBRARY_AS_DATAFILE) and closed with
 * FreeLibrary.  It holds data only; nothing in it is ever run.  Its resources
 * are found by type and numeric id: bitmaps (RT_BITMAP, a device-independent
 * bitmap without the file header), string blocks (RT_STRING, block n holding
 * ids 16(n−1) … 16n−1 as 16 length-prefixed UTF-16LE strings) and resources
 * of named types ("PNG").  The container is described in resources/README.md.
 *
 * Safety: a pack is read whole (at most 64 MiB) and checked when it is
 * opened: header, type names, directory order and every payload's range.  A
 * bitmap or string block is checked again when it is decoded; nothing reads
 * outside the pack's bytes.  A damaged pack is refused with ERROR_BAD_FORMAT
 * and a reason (platform::LastPackError).
 *
 * Handles: a pack's HMODULE is a number of its own table (never a library's
 * handle and never reused), so a stale handle fails with ERROR_INVALID_HANDLE.
 * An HGLOBAL from LoadResource points at the payload inside the pack and stays
 * valid until the pack is freed.
 *
 * Threads: all functions may be called from any thread (one internal mutex);
 * a pack must not be freed while another thread reads its payloads.
 */
#ifndef PLATFORM_RESOURCE_H
#define PLATFORM_RESOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

/* The resource of a type and a name in a pack.  Names and types are numbers
 * (MAKEINTRESOURCE, or "#123") or, for types, names ("PNG", compared without
 * case).  All resources of a pack carry one language; the first match is
 * returned.  Null with ERROR_RESOURCE_TYPE_NOT_FOUND / _NAME_NOT_FOUND, or
 * ERROR_INVALID_HANDLE for a module that is no open pack. */
PLATFORM_API HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type);
/* The payload of a found resource (a pointer into the pack); null when the
 * resource does not belong to the module. */
PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
/* The payload's size in bytes; 0 when the resource does not belong to the
 * module. */
PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
/* The payload's first byte; null unless data is a payload of an open pack. */
PLATFORM_API LPVOID LockResource(HGLOBAL data);

/* A DIB section of the pack's bitmap at its stored depth (1 or 8 bits with
 * their colour table, 24 or 32 bits), rows as stored.  Null when the bitmap
 * is missing (ERROR_RESOURCE_NAME_NOT_FOUND) or damaged (ERROR_BAD_FORMAT).
 * The caller deletes it with DeleteObject. */
PLATFORM_API HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name);

/* Copies string id of the pack's string table into buffer: at most
 * capacity − 1 characters, then a terminating zero.  Returns the number of
 * characters copied; 0 (and an empty buffer when capacity > 0) when the
 * string is missing or empty, the pack is damaged or capacity < 1. */
PLATFORM_API int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);

namespace platform {

/* Why the last pack open or decode on this thread failed ("" after none). */
PLATFORM_API const std::string& LastPackError();

/* Writes the pack container byte for byte (the pack builder and tests).
 * Resources may be added in any order; the directory is sorted by type,
 * id and language.  Ids are 1 … 65535; a repeated (type, id, language) or a
 * bad type name makes Build fail. */
class PLATFORM_API PackWriter {
 public:
  void Add(WORD type, WORD id, WORD language, std::vector<uint8_t> data);
  void AddNamed(const std::wstring& typeName, WORD id, WORD language, std::vector<uint8_t> data);
  /* The pack's bytes; false with a reason in error. */
  bool Build(std::vector<uint8_t>& out, std::string& error) const;

 private:
  struct Item {
    std::wstring typeName;  // empty: numeric type
    WORD type;
    WORD id;
    WORD language;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items_;
};

/* Packs at most this many bytes are opened. */
constexpr size_t kMaxPackBytes = 64u << 20;

namespace resources {
/* Opens a pack by device path (LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE
 * comes here); null with the error set on failure. */
PLATFORM_API HMODULE OpenPack(LPCWSTR devicePath);
/* True when module is a pack handle (then closed); false for anything else. */
PLATFORM_API bool ClosePack(HMODULE module);
/* The device path a pack was opened with; false when module is no pack. */
PLATFORM_API bool PackPath(HMODULE module, std::wstring& devicePath);
}  // namespace resources

}  // namespace platform

#endif /* PLATFORM_RESOURCE_H */
