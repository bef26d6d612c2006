/*
 * CGisDataDB.cpp — opening "User.data", its tables, and setting a damaged
 * file aside.
 */
#include "CGisDataDB.h"

#include "CControlCenter.h"
#include "platform/Clock.h"
#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "tabulon/CSqliteDB.h"
#include "userdata/UserDataSchema.h"

namespace {

// SQLite's primary result codes that mark a file as unusable (the low byte
// of an extended code).
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == kSqliteCorrupt || primary == kSqliteNotADatabase;
}

bool Exists(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CGisDataDB* CGisDataDB::s_instance = nullptr;
CSqliteDB* CGisDataDB::s_db = nullptr;
int CGisDataDB::s_lastError = 0;
std::wstring CGisDataDB::s_damagedPath;

CGisDataDB::~CGisDataDB() {
  delete s_db;
  s_db = nullptr;
}

CGisDataDB* CGisDataDB::Instance() {
  if (s_instance) return s_instance;
  s_instance = new CGisDataDB;
  if (LoadDB() < 0) ReloadDB();
  return s_instance;
}

void CGisDataDB::ReleaseInstance() {
  delete s_instance;  // closes the connection
  s_instance = nullptr;
  delete s_db;
  s_db = nullptr;
  s_lastError = 0;
  s_damagedPath.clear();
}

std::wstring CGisDataDB::GetDBPath() {
  const wchar_t* folder = CControlCenter::Instance()->GetUserDataPath();
  return std::wstring(folder ? folder : L"") + L"\\User.data";
}

std::wstring CGisDataDB::GetDamagedPath() { return s_damagedPath; }

int CGisDataDB::Fail(int result) {
  s_lastError = s_db ? s_db->GetLastErrorCode() : 0;
  delete s_db;
  s_db = nullptr;
  return result;
}

int CGisDataDB::LoadDB() {
  if (s_db) return -1;
  const std::wstring path = GetDBPath();
  s_db = new CSqliteDB;
  if (!s_db->Open(path.c_str())) return Fail(-1);
  // One file, no sidecar: the rollback journal exists only during a write.
  if (!s_db->Exec(L"PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return Fail(-1);
  const int result = InitDB();
  if (result < 0) return Fail(result);
  s_lastError = 0;
  return 0;
}

int CGisDataDB::ReloadDB() {
  if (s_db) return -1;
  if (IsDamage(s_lastError)) {
    const std::wstring path = GetDBPath();
    const std::wstring aside = platform::damaged::AsideName(path);
    if (Exists(path) && !MoveFile(path.c_str(), aside.c_str())) {
      platform::damaged::Add(path, platform::damaged::Action::NotUsed);
      return -1;
    }
    // A journal left beside the damaged file belongs to it, not to the
    // database made in its place.
    const std::wstring journal = path + L"-journal";
    if (Exists(journal) && !MoveFile(journal.c_str(), (aside + L"-journal").c_str())) return -1;
    s_damagedPath = aside;
    platform::damaged::Add(path, platform::damaged::Action::KeptNewEmpty, aside);
    s_lastError = 0;
  }
  return LoadDB();
}

int CGisDataDB::InitDB() {
  if (!s_db) return -2;
  return s_db->Exec(kUserDataSchema) ? 0 : -2;
}

CSqliteDB* CGisDataDB::GetDB() { return s_db; }

std::wstring CGisDataDB::FormatLikeExpr(const std::wstring& text, wchar_t escape) {
  std::wstring out = L"%";
  for (wchar_t c : text) {
    if (c == escape || c == L'%' || c == L'_') out += escape;
    out += c;
  }
  out += L'%';
  return out;
}

std::wstring CGisDataDB::FormatString(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"') out += L'"';
    out += c;
  }
  out += L'"';
  return out;
}
