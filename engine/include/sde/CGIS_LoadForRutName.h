/*
 * CGIS_LoadForRutName.h — road names (loader kind 0): long names from
 * "data.r1" and short names (route references) from "data.r2".
 *
 *   data.r1 entry: u8 L (UTF-16 units; 0 no name), L UTF-16LE units
 *   data.r2 entry: u8 L (bytes, below 120), L bytes of code page 936
 *
 * data.r1 is read where an offset points, through a file kept open until
 * CloseFile (the refresh); data.r2 is read whole into memory on first need.
 * Both are dropped when the data set is replaced, and read from the new
 * one on the next call.  Names come back as wchar_t text, NUL-terminated.
 *
 * Errors: 2 no path or file not openable; 5 out of memory.  A seek or
 * short read gives false without a code.
 *
 * Threads: every call takes the loader's lock (the draw thread, the search
 * threads, routing and the refresh's CloseFile may meet).
 */
#ifndef SDE_CGIS_LOADFORRUTNAME_H
#define SDE_CGIS_LOADFORRUTNAME_H

#include <cstddef>
#include <mutex>

#include "sde/CMFile.h"
#include "sde/IGIS_Tool.h"
#include "sde/IMemoryMng.h"

namespace sde {

class CMapDataMng;

/* Byte count in, buffer out (the map view passes BlockMemAlloc). */
typedef void* (*PFN_NAME_ALLOC)(size_t bytes);

class CGIS_LoadForRutName : public IGIS_Tool {
 public:
  /* Short names are below this many bytes. */
  static const int kMaxShortName = 120;
  /* Largest data.r2 read into memory. */
  static const unsigned long kMaxShortFile = 64ul << 20;

  explicit CGIS_LoadForRutName(CMapDataMng* owner);
  ~CGIS_LoadForRutName() override;

  /* The name at byte `offset` of data.r1.  name null: a new buffer of
   * L + 1 units from `memory` (or the engine heap without one); name not
   * null: written there, which must hold 256 units (any name fits).
   * length: the characters.  L = 0 gives false. */
  bool ReadName(int offset, wchar_t*& name, unsigned char& length, IMemoryMng* memory, EnSysErrorCode& error);
  /* The same with a caller's allocation function; false at once without
   * one. */
  bool ReadName(int offset, wchar_t*& name, unsigned char& length, PFN_NAME_ALLOC alloc, EnSysErrorCode& error);
  /* The same into `buffer` of `capacity` units: false, nothing written,
   * when the name and its NUL do not fit. */
  bool ReadName(int offset, wchar_t* buffer, int capacity, unsigned char& length, EnSysErrorCode& error);
  /* The short name at byte `position` of data.r2: a new buffer of L + 1
   * units (from `memory` or the engine heap), length = L.  False, with
   * nothing allocated, when the position or its L bytes lie outside the
   * file or L >= 120. */
  bool ReadShortName(int position, wchar_t*& name, unsigned char& length, IMemoryMng* memory,
                     EnSysErrorCode& error);
  /* Closes data.r1; the next read opens it again. */
  void CloseFile();

 private:
  /* Reads the entry at offset into units (L UTF-16 units); false with
   * error set when the file is missing, false without when the read is
   * short. */
  bool ReadEntry(int offset, unsigned char& units, unsigned char* text, EnSysErrorCode& error);
  void CheckGeneration();
  bool LoadShortNames(EnSysErrorCode& error);

  CMapDataMng* m_pOwner;
  void* m_pBuffer;  // kept for the road objects' use; not filled here
  unsigned char* m_pShort;
  unsigned long m_nShort;
  CMFile m_file;
  std::mutex m_lock;
  unsigned m_nGeneration;
};

/* Decodes `units` UTF-16LE units at `text` into `out` (joining surrogate
 * pairs), NUL-terminated; out must hold units + 1.  Returns the characters
 * written. */
int DecodeNameUtf16(const unsigned char* text, int units, wchar_t* out);

}  // namespace sde

#endif  // SDE_CGIS_LOADFORRUTNAME_H
