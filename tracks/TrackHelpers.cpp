// Path and date-time text helpers of the track library.
#include "TrackHelpers.h"

#include <cwchar>
#include <vector>

#include "TextConv.h"
#include "platform/Files.h"
#include "platform/Module.h"

// Builds the paths of the track library's files, converts between multibyte and wide text, and
// splits date-time text into calendar fields. Paths start at \SDMMC when card is nonzero, else at
// the folder of the running program.
const std::string g_strLogFileName = "Log.dat";
const std::string g_strTrackFileExt = "gpx";
const std::string g_strTrackSubFolder = "Track";

namespace {

constexpr size_t kMaxPathChars = 259;

std::wstring ToWide(const std::string& s) {
  std::vector<wchar_t> buf(s.size() + 1, 0);
  xA2W_s(s.c_str(), static_cast<int>(s.size()), buf.data(), buf.size());
  return buf.data();
}

std::string ToNarrow(const std::wstring& w) {
  // Two bytes for each wide character, as a double-byte code page may need, plus the terminator.
  std::vector<char> buf(w.size() * 2 + 1, 0);
  xW2A_s(w.c_str(), static_cast<int>(w.size()), buf.data(), buf.size());
  return buf.data();
}

// Leading decimal value as _wtoi reads it: blanks, a sign, digits.
WORD LeadingValue(const std::wstring& s) {
  return static_cast<WORD>(std::wcstol(s.c_str(), nullptr, 10));
}

}  // namespace

int CheckDirectoryExist(const std::wstring& path) {
  // A path of 260 characters or more counts as no directory, without a search.
  if (path.size() > kMaxPathChars) return 0;
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(path.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

std::wstring GetInitGlobalPath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileName(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    // A path that does not fit is cut and n reaches about the buffer's size, so the buffer is
    // doubled and the call repeated: from 260, a length of 259 or more tries again with 520.
    if (n < buf.size() - 1) break;
    buf.resize(buf.size() * 2);
  }
  std::wstring full = buf.data();
  const size_t slash = full.rfind(L'\\');
  // The folder comes without its trailing backslash, which the callers add.
  return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

std::wstring FileAbsolutPathW(const std::wstring& fileName, int card) {
  const std::wstring folder = card ? std::wstring(L"\\SDMMC") : GetInitGlobalPath();
  return folder + L"\\" + fileName;
}

std::wstring FileAbsolutPathW(const std::string& fileName, int card) {
  return FileAbsolutPathW(ToWide(fileName), card);
}

std::string FileAbsolutPath(const std::string& fileName, int card) {
  const std::wstring folder = card ? std::wstring(L"\\SDMMC") : GetInitGlobalPath();
  return ToNarrow(folder) + "\\" + fileName;
}

int GetFileExtName(const std::wstring& path, std::wstring& ext) {
  const size_t dot = path.rfind(L'.');
  // Without a dot, ext keeps its old value.
  if (dot == std::wstring::npos) return 0;
  ext = path.substr(dot + 1);
  return 1;
}

void ChangeStringToCString(std::wstring& out, const std::string& in) {
  std::vector<wchar_t> buf(kMaxPathChars + 1, 0);
  xA2W_s(in.c_str(), static_cast<int>(in.size()), buf.data(), buf.size());
  out = buf.data();
}

void DTSTR2SYS(std::wstring text, SYSTEMTIME& st) {
  const size_t t = text.find(L'T');
  // Text without a T leaves st as the caller set it.
  if (t == std::wstring::npos) return;
  std::wstring date = text.substr(0, t);
  std::wstring time = text.substr(t + 1);
  size_t p = date.find(L'-');
  if (p != std::wstring::npos) {
    st.wYear = LeadingValue(date.substr(0, p));
    date = date.substr(p + 1);
    p = date.find(L'-');
    if (p != std::wstring::npos) {
      st.wMonth = LeadingValue(date.substr(0, p));
      date = date.substr(p + 1);
    }
  }
  // The day is what remains after the second dash: "2024-05-06" gives 2024, 5 and 6.
  st.wDay = LeadingValue(date);
  p = time.find(L':');
  if (p != std::wstring::npos) {
    st.wHour = LeadingValue(time.substr(0, p));
    time = time.substr(p + 1);
    p = time.find(L':');
    if (p != std::wstring::npos) {
      st.wMinute = LeadingValue(time.substr(0, p));
      time = time.substr(p + 1);
    }
  }
  // The number ends at the first non-digit, so "09Z" and "09.5Z" both give 9. wMilliseconds and
  // wDayOfWeek are not set here.
  st.wSecond = LeadingValue(time);
}
