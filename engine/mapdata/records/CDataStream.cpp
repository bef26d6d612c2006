/*
 * CDataStream.cpp — memory and file-backed streams of the record system.
 */
#include "sde/CDataStream.h"

#include <cstring>
#include <new>

#include "sde/CDataFileTable.h"

namespace sde {

// Holds the bytes that record sets read, in memory or through a slot of the shared CDataFileTable.
// Ownership runs by share counts: a memory view cut by SubStream points into its parent's buffer
// and keeps a share of the parent, and ReleaseShare deletes a stream once its count falls to zero
// or below. A file stream keeps a slot, a base and a position, and asks the table for the bytes at
// each read.
void CDataStream::ReleaseShare(CDataStream* stream) {
  if (stream && --stream->m_nShare <= 0) delete stream;
}

CMemDataStream::~CMemDataStream() {
  // A view's pointer lies inside its parent's allocation, so it gives back its share and frees
  // nothing itself.
  if (m_pParent) {
    ReleaseShare(m_pParent);
  } else if (m_pBuffer && !m_bBorrowed) {
    EngineHeapFree(m_pBuffer);
  }
}

BOOL CMemDataStream::Borrow(const unsigned char* bytes, unsigned n) {
  if (m_pBuffer || m_pParent || !bytes) return FALSE;
  // Never written: the record sets only read their streams.
  m_pBuffer = const_cast<unsigned char*>(bytes);
  m_nSize = n;
  m_nPos = 0;
  m_bBorrowed = true;
  return TRUE;
}

BOOL CMemDataStream::Create(unsigned n) {
  if (m_pBuffer || m_pParent) return FALSE;
  m_pBuffer = static_cast<unsigned char*>(EngineHeapAlloc(n));
  if (!m_pBuffer) return FALSE;
  m_nSize = n;
  m_nPos = 0;
  return TRUE;
}

CDataStream* CMemDataStream::SubStream(unsigned offset, unsigned length) {
  // An offset equal to the size is refused. With 100 bytes and offset 90, a length of 10 fits, 11
  // fails and kToEnd gives 10.
  if (!m_pBuffer || offset >= m_nSize) return nullptr;
  unsigned rest = m_nSize - offset;
  if (length != kToEnd) {
    if (length > rest) return nullptr;
    rest = length;
  }
  CMemDataStream* view = new CMemDataStream();
  if (!view) return nullptr;
  view->m_pBuffer = m_pBuffer + offset;
  view->m_nSize = rest;
  view->m_nCutSize = rest;
  view->m_pParent = this;
  AddShare();
  return view;
}

BOOL CMemDataStream::Read(void* dst, unsigned n) {
  if (!m_pBuffer || !dst || m_nPos > m_nSize || n > m_nSize - m_nPos) return FALSE;
  std::memcpy(dst, m_pBuffer + m_nPos, n);
  m_nPos += n;
  return TRUE;
}

BOOL CMemDataStream::SetLength(unsigned n) {
  // m_nCutSize keeps the length at the cut, so a shortened view may grow again up to it.
  if (!m_pParent || n > m_nCutSize) return FALSE;
  m_nSize = n;
  if (m_nPos > n) m_nPos = n;
  return TRUE;
}

// Forgets an owned buffer without freeing it: the caller must have fetched the pointer first and
// owns it from then on.
BOOL CMemDataStream::Detach() {
  if (m_bBorrowed) return FALSE;
  if (m_pParent) ReleaseShare(m_pParent);
  m_nSize = 0;
  m_nCutSize = 0;
  m_pBuffer = nullptr;
  m_pParent = nullptr;
  m_nPos = 0;
  return TRUE;
}

BOOL CMemDataStream::Seek(unsigned pos) {
  if (pos > m_nSize) return FALSE;
  m_nPos = pos;
  return TRUE;
}

CDataStream* CFileDataStream::SubStream(unsigned offset, unsigned length) {
  if (offset > kToEnd - m_nBase) return nullptr;
  // An open end costs no read here; a given length is copied into memory at once.
  if (length == kToEnd) return new CFileDataStream(m_nSlot, m_nBase + offset);
  CDataFileTable* table = CDataFileTable::GetShared();
  if (!table || !table->Seek(m_nSlot, m_nBase + offset)) return nullptr;
  CMemDataStream* mem = new CMemDataStream();
  if (!mem) return nullptr;
  if (!mem->Create(length) || !table->Read(m_nSlot, mem->GetBuffer(), length)) {
    delete mem;
    return nullptr;
  }
  return mem;
}

BOOL CFileDataStream::Read(void* dst, unsigned n) {
  CDataFileTable* table = CDataFileTable::GetShared();
  if (!table || !dst || m_nPos > kToEnd - m_nBase) return FALSE;
  if (!table->Seek(m_nSlot, m_nBase + m_nPos) || !table->Read(m_nSlot, dst, n)) return FALSE;
  m_nPos += n;
  return TRUE;
}

int CFileDataStream::GetSize() {
  CDataFileTable* table = CDataFileTable::GetShared();
  if (!table) return -1;
  int length = table->GetLength(m_nSlot);
  if (length < 0) return -1;
  // Negative when the base lies past the end of the file; CRecordSet::IsEOF takes that as the end.
  return length - static_cast<int>(m_nBase);
}

}  // namespace sde
