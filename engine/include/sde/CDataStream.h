/*
 * CDataStream.h — the byte streams the record system reads its record
 * sets through: a memory stream (owning a buffer or viewing a part of
 * another memory stream) and a file-backed stream that reads one data-file
 * slot through the process-wide data-file table.
 *
 * Shares: a stream counts its holders (the record sets, and every memory
 * view of it).  A holder takes a share with AddShare and lets it go with
 * ReleaseShare; the release that brings the count to 0 deletes the stream.
 * A view holds a share of the stream it views, so it may outlive every
 * other holder of its parent without reading freed memory.  A stream
 * nobody has taken a share of belongs to its creator (delete it directly);
 * a creator that cuts views takes its own share first, since the last
 * view to go deletes the parent.
 *
 * Memory streams never read or cut past their own bytes: Read past the end
 * fails and keeps the position, SubStream refuses ranges that leave the
 * buffer (also when offset + length overflows), Seek refuses positions
 * beyond the size.
 *
 * Units: bytes.  Threads: a stream is used by one thread at a time; a
 * file-backed stream only while its record table is open (its block is
 * then the table's current block).
 */
#ifndef SDE_CDATASTREAM_H
#define SDE_CDATASTREAM_H
#include "platform/Types.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMemDataStream;

class CDataStream : public CMHeapObject {
 public:
  /* Length argument of SubStream meaning "up to the end". */
  static const unsigned kToEnd = 0xFFFFFFFFu;

  virtual ~CDataStream() {}
  /* Gives the stream an owned buffer of n bytes. */
  virtual BOOL Create(unsigned n) = 0;
  /* A new stream over [offset, offset + length) of this one, or null. */
  virtual CDataStream* SubStream(unsigned offset, unsigned length) = 0;
  /* Copies n bytes from the position and advances it by n. */
  virtual BOOL Read(void* dst, unsigned n) = 0;
  /* Absolute offset in the data file of the first byte; −1 in memory. */
  virtual int GetFileOffset() = 0;
  /* Shortens a view to n bytes. */
  virtual BOOL SetLength(unsigned n) = 0;
  /* Number of bytes, −1 when unknown. */
  virtual int GetSize() = 0;
  /* The first byte in memory, or null for a stream not in memory. */
  virtual unsigned char* GetBuffer() = 0;
  /* Gives up the buffer without freeing it (the caller takes it over). */
  virtual BOOL Detach() = 0;
  virtual unsigned GetPos() { return m_nPos; }
  virtual BOOL Seek(unsigned pos) {
    m_nPos = pos;
    return TRUE;
  }
  /* The stream whose buffer a view shares, else null. */
  virtual CDataStream* GetParent() = 0;
  /* This stream when its bytes are in memory, else null: lets a reader
   * copy from the buffer directly instead of through Seek and Read. */
  virtual CMemDataStream* AsMemory() { return nullptr; }

  int GetShareCount() const { return m_nShare; }
  void AddShare() { ++m_nShare; }
  /* Lets one share go; deletes the stream when none is left. */
  static void ReleaseShare(CDataStream* stream);

 protected:
  unsigned m_nPos = 0;
  int m_nShare = 0;
};

class CMemDataStream : public CDataStream {
 public:
  CMemDataStream() {}
  ~CMemDataStream() override;
  CMemDataStream(const CMemDataStream&) = delete;
  CMemDataStream& operator=(const CMemDataStream&) = delete;

  BOOL Create(unsigned n) override;
  CDataStream* SubStream(unsigned offset, unsigned length) override;
  BOOL Read(void* dst, unsigned n) override;
  int GetFileOffset() override { return -1; }
  /* Only a view accepts it, and only within the bytes it was cut with. */
  BOOL SetLength(unsigned n) override;
  int GetSize() override { return static_cast<int>(m_nSize); }
  unsigned char* GetBuffer() override { return m_pBuffer; }
  BOOL Detach() override;
  BOOL Seek(unsigned pos) override;
  CDataStream* GetParent() override { return m_pParent; }
  CMemDataStream* AsMemory() override { return this; }
  /* Reads n bytes that another owner keeps (a mapped file) in place: the
   * stream neither frees them nor hands them over (Detach fails), and must
   * not outlive them.  FALSE when the stream has a buffer already. */
  BOOL Borrow(const unsigned char* bytes, unsigned n);
  /* The n bytes at pos, or null when they are not all in the buffer (the
   * bounds Seek and Read check), without moving the position. */
  const unsigned char* BytesAt(unsigned pos, unsigned n) const {
    return m_pBuffer && pos <= m_nSize && n <= m_nSize - pos ? m_pBuffer + pos : nullptr;
  }
  unsigned Size() const { return m_nSize; }

 private:
  unsigned m_nSize = 0;
  unsigned char* m_pBuffer = nullptr;
  CMemDataStream* m_pParent = nullptr;
  unsigned m_nCutSize = 0;  // a view's size when it was cut: SetLength's bound
  bool m_bBorrowed = false;
};

class CFileDataStream : public CDataStream {
 public:
  CFileDataStream(int slot, unsigned baseOffset) : m_nSlot(slot), m_nBase(baseOffset) {}
  ~CFileDataStream() override {}

  BOOL Create(unsigned) override { return FALSE; }
  /* Length kToEnd: a file stream further in; else the bytes read into a
   * new memory stream. */
  CDataStream* SubStream(unsigned offset, unsigned length) override;
  BOOL Read(void* dst, unsigned n) override;
  int GetFileOffset() override { return static_cast<int>(m_nBase); }
  BOOL SetLength(unsigned) override { return FALSE; }
  /* The slot's length minus the base offset, −1 when unknown. */
  int GetSize() override;
  unsigned char* GetBuffer() override { return nullptr; }
  BOOL Detach() override { return FALSE; }
  CDataStream* GetParent() override { return nullptr; }
  int GetSlot() const { return m_nSlot; }

 private:
  int m_nSlot;
  unsigned m_nBase;
};

}  // namespace sde

#endif  // SDE_CDATASTREAM_H
