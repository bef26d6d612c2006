/*
 * CVlFile.cpp — see sde/CVlFile.h.
 */
#include "sde/CVlFile.h"

#include "foundation/io/EnginePath.h"
#include "platform/Files.h"

namespace sde {

namespace {

// Gives the engine a file object over a buffered C stream, opened in binary mode for reading or
// for writing from scratch. Byte paths pass through OpenMb, which yields null when the path cannot
// be widened. Each Open or Create closes the former stream first, and m_pFile is null whenever
// none is open. The positioned calls seek and then use Read or Write, which return the bytes
// moved.
FILE* OpenMb(const char* path, const wchar_t* mode) {
  wchar_t wide[kMaxEnginePath];
  return MbPathToWide(path, wide) ? _wfopen(wide, mode) : nullptr;
}

}  // namespace

CVlFile::~CVlFile() { Close(); }

int CVlFile::Open(const wchar_t* path) {
  Close();
  m_pFile = path ? _wfopen(path, L"rb") : nullptr;
  return GetIsOpen();
}

int CVlFile::Open(const char* path) {
  Close();
  m_pFile = OpenMb(path, L"rb");
  return GetIsOpen();
}

int CVlFile::Create(const wchar_t* path) {
  Close();
  m_pFile = path ? _wfopen(path, L"wb") : nullptr;
  return GetIsOpen();
}

int CVlFile::Create(const char* path) {
  Close();
  m_pFile = OpenMb(path, L"wb");
  return GetIsOpen();
}

unsigned long CVlFile::Read(void* buffer, unsigned long length) {
  if (!buffer || length == 0 || !m_pFile) return 0;
  return std::fread(buffer, 1, length, m_pFile);
}

unsigned long CVlFile::Write(const void* buffer, unsigned long length) {
  if (!buffer || length == 0 || !m_pFile) return 0;
  return std::fwrite(buffer, 1, length, m_pFile);
}

unsigned long CVlFile::ReadFile(unsigned long offset, void* buffer, unsigned long length) {
  // A failed seek returns 0 without reading, so bytes from the wrong place never reach the buffer.
  return SetCursorTo(offset) ? Read(buffer, length) : 0;
}

unsigned long CVlFile::WriteFile(unsigned long offset, const void* buffer, unsigned long length) {
  return SetCursorTo(offset) ? Write(buffer, length) : 0;
}

int CVlFile::SetCursorTo(unsigned long offset) {
  return (m_pFile && fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET) == 0) ? 1 : 0;
}

unsigned long CVlFile::GetFilePos() {
  if (!m_pFile) return 0;
  const off_t pos = ftello(m_pFile);
  return pos < 0 ? 0 : static_cast<unsigned long>(pos);
}

unsigned long CVlFile::GetFileLength() {
  if (!m_pFile) return 0;
  // The length is found by seeking to the end, so the position is saved here and put back
  // afterwards; otherwise the next Read would start at the end.
  const off_t pos = ftello(m_pFile);
  if (pos < 0 || fseeko(m_pFile, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(m_pFile);
  fseeko(m_pFile, pos, SEEK_SET);
  return end < 0 ? 0 : static_cast<unsigned long>(end);
}

void CVlFile::Close() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
}

}  // namespace sde
