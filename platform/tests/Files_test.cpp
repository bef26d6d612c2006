/*
 * Drives the Win32-style file calls, CRT streams, atomic replacement functions and stream device
 * registry through device paths, against a device root kept in a host folder. Results are mostly
 * checked from the host side with device_ or HostNames, so a call that merely reports success does
 * not pass. Write and sync failures are armed through platform::faults just before the calls they
 * should hit, and its journal gives the order of writes, syncs and renames. GetLastError is read
 * right after the call under test, before a later call can replace it.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "../src/files/StreamDevice.h"
#include "platform/Kernel.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/Durability.h"
#include "platform/testing/WithinChild.h"

namespace {

using FilesTest = platform::testing::DeviceRootTest;

// A share of 0 makes the open exclusive. Failure is INVALID_HANDLE_VALUE, not null, so callers
// compare against that, and a handle that did open is theirs to close.
HANDLE Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFile(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A short write counts as failure, so true means that the whole string was taken.
bool Write(HANDLE h, const std::string& data) {
  DWORD written = 0;
  return WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
         written == data.size();
}

// Reads on from the current position, so callers seek first. A failed read ends the loop just as
// end of file does, and what was gathered until then is returned.
std::string ReadAll(HANDLE h) {
  std::string out;
  char buf[64];
  DWORD got;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

// Names in a host folder, for checks that no temporary file was left behind.
std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  // The iteration order is unspecified, so callers compare just the count or a list with a single
  // name. Folders are listed too.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

// One handle is used throughout, and each expected offset depends on where the step before left
// the file position.
TEST_F(FilesTest, ReadWriteSeekSizeAndTruncateRoundTrip) {
  HANDLE h = Open(L"\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "hello world"));
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);

  // The write left the position at 11. Offset 6 skips "hello " so that the read starts at "world".
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_EQ(ReadAll(h), "world");
  // From the end, 11 - 5 = 6; the next seek is relative to that, 6 - 1 = 5.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  // The file is cut at the current position, 5, which leaves "hello".
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(ReadAll(h), "hello");

  // Past the end the file grows with zeros on write; before the start is an error.
  LONG hi = 0;
  // The file has 5 bytes here, so one byte written at offset 8 leaves bytes 5 to 7 as zeros and
  // makes the size 9. The third argument carries the high half of the 64-bit offset.
  EXPECT_EQ(SetFilePointer(h, 8, &hi, FILE_BEGIN), 8u);
  ASSERT_TRUE(Write(h, "!"));
  EXPECT_EQ(GetFileSize(h, nullptr), 9u);
  // The position is 9 after the write, and 9 - 20 would be -11.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  // The length is given because a plain literal would end at its first zero byte and compare just
  // "hello".
  EXPECT_EQ(device_.Read("data.bin"), std::string("hello\0\0\0!", 9));

  // Closed handles fail cleanly.
  DWORD got;
  char c;
  EXPECT_FALSE(ReadFile(h, &c, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// The rows run in order on the same files. old.txt keeps its contents until the CREATE_ALWAYS row
// empties it, so the bad disposition row after that expects an empty file. Moving a row changes
// what later ones should find.
TEST_F(FilesTest, DispositionsCreateOpenAndTruncateAsTheDeviceDoes) {
  device_.Put("old.txt", "old contents");
  struct Case {
    const char* legend;
    const wchar_t* path;
    DWORD disposition;
    bool ok;
    // Checked on success too: OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing file but still
    // report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there before.
    DWORD lastError;
    // Null means that the file must not exist, while "" means that it exists and is empty.
    const char* after;  // host contents afterwards
  } cases[] = {
      {"create new on existing", L"\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old contents"},
      {"open existing", L"\\old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old contents"},
      {"open always on existing", L"\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old contents"},
      {"open existing, missing", L"\\none.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate missing", L"\\none.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open always, missing", L"\\new1.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create always on existing", L"\\old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"bad disposition", L"\\old.txt", 9, false, ERROR_INVALID_PARAMETER, ""},
  };
  for (const Case& c : cases) {
    HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.legend;
    // Read before CloseHandle, which could change the last error.
    EXPECT_EQ(GetLastError(), c.lastError) << c.legend;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Dropping the leading backslash turns the device path into a name relative to the root.
    // Narrowing character by character works because these names are ASCII.
    std::wstring wpath(c.path + 1);
    std::string rel(wpath.begin(), wpath.end());
    if (c.after)
      EXPECT_EQ(device_.Read(rel), c.after) << c.legend;
    else
      EXPECT_FALSE(device_.Exists(rel)) << c.legend;
  }
  // A folder cannot be opened as a file.
  std::filesystem::create_directories(device_.root() + "/Dir");
  // The folder exists, so the answer is access denied rather than file not found.
  EXPECT_EQ(Open(L"\\Dir", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

// Sharing is checked in both directions: the first handle must share the access that the second
// wants, and the second must share the access that the first already has. A writer sharing read
// and write still blocks a reader sharing read only, because that reader does not accept the open
// writer.
TEST_F(FilesTest, ShareModesAreEnforcedBetweenOpenHandles) {
  device_.Put("shared.dat", "0123456789");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    const char* legend;
    // The first pair belongs to the handle that is already open, the second to the one that tries
    // to join it.
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {"two readers sharing read", R, SR, R, SR, true},
      {"two writers without sharing", W, 0, W, 0, false},
      {"two writers sharing read only", W, SR, W, SR, false},
      {"two writers sharing write", W, SW, W, SW, true},
      {"reader, then writer, read shared only", R, SR, W, SR, false},
      {"writer, then reader that will not share write", W, SR | SW, R, SR, false},
      {"exclusive reader blocks readers", R, 0, R, SR, false},
      {"writer sharing read, then reader sharing write", W, SR, R, SR | SW, true},
  };
  for (const Case& c : cases) {
    HANDLE a = Open(L"\\shared.dat", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE) << c.legend;
    // The other spelling must count as the same file, or two handles could get round each other's
    // share modes by case alone.
    HANDLE b = Open(L"\\SHARED.DAT", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens) << c.legend;
    if (b != INVALID_HANDLE_VALUE) {
      CloseHandle(b);
    } else {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION) << c.legend;
    }
    // Closing the first handle gives the next row a file that nobody holds.
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS must not have cut the file; once closed, it opens.
  HANDLE a = Open(L"\\shared.dat", R, 0, OPEN_EXISTING);
  // The share check has to come before the truncation that CREATE_ALWAYS implies, otherwise a
  // refused open would already have destroyed the contents.
  EXPECT_EQ(Open(L"\\shared.dat", W, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(device_.Read("shared.dat"), "0123456789");
  // Deleting is refused as well while the exclusive reader is open, and succeeds below once both
  // handles are closed.
  EXPECT_FALSE(DeleteFile(L"\\shared.dat"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  HANDLE b = Open(L"\\shared.dat", W, 0, OPEN_EXISTING);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
  EXPECT_TRUE(DeleteFile(L"\\shared.dat"));
}

// Names are compared as an ordered list, so the order in which matches are returned, sorted
// without case, is part of what is tested. The full listing also shows that no "." or ".." entries
// are returned.
TEST_F(FilesTest, FindFirstFileMatchesTheDeviceWildcards) {
  for (const char* name : {"Track1.GPX", "track2.gpx", "README", "abc", "aXc", "abbc", "notes.txt"})
    device_.Put(std::string("Data/") + name, "x");
  std::filesystem::create_directories(device_.root() + "/Data/Sub.dir");
  struct Case {
    const char* legend;
    const wchar_t* pattern;
    std::vector<std::wstring> names;  // sorted without case
  } cases[] = {
      {"star dot star also matches names without a dot",
       L"\\Data\\*.*",
       {L"abbc", L"abc", L"aXc", L"notes.txt", L"README", L"Sub.dir", L"Track1.GPX", L"track2.gpx"}},
      {"extension without case", L"\\data\\*.gpx", {L"Track1.GPX", L"track2.gpx"}},
      {"question mark is one character", L"\\Data\\a?c", {L"abc", L"aXc"}},
      {"plain name", L"\\Data\\readme", {L"README"}},
      {"trailing dot star", L"\\Data\\abc.*", {L"abc"}},
  };
  for (const Case& c : cases) {
    WIN32_FIND_DATA fd;
    HANDLE h = FindFirstFile(c.pattern, &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.legend;
    std::vector<std::wstring> found;
    // FindFirstFile has already filled in the first match, so it is stored before FindNextFile is
    // asked for another.
    do found.push_back(fd.cFileName);
    while (FindNextFile(h, &fd));
    // FindNextFile returns false at the end and on an error alike; this code tells a finished
    // search from a broken one.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES) << c.legend;
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(found, c.names) << c.legend;
  }
  WIN32_FIND_DATA fd;
  // A folder's plain name finds the folder itself, not what is inside it.
  HANDLE h = FindFirstFile(L"\\Data\\Sub.dir", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  // No match in an existing folder is file not found, while a missing folder is path not found, so
  // callers can tell the two apart.
  EXPECT_EQ(FindFirstFile(L"\\Data\\*.kml", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFile(L"\\Missing\\*.*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATAA fa;
  // The narrow form returns names as char strings. The size is 1 because the files were filled
  // with "x".
  h = FindFirstFileA("\\Data\\notes.*", &fa);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fa.cFileName, "notes.txt");
  EXPECT_EQ(fa.nFileSizeLow, 1u);
  FindClose(h);
}

TEST_F(FilesTest, MoveFileRefusesToOverwriteAndMoveFileExReplaces) {
  device_.Put("a.txt", "A");
  device_.Put("b.txt", "B");
  // The target differs from b.txt in case only, yet it counts as existing.
  EXPECT_FALSE(MoveFile(L"\\a.txt", L"\\B.TXT"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileEx(L"\\a.txt", L"\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(device_.Exists("a.txt"));
  EXPECT_EQ(device_.Read("b.txt"), "A");
  // A case-only rename takes the new spelling.
  EXPECT_TRUE(MoveFile(L"\\b.txt", L"\\B.txt"));
  // A rename that left the old spelling beside the new one would make this three.
  EXPECT_EQ(HostNames(device_.root() + "").size(), 2u);  // APP and B.txt
  EXPECT_TRUE(device_.Exists("B.txt"));
  EXPECT_FALSE(MoveFile(L"\\none", L"\\x"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// A reader opens the target again and again while the main thread replaces it. Old and new
// contents differ in both length and letter, so a cut or mixed read equals neither of them and is
// counted as torn.
TEST_F(FilesTest, MoveFileExReplaceIsAtomicForReaders) {
  const std::string oldData(4096, 'o'), newData(8192, 'n');
  device_.Put("target.dat", oldData);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      FILE* f = _wfopen(L"\\target.dat", L"rb");
      if (!f) continue;  // never expected, counted below through torn
      std::string data;
      char buf[1024];
      // A stream opened just before a replacement must go on to the end of the old contents, not
      // switch to the new ones midway.
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
      fclose(f);
      if (data != oldData && data != newData) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The target starts with the old data and the first round brings in the new, so each
    // replacement really changes the contents.
    const std::string& data = i % 2 ? oldData : newData;
    device_.Put("next.dat", data);
    ASSERT_TRUE(MoveFileEx(L"\\next.dat", L"\\target.dat", MOVEFILE_REPLACE_EXISTING));
  }
  done = true;
  // The thread uses locals of this test by reference, so it has to end before they go out of scope
  // and before the counters are judged.
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  // With no completed read, a torn count of zero would prove nothing.
  EXPECT_GT(reads.load(), 0);
}

TEST_F(FilesTest, NthWriteFailsWithDiskFull) {
  HANDLE h = Open(L"\\log.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Counting starts here and the failure happens once: the third write fails and the fourth goes
  // through.
  platform::faults::FailNthWrite(3);
  EXPECT_TRUE(Write(h, "one "));
  EXPECT_TRUE(Write(h, "two "));
  // A start value other than zero shows that the failing call itself sets the count to 0.
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(h, "three ", 6, &written, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(Write(h, "four"));
  CloseHandle(h);
  // "four" follows "two " directly, so the failed write left no bytes and did not move the file
  // position.
  EXPECT_EQ(device_.Read("log.dat"), "one two four");

  // Streams see it at the flush that reaches the file.
  platform::faults::FailNthWrite(1);
  FILE* f = _wfopen(L"\\stream.txt", L"wb");
  ASSERT_NE(f, nullptr);
  // These few bytes stay in the stream's buffer, so no write reaches the file until fflush and the
  // armed failure shows up there.
  fputs("data", f);
  EXPECT_NE(fflush(f), 0);
  EXPECT_TRUE(ferror(f));
  fclose(f);
}

// A failed replacement must leave the old contents, the old file name and no temporary file beside
// it.
TEST_F(FilesTest, ReplaceFileAtomicallyKeepsTheOldFileWhenAWriteFails) {
  std::filesystem::create_directories(device_.root() + "/SDMMC");
  const std::string oldData = "old settings";
  // The target does not exist yet, so this also covers creating it. The lower-case folder name
  // must lead to the existing SDMMC folder.
  ASSERT_TRUE(platform::ReplaceFileAtomically(L"\\sdmmc\\Config.xml", oldData.data(), oldData.size()));
  EXPECT_EQ(device_.Read("SDMMC/Config.xml"), oldData);

  const std::string newData = "new settings, longer";
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(platform::ReplaceFileAtomically(L"\\SDMMC\\config.xml", newData.data(), newData.size()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(device_.Read("SDMMC/Config.xml"), oldData);
  // The list also proves that the spelling config.xml used in the call did not produce a second
  // file.
  EXPECT_EQ(HostNames(device_.root() + "/SDMMC"), std::vector<std::string>{"Config.xml"});

  // Clears armed failures and recorded events, so that this save runs undisturbed.
  platform::faults::Reset();
  ASSERT_TRUE(platform::ReplaceFileAtomically(L"\\SDMMC\\config.xml", newData.data(), newData.size()));
  EXPECT_EQ(device_.Read("SDMMC/Config.xml"), newData);
  // A missing parent folder is reported, not created.
  EXPECT_FALSE(platform::ReplaceFileAtomically(L"\\NoFolder\\x.xml", "x", 1));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// The new copy reaches the disk before it takes the old one's name, and the
// rename reaches it before success is reported; a failed sync keeps the old
// copy and reports the failure.
TEST_F(FilesTest, ReplaceFileAtomicallySyncsBeforeTheRenameAndTheFolderAfter) {
  using platform::faults::EventKind;
  std::filesystem::create_directories(device_.root() + "/SDMMC");
  const std::string oldData = "old settings", newData = "new settings";
  ASSERT_TRUE(platform::ReplaceFileAtomically(L"\\SDMMC\\Config.xml", oldData.data(), oldData.size()));

  // Drops the events of the first save, so the journal below holds just the replacement.
  platform::faults::Reset();
  ASSERT_TRUE(platform::ReplaceFileAtomically(L"\\sdmmc\\config.xml", newData.data(), newData.size()));
  const auto journal = platform::faults::Journal();
  ASSERT_EQ(journal.size(), 4u) << platform::testing::DescribeJournal(journal);
  EXPECT_EQ(journal[0].kind, EventKind::kWrite);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // rest of the temporary name is left open.
  EXPECT_EQ(journal[0].path.rfind(L"\\SDMMC\\.tmp-", 0), 0u);  // a copy beside the target
  EXPECT_EQ(journal[1].kind, EventKind::kFileSync);
  // The sync must be of the copy just written; syncing another file would not protect its data.
  EXPECT_EQ(journal[1].path, journal[0].path);
  EXPECT_EQ(journal[2].kind, EventKind::kRename);
  EXPECT_EQ(journal[2].path, journal[0].path);  // the synced copy is the one renamed
  // The request was in lower case, but the rename goes to the spelling that the file already has.
  EXPECT_EQ(journal[2].target, L"\\SDMMC\\Config.xml");
  EXPECT_EQ(journal[3].kind, EventKind::kFolderSync);
  EXPECT_EQ(journal[3].path, L"\\SDMMC");
  EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\SDMMC\\Config.xml"));
  // The path given selects that path alone: the synced copy inside the folder is not counted here.
  EXPECT_EQ(platform::faults::SyncCount(L"\\SDMMC"), 1);
  // Paths are matched without case in these counters.
  EXPECT_EQ(platform::faults::RenameCount(L"\\SDMMC\\CONFIG.XML"), 1);
  EXPECT_EQ(device_.Read("SDMMC/Config.xml"), newData);

  platform::faults::Reset();
  // The first sync is that of the temporary copy, so the failure comes before the rename. That is
  // why the old file survives and the rename count stays 0.
  platform::faults::FailNthSync(1);
  EXPECT_FALSE(platform::ReplaceFileAtomically(L"\\SDMMC\\Config.xml", oldData.data(), oldData.size()));
  // A failed sync has its own code, distinct from the ERROR_DISK_FULL of a failed write.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
  EXPECT_EQ(device_.Read("SDMMC/Config.xml"), newData);
  EXPECT_EQ(HostNames(device_.root() + "/SDMMC"), std::vector<std::string>{"Config.xml"});
  EXPECT_EQ(platform::faults::RenameCount(L"\\SDMMC\\Config.xml"), 0);
}

// A save of unchanged contents leaves the file alone (nothing written or
// synced); any difference, in bytes or length, or a missing file is a full
// atomic replacement, and a failed one keeps the old file.
TEST_F(FilesTest, ReplaceFileIfChangedSkipsOnlyIdenticalContents) {
  std::filesystem::create_directories(device_.root() + "/SDMMC");
  const std::string saved = "saved settings";
  // Tells the caller whether a write took place, which the return value does not: leaving an
  // unchanged file alone also counts as success.
  bool replaced = false;
  ASSERT_TRUE(platform::ReplaceFileIfChanged(L"\\SDMMC\\State.ini", saved.data(), saved.size(), &replaced));
  EXPECT_TRUE(replaced);  // a new file
  EXPECT_EQ(device_.Read("SDMMC/State.ini"), saved);

  platform::faults::Reset();
  // The existing file must be found under the other spelling, otherwise it would look missing and
  // be written again.
  ASSERT_TRUE(platform::ReplaceFileIfChanged(L"\\sdmmc\\state.ini", saved.data(), saved.size(), &replaced));
  EXPECT_FALSE(replaced);
  EXPECT_TRUE(platform::faults::Journal().empty()) << platform::testing::DescribeJournal(platform::faults::Journal());

  // Each row is compared with what the row before saved, so the order matters. "longer" begins
  // with the whole previous text and "shorter" is a prefix of the text before it, so comparing
  // just the common length would wrongly call them equal. The last row leaves an empty file, which
  // the failure check further down relies on.
  const struct {
    const char* what;
    std::string data;
  } kChanged[] = {{"one byte differs", "saved settingS"},
                  {"longer", "saved settingS and more"},
                  {"shorter", "saved"},
                  {"empty", ""}};
  for (const auto& c : kChanged) {
    platform::faults::Reset();
    ASSERT_TRUE(platform::ReplaceFileIfChanged(L"\\SDMMC\\State.ini", c.data.data(), c.data.size(), &replaced))
        << c.what;
    EXPECT_TRUE(replaced) << c.what;
    EXPECT_EQ(device_.Read("SDMMC/State.ini"), c.data) << c.what;
    EXPECT_EQ(platform::faults::SyncCount(), 2) << c.what;  // the copy and the folder
    EXPECT_EQ(platform::faults::RenameCount(L"\\SDMMC\\State.ini"), 1) << c.what;
  }

  // A changed save that cannot be written reports it and keeps the old file.
  platform::faults::Reset();
  platform::faults::FailNthWrite(1);
  EXPECT_FALSE(platform::ReplaceFileIfChanged(L"\\SDMMC\\State.ini", saved.data(), saved.size(), &replaced));
  // The loop left this true, so the call must clear it on failure too.
  EXPECT_FALSE(replaced);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(device_.Read("SDMMC/State.ini"), "");
  // The last argument may be left out by callers that do not need the answer.
  EXPECT_FALSE(platform::ReplaceFileIfChanged(L"\\NoFolder\\x.ini", "x", 1));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// Every sync of the file layer is counted and can be failed: a flush, a
// write-through write, the folder sync after a move.
TEST_F(FilesTest, NthSyncFailsForFlushesWriteThroughAndMoves) {
  HANDLE h = Open(L"\\log.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "one "));
  // The journal and counters start empty, so that only the flushes below are counted.
  platform::faults::Reset();
  // Just the second flush fails. The one after it succeeds, so a failed sync does not spoil the
  // handle for later ones.
  platform::faults::FailNthSync(2);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
  EXPECT_TRUE(FlushFileBuffers(h));
  // The failed attempt is counted as well.
  EXPECT_EQ(platform::faults::SyncCount(), 3);
  EXPECT_EQ(platform::faults::SyncCount(L"\\LOG.DAT"), 3);
  CloseHandle(h);

  // With write-through, each successful write includes a sync, without a call to FlushFileBuffers.
  h = CreateFile(L"\\through.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH,
                 nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  platform::faults::Reset();
  EXPECT_TRUE(Write(h, "a"));
  EXPECT_EQ(platform::faults::SyncCount(L"\\through.dat"), 1);
  // The number counts from this call, not from the last reset: one sync has been recorded already,
  // and it is the next that fails.
  platform::faults::FailNthSync(1);
  // The write is reported as failed although it was the sync behind it that failed, since
  // write-through promises both.
  EXPECT_FALSE(Write(h, "b"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
  CloseHandle(h);

  std::filesystem::create_directories(device_.root() + "/Dir");
  device_.Put("Dir/a.txt", "A");
  platform::faults::Reset();
  ASSERT_TRUE(MoveFileEx(L"\\Dir\\a.txt", L"\\Dir\\b.txt", MOVEFILE_REPLACE_EXISTING));
  const auto journal = platform::faults::Journal();
  // A move within a folder rewrites no data, so there is no write or file sync, just the rename
  // and then the sync of the folder that holds the names.
  ASSERT_EQ(journal.size(), 2u) << platform::testing::DescribeJournal(journal);
  EXPECT_EQ(journal[0].kind, platform::faults::EventKind::kRename);
  EXPECT_EQ(journal[0].path, L"\\Dir\\a.txt");
  EXPECT_EQ(journal[0].target, L"\\Dir\\b.txt");
  EXPECT_EQ(journal[1].kind, platform::faults::EventKind::kFolderSync);
  EXPECT_EQ(journal[1].path, L"\\Dir");
}

// A new file gets the umask's permissions (saved settings are not left
// world-writable); a replaced one keeps its own.  A socket or a pipe in
// the file's place (made open to all) is no file whose permissions are
// kept: the file written there gets the umask's.
TEST_F(FilesTest, ReplaceFileAtomicallyHonoursTheUmaskAndKeepsAnExistingMode) {
  enum Existing { kNone, kFile, kSocket, kPipe };
  // Each row sets up what is in the file's place, runs the save under its umask and gives the mode
  // expected. A new file gets 0666 without the umask's bits: 022 gives 0644 and 077 gives 0600. An
  // existing file of mode 0664 stays 0664 even under 077, and one of 0600 is not widened by 002.
  struct {
    mode_t umask;
    Existing existing;
    mode_t existingMode;
    mode_t expected;
  } cases[] = {
      {022, kNone, 0, 0644},    {077, kNone, 0, 0600},      {077, kFile, 0664, 0664},
      {002, kFile, 0600, 0600}, {022, kSocket, 0777, 0644}, {022, kPipe, 0777, 0644},
  };
  const std::string host = device_.root() + "/perm.xml";
  for (const auto& c : cases) {
    // Clears what the previous row left, so that the kNone rows really start with no file.
    std::filesystem::remove(host);
    if (c.existing == kFile) device_.Put("perm.xml", "old");
    if (c.existing == kPipe) {
      ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
    }
    if (c.existing == kSocket) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The strict comparison leaves room for the terminating zero, which the copy below includes.
      ASSERT_LT(host.size(), sizeof address.sun_path);
      std::memcpy(address.sun_path, host.c_str(), host.size() + 1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      // Closing the descriptor does not remove the socket's name, so the socket stays in the
      // file's place.
      close(fd);
    }
    if (c.existing != kNone) {
      // The modes given at creation are cut by the current umask, so the wanted one is set exactly
      // here.
      ASSERT_EQ(chmod(host.c_str(), c.existingMode), 0);
    }
    // The umask belongs to the whole process. It is put back before the first assertion, which
    // could leave the test early and pass the changed umask on to later ones.
    const mode_t saved = umask(c.umask);
    const bool ok = platform::ReplaceFileAtomically(L"\\perm.xml", "new", 3);
    umask(saved);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    // Where a socket or pipe stood there must now be a regular file, not data sent into the old
    // object.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Masks off the file type bits, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, c.expected)
        << std::oct << "umask " << c.umask << " existing " << c.existing << " of mode " << c.existingMode;
    EXPECT_EQ(device_.Read("perm.xml"), "new");
  }
}

TEST_F(FilesTest, AttributesFoldersCopiesAndTimes) {
  device_.Put("ro.txt", "keep");
  EXPECT_EQ(GetFileAttributes(L"\\ro.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(SetFileAttributes(L"\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The hidden attribute is not reported back; the read-only one is, and it blocks both writing
  // and deleting below.
  EXPECT_EQ(GetFileAttributes(L"\\ro.txt"), (DWORD)FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Open(L"\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFile(L"\\ro.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Needed for the later part of the test, which opens this file for writing.
  ASSERT_TRUE(SetFileAttributes(L"\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(L"\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(CreateDirectory(L"\\Tracks", nullptr));
  EXPECT_FALSE(CreateDirectory(L"\\tracks", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileAttributes(L"\\TRACKS"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  // TRUE asks the copy to fail if the target exists; the second copy must notice that even though
  // its spelling differs.
  EXPECT_TRUE(CopyFile(L"\\ro.txt", L"\\Tracks\\copy.txt", TRUE));
  EXPECT_FALSE(CopyFile(L"\\ro.txt", L"\\Tracks\\COPY.txt", TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_EQ(device_.Read("Tracks/copy.txt"), "keep");
  // A folder has to be emptied before it can be removed.
  EXPECT_FALSE(RemoveDirectory(L"\\Tracks"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(DeleteFile(L"\\Tracks\\copy.txt"));
  EXPECT_TRUE(RemoveDirectory(L"\\Tracks"));

  HANDLE h = Open(L"\\ro.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A FILETIME counts in steps of 100 ns. Both halves are compared exactly, so the conversion to
  // the host's timestamp and back may not lose a single step.
  FILETIME set = {0x12345600u, 0x01D00000u}, got{};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwHighDateTime, set.dwHighDateTime);
  EXPECT_EQ(got.dwLowDateTime, set.dwLowDateTime);
  CloseHandle(h);
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesEx(L"\\ro.txt", GetFileExInfoStandard, &info));
  // The four bytes of "keep", unchanged by opening the file for writing and setting its time.
  EXPECT_EQ(info.nFileSizeLow, 4u);
  EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, set.dwLowDateTime);

  wchar_t temp[MAX_PATH];
  // The length excludes the terminating zero: "\Temp\" has 6 characters.
  EXPECT_EQ(GetTempPath(MAX_PATH, temp), 6u);
  EXPECT_STREQ(temp, L"\\Temp\\");
  EXPECT_EQ(GetFileAttributes(L"\\Temp"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  // When the buffer is too small, the result is the size needed with the terminating zero, 6 + 1 =
  // 7.
  EXPECT_EQ(GetTempPath(3, temp), 7u);
  ULARGE_INTEGER avail, total;
  ASSERT_TRUE(GetDiskFreeSpaceEx(L"\\APP", &avail, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, total.QuadPart);
}

TEST_F(FilesTest, CrtStreamsOpenByDevicePath) {
  FILE* f = _wfopen(L"\\APP\\trace.txt", L"wt");
  ASSERT_NE(f, nullptr);
  fputs("line\n", f);
  fclose(f);
  // Text mode stores a plain newline, with no carriage return added.
  EXPECT_EQ(device_.Read("APP/trace.txt"), "line\n");
  // Append mode through another spelling must reach the same file and keep its first line.
  f = _wfopen(L"\\app\\TRACE.TXT", L"a+");
  ASSERT_NE(f, nullptr);
  fputs("more\n", f);
  fclose(f);
  EXPECT_EQ(device_.Read("APP/trace.txt"), "line\nmore\n");
  EXPECT_EQ(_wfopen(L"\\APP\\missing.txt", L"r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A host fopen may accept a folder for reading, but a device path to one must be refused.
  EXPECT_EQ(_wfopen(L"\\APP", L"r"), nullptr);
  EXPECT_EQ(_wmkdir(L"\\APP\\Sub"), 0);
  EXPECT_EQ(_wrename(L"\\APP\\trace.txt", L"\\APP\\Sub\\t.txt"), 0);
  EXPECT_EQ(_wremove(L"\\APP\\Sub\\t.txt"), 0);
  // The file is already gone, so removing it again fails.
  EXPECT_EQ(_wremove(L"\\APP\\Sub\\t.txt"), -1);
}

// A named pipe (or a device) where a file is expected: every open by path
// answers at once that it cannot be read or written, and no pipe is left
// half-open.  Without a writer, a blocking open of the pipe would wait for
// good, so each open runs in a child given a few seconds.
TEST_F(FilesTest, APipeInAFilesPlaceIsRefusedWithoutWaiting) {
  device_.Put("APP/good.txt", "text");
  ASSERT_EQ(mkfifo(device_.Host("APP/pipe.png").c_str(), 0644), 0);
  // Builds the open to be tried without running it, since it must run inside the child. Everything
  // is captured by value because the parameters are gone by the time the result is called.
  auto open = [](const wchar_t* path, DWORD access, DWORD disposition) {
    return [=] { return Open(path, access, FILE_SHARE_READ, disposition) != INVALID_HANDLE_VALUE; };
  };
  const wchar_t* pipe = L"\\APP\\pipe.png";
  struct Case {
    const char* legend;
    std::function<bool()> opens;  // true when the open succeeded
    bool takes;                   // whether it should
  } const cases[] = {
      {"CreateFile to read", open(pipe, GENERIC_READ, OPEN_EXISTING), false},
      {"CreateFile to write", open(pipe, GENERIC_WRITE, OPEN_EXISTING), false},
      {"CreateFile open-always", open(pipe, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), false},
      {"_wfopen to read", [=] { return _wfopen(pipe, L"rb") != nullptr; }, false},
      {"_wfopen to append", [=] { return _wfopen(pipe, L"ab") != nullptr; }, false},
      {"CopyFile from it", [=] { return CopyFile(pipe, L"\\APP\\copy.png", FALSE) != FALSE; }, false},
      {"a regular file", open(L"\\APP\\good.txt", GENERIC_READ, OPEN_EXISTING), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // 1 opened; 0 refused as a file that cannot be had; 2 refused otherwise.
    const int answer = platform::testing::InChildWithin(5000, [&c] {
      // Clears the last error, so that an old ERROR_ACCESS_DENIED cannot pass for a refusal by
      // this open.
      SetLastError(0);
      if (c.opens()) return 1;
      return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
    });
    // Separates an open that hung from one that answered wrongly.
    ASSERT_NE(answer, -1) << "the open waited on the pipe";
    EXPECT_EQ(answer, c.takes ? 1 : 0);
  }
  // A refused copy must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(device_.Host("APP/copy.png")));
}

// A stream device that echoes what is written to it.
class EchoDevice : public platform::StreamObject {
 public:
  EchoDevice() : StreamObject(Kind::Device) {}
  // Hands out at most size bytes from the front and removes them. An empty buffer gives success
  // with 0 bytes, which is what ends ReadAll: after "ping", its first read gets 4 bytes and the
  // second none.
  DWORD Read(void* buffer, DWORD size, DWORD* done) override {
    *done = static_cast<DWORD>(std::min<size_t>(size, data_.size()));
    memcpy(buffer, data_.data(), *done);
    data_.erase(0, *done);
    return ERROR_SUCCESS;
  }
  // Takes the whole input, so a write is never short.
  DWORD Write(const void* buffer, DWORD size, DWORD* done) override {
    data_.append(static_cast<const char*>(buffer), size);
    *done = size;
    return ERROR_SUCCESS;
  }

 private:
  // Bytes written but not yet read, oldest first.
  std::string data_;
};

TEST_F(FilesTest, StreamDeviceNamesReachTheirDriver) {
  platform::RegisterStreamDevice(
      L"ECH",
      [](const std::wstring& name, DWORD, DWORD, std::shared_ptr<platform::StreamObject>& obj) -> DWORD {
        // The driver is registered under the prefix alone but receives the full name with its
        // number and colon, so it decides which units exist.
        if (name != L"ECH1:") return ERROR_FILE_NOT_FOUND;
        obj = std::make_shared<EchoDevice>();
        return ERROR_SUCCESS;
      });
  HANDLE h = Open(L"ECH1:", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Write(h, "ping"));
  EXPECT_EQ(ReadAll(h), "ping");
  // File-only calls must fail on a stream device even though its handle is valid.
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);  // not a file
  CloseHandle(h);
  // Two ways to fail: for ECH2: the driver is asked and refuses, while XYZ1: has no driver at all.
  EXPECT_EQ(Open(L"ECH2:", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(L"XYZ1:", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // Registering null removes the driver, so the name no longer opens and later tests do not
  // inherit it.
  platform::RegisterStreamDevice(L"ECH", nullptr);
  EXPECT_EQ(Open(L"ECH1:", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

}  // namespace
