// UTF-16 ini files: byte-exact writing, the lookup and insertion rules,
// odd input and failed writes.
#include "CIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/DamagedFiles.h"
#include "platform/Files.h"
#include "platform/testing/Durability.h"
#include "platform/testing/TempDeviceRoot.h"
#include "SaveReports.h"

namespace {

// UTF-16LE bytes of text (BMP characters only), with the byte-order mark
// when bom is set; "\n" stands for CR LF.
std::string Utf16(const std::wstring& text, bool bom = true) {
  std::string out;
  auto put = [&out](wchar_t c) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  };
  if (bom) put(0xFEFF);
  for (wchar_t c : text) {
    if (c == L'\n') {
      put(L'\r');
      put(L'\n');
    } else {
      put(c);
    }
  }
  return out;
}

class IniFileTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::faults::Reset(); }
  std::string Read(const std::string& rel = "Dir/a.ini") const { return device_.Read(rel); }
  void Write(const std::string& bytes, const std::string& rel = "Dir/a.ini") const {
    device_.Put(rel, bytes);
  }
  // Loads bytes with mode 3.
  void LoadBytes(CIniFile& ini, const std::string& bytes) const {
    Write(bytes);
    ASSERT_EQ(ini.Load(path_, 3), 1);
  }

  platform::testing::TempDeviceRoot device_{"cinifile-"};
  const wchar_t* path_ = L"\\Dir\\a.ini";
};

TEST_F(IniFileTest, NewFileIsWrittenByteExact) {
  {
    CIniFile ini;
    ASSERT_EQ(ini.Load(path_, 1), 1);  // creates the folder and the empty file
    EXPECT_EQ(Read(), "");
    ini.SetString(L"Path", L"Map", L"\\SDMMC\\\x5730\x56FE");
    ini.SetInt(L"Path", L"Count", -3);
    ini.SetBool(L"Flags", L"On", 5);
    ini.SetFloat(L"Flags", L"Ratio", 0.5f);
    EXPECT_EQ(Read(), "");  // nothing before Flush
    EXPECT_EQ(ini.Flush(), 1);
    EXPECT_FALSE(ini.IsDirty());
  }
  EXPECT_EQ(Read(), Utf16(L"[Path]\nMap=\\SDMMC\\\x5730\x56FE\nCount=-3\n[Flags]\nOn=5\nRatio=0.500000\n"));
}

TEST_F(IniFileTest, EmptyFlushWritesOnlyTheByteOrderMark) {
  CIniFile ini;
  ASSERT_EQ(ini.Load(path_, 1), 1);
  EXPECT_EQ(ini.Flush(), 1);
  EXPECT_EQ(Read(), "\xFF\xFE");
}

TEST_F(IniFileTest, DestructorWritesPendingChanges) {
  {
    CIniFile ini;
    ASSERT_EQ(ini.Load(path_, 1), 1);
    ini.SetInt(L"S", L"k", 1);
  }
  EXPECT_EQ(Read(), Utf16(L"[S]\nk=1\n"));
}

TEST_F(IniFileTest, InsertionRules) {
  CIniFile ini;
  LoadBytes(ini, Utf16(L"[A]\nx=1\ny=2\n\n[B]\nz=3\n[C]\n"));
  ini.SetInt(L"A", L"y", 20);   // replaced in place
  ini.SetInt(L"A", L"new", 4);  // last line of A, before [B]
  ini.SetInt(L"C", L"c", 5);    // the header is the last line
  ini.SetInt(L"D", L"d", 6);    // section appended
  ASSERT_EQ(ini.Flush(), 1);
  EXPECT_EQ(Read(), Utf16(L"[A]\nx=1\ny=20\nnew=4\n[B]\nz=3\n[C]\nc=5\n[D]\nd=6\n"));
}

TEST_F(IniFileTest, LookupRules) {
  CIniFile ini;
  LoadBytes(ini, Utf16(L"free text\n[Sec]\n Key \t=  Value \na=b=c\nloner\n[Sec]\nlate=1\n"
                       L" [Blank]\nb=1\n[Tail] x\nt=1\n[Next]\nn=1\n"));
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;  // null: not found
  } cases[] = {
      {L"Sec", L"Key", L"Value"},   {L"Sec", L"a=b", L"c"},     {L"Sec", L"a", nullptr},
      {L"Sec", L"loner", L"loner"}, {L"Sec", L"late", nullptr},  // only the first [Sec] is searched
      {L"Blank", L"b", nullptr},    {L"Tail", L"t", nullptr},   {L"Next", L"n", L"1"},
      {L"sec", L"Key", nullptr},    {L"Sec", L"key", nullptr},
  };
  for (const auto& c : cases) {
    std::wstring v = L"unchanged";
    EXPECT_EQ(ini.GetString(c.section, c.key, v), c.value ? 1 : 0) << c.section << L"/" << c.key;
    EXPECT_EQ(v, c.value ? c.value : L"unchanged") << c.section << L"/" << c.key;
  }
  // The setters do find a header with a leading blank or trailing text.
  ini.SetInt(L"Blank", L"b", 2);
  ini.SetInt(L"Tail", L"t", 2);
  ASSERT_EQ(ini.Lines().size(), 13u);
  EXPECT_EQ(ini.Lines()[8], L"b=2");
  EXPECT_EQ(ini.Lines()[10], L"t=2");
}

TEST_F(IniFileTest, NumberGetters) {
  CIniFile ini;
  LoadBytes(ini, Utf16(L"[N]\ni= -17x\nzero=0\nword=abc\nf=2.5e1\nsigns=--5\n"));
  int i = 9;
  EXPECT_EQ(ini.GetInt(L"N", L"i", i), 1);
  EXPECT_EQ(i, -17);
  EXPECT_EQ(ini.GetInt(L"N", L"word", i), 1);
  EXPECT_EQ(i, 0);
  i = 9;
  EXPECT_EQ(ini.GetInt(L"N", L"missing", i), 0);
  EXPECT_EQ(i, 9);

  int b = 5;
  EXPECT_EQ(ini.GetBool(L"N", L"missing", b), 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(ini.GetBool(L"N", L"i", b), 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(ini.GetBool(L"N", L"zero", b), 1);
  EXPECT_EQ(b, 0);

  float f = 0.1234567f;
  EXPECT_EQ(ini.GetFloat(L"N", L"missing", f), 0);
  EXPECT_EQ(f, 0.123457f);  // passed through "%f"
  EXPECT_EQ(ini.GetFloat(L"N", L"word", f), 1);
  EXPECT_EQ(f, 0.123457f);  // no number: unchanged
  EXPECT_EQ(ini.GetFloat(L"N", L"signs", f), 1);
  EXPECT_EQ(f, 0.123457f);  // two signs are no number either
  EXPECT_EQ(ini.GetFloat(L"N", L"f", f), 1);
  EXPECT_EQ(f, 25.0f);
}

TEST_F(IniFileTest, SizedGetStringCutsAndTerminates) {
  CIniFile ini;
  LoadBytes(ini, Utf16(L"[S]\nk=0123456789\n"));
  wchar_t buf[5];
  EXPECT_EQ(ini.GetString(L"S", L"k", buf), 1);
  EXPECT_EQ(std::wstring(buf), L"0123");
  wchar_t keep[4] = L"abc";
  EXPECT_EQ(ini.GetString(L"S", L"nope", keep), 0);
  EXPECT_EQ(std::wstring(keep), L"abc");
}

TEST_F(IniFileTest, OddLineEndsAndEncodings) {
  const struct {
    const char* legend;
    std::string bytes;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"no byte-order mark keeps the first character", Utf16(L"[S]\nk=v\n", false), {L"[S]", L"k=v"}},
      {"blank lines dropped", Utf16(L"\n\n[S]\n\n\nk=v\n\n"), {L"[S]", L"k=v"}},
      {"lone CR ends a line and keeps the next unit", Utf16(L"[S]\rk=v\rx=1"), {L"[S]", L"k=v", L"x=1"}},
      {"lone LF stays inside the line",
       Utf16(L"a") + std::string("\x0A\x00", 2) + Utf16(L"b\n", false),
       {L"a\nb"}},
      {"NUL ends the line's text", Utf16(std::wstring(L"ab\0cd\nef", 8)), {L"ab", L"ef"}},
      {"odd last byte pairs with zero", Utf16(L"[S]\nk=v") + "A", {L"[S]", L"k=vA"}},
      {"surrogate pair joined", Utf16(L"k=\xD83D\xDE00\n"), {L"k=\U0001F600"}},
      {"only the mark", "\xFF\xFE", {}},
  };
  for (const auto& c : cases) {
    CIniFile ini;
    LoadBytes(ini, c.bytes);
    EXPECT_EQ(ini.Lines(), c.lines) << c.legend;
  }
}

TEST_F(IniFileTest, SurrogatesAndLongLinesSurviveWritingBack) {
  const std::wstring longValue(5000, L'\x4E2D');
  const std::string bytes = Utf16(L"[S]\nemoji=\xD83D\xDE00\nlong=" + longValue + L"\n");
  CIniFile ini;
  LoadBytes(ini, bytes);
  std::wstring v;
  EXPECT_EQ(ini.GetString(L"S", L"long", v), 1);
  EXPECT_EQ(v, longValue);
  ASSERT_EQ(ini.Flush(), 1);
  EXPECT_EQ(Read(), bytes);
}

TEST_F(IniFileTest, EqualsSignInKeyAndUnsafeValues) {
  CIniFile ini;
  ASSERT_EQ(ini.Load(path_, 1), 1);
  EXPECT_EQ(ini.SetString(L"S", L"a=b", L"c"), 1);
  std::wstring v;
  EXPECT_EQ(ini.GetString(L"S", L"a=b", v), 1);
  EXPECT_EQ(v, L"c");
  // Values that could not be read back, and text that would split a line
  // or forge a header, change nothing.
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } refused[] = {
      {L"S", L"k", L"x=y"}, {L"S", L"k", L"1\r\n[Evil]"}, {L"S\n", L"k", L"1"},
      {L"S", L"k\r", L"1"}, {L"S", L"[k", L"1"},          {L"", L"k", L"1"},
      {L"S", L"", L"1"},    {nullptr, L"k", L"1"},
  };
  for (const auto& r : refused) EXPECT_EQ(ini.SetString(r.section, r.key, r.value), 0);
  EXPECT_EQ(ini.Lines(), (std::vector<std::wstring>{L"[S]", L"a=b=c"}));
}

TEST_F(IniFileTest, Modes) {
  CIniFile ini;
  EXPECT_EQ(ini.Load(path_, 3), 0);  // missing, read only
  EXPECT_EQ(ini.Load(path_, 4), 0);  // missing, read and write
  EXPECT_EQ(ini.Load(nullptr, 1), 0);
  Write(Utf16(L"[S]\nk=v\n"));
  EXPECT_EQ(ini.Load(path_, 4), 1);
  EXPECT_EQ(ini.Lines().size(), 2u);
  EXPECT_EQ(ini.Load(path_, 2), 1);  // empties the file, keeps the lines held
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(ini.Lines().size(), 2u);
  ini.Release();
  EXPECT_TRUE(ini.Lines().empty());
}

// A file beyond the limit is damaged: not read, kept aside under a name of
// its own (a second damaged file never over the first copy), reported, and
// Load answers as for a missing file.  A file at the limit loads.
TEST_F(IniFileTest, FileBeyondTheLimitIsSetAsideAndReported) {
  std::string full = Utf16(L"[S]\nk=");
  full += std::string(CIniFile::kMaxFileBytes - full.size() - 4, 'x');  // 'x' 'x': the unit U+7878
  full += Utf16(L"\n", false);
  ASSERT_EQ(full.size(), CIniFile::kMaxFileBytes);
  {
    platform::damaged::Clear();
    CIniFile ini;
    LoadBytes(ini, full);
    std::wstring value;
    EXPECT_EQ(ini.GetString(L"S", L"k", value), 1);
    EXPECT_EQ(value.size(), (CIniFile::kMaxFileBytes - 20) / 2);
    EXPECT_TRUE(platform::damaged::Take().empty());
  }
  std::vector<std::string> kept;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string over = full + std::string(2 + round, 'y');
    Write(over);
    CIniFile ini;
    EXPECT_EQ(ini.Load(path_, 3), 0);
    EXPECT_FALSE(device_.Exists("Dir/a.ini"));
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), round == 0 ? 1u : 0u) << "one report per file and process";
    std::set<std::string> files = device_.AllFiles();
    ASSERT_EQ(files.size(), kept.size() + 1);
    for (const std::string& f : files)
      if (std::find(kept.begin(), kept.end(), f) == kept.end()) kept.push_back(f);
    EXPECT_EQ(device_.Read(kept.back().substr(kept.back().find("Dir/"))), over);
    EXPECT_NE(kept.back().find("a.ini.damaged-"), std::string::npos) << kept.back();
    if (round == 0) {
      EXPECT_EQ(reports[0].path, path_);
      EXPECT_EQ(reports[0].action, platform::damaged::Action::KeptDefaults);
    }
  }
  // The statistics' way: read only, else a new file.
  CIniFile ini;
  EXPECT_EQ(ini.Load(path_, 1), 1);
  EXPECT_EQ(Read(), "");
}

// A save never writes what Load refuses.  A statistics file of just under
// the limit, full of entries of another program, grows by the program's
// own entries: the least needed go (untouched lines, an untouched section
// as a whole, the largest first), the file fits, reads back with every
// entry in use, and the store reports it.  When the entries in use alone
// do not fit, nothing is written.
TEST_F(IniFileTest, SaveNearTheLimitLeavesOutWhatIsLeastNeeded) {
  const std::wstring big(150000, L'b');  // 300 KB, twice
  std::wstring text = L"[Other]\nsmall=1\n[Stat]\nJourney=1.000000\nkeep=" + big + L"\nhuge=" + big + L"\n";
  size_t lines = 6;
  // Many small entries of another program up to just under the limit.
  const std::wstring tail = L"[Junk]\nj=1\n";
  const std::wstring filler = std::wstring(96, L'f') + L"=1\n";  // 202 bytes
  const size_t fillerBytes = Utf16(filler, false).size();
  const size_t count = (CIniFile::kMaxFileBytes - Utf16(text + tail).size()) / fillerBytes;
  for (size_t i = 0; i < count; ++i) text += filler;
  lines += count;
  text += tail;
  lines += 2;
  const std::string before = Utf16(text);
  ASSERT_GT(before.size(), CIniFile::kMaxFileBytes - 202);
  const std::wstring kState = L"\\Dir\\State.ini";
  device_.Put("Dir/State.ini", before);

  platform::damaged::Clear();
  {
    CIniFile ini;
    ASSERT_EQ(ini.Load(kState.c_str(), 4), 1);
    std::wstring v;
    ASSERT_EQ(ini.GetString(L"Stat", L"keep", v), 1);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(ini.SetFloat(L"Stat", (L"Field" + std::to_wstring(i)).c_str(), 12.5f + i), 1);
    ASSERT_EQ(ini.SetInt(L"Stat", L"Journey", 7), 1);
    EXPECT_EQ(ini.Flush(), 1);
  }
  const std::string after = device_.Read("Dir/State.ini");
  EXPECT_LE(after.size(), CIniFile::kMaxFileBytes);
  const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, kState);
  EXPECT_EQ(reports[0].action, platform::damaged::Action::Trimmed);

  CIniFile back;
  ASSERT_EQ(back.Load(kState.c_str(), 3), 1) << "read back, not set aside";
  EXPECT_TRUE(platform::damaged::Take().empty());
  std::wstring v;
  EXPECT_EQ(back.GetString(L"Stat", L"keep", v), 1);
  EXPECT_EQ(v, big) << "read before the save: in use";
  EXPECT_EQ(back.GetString(L"Stat", L"Journey", v), 1);
  EXPECT_EQ(v, L"7");
  EXPECT_EQ(back.GetString(L"Stat", L"Field11", v), 1);
  EXPECT_EQ(v, L"23.500000");
  EXPECT_EQ(back.GetString(L"Stat", L"huge", v), 0) << "the largest untouched entry went first";
  EXPECT_EQ(back.Lines().size(), lines - 1 + 12) << "and no other";

  // Entries in use larger than the limit: refused, the file and the lines
  // as they were, and told.
  platform::damaged::Clear();
  CIniFile ini;
  ASSERT_EQ(ini.Load(kState.c_str(), 4), 1);
  EXPECT_EQ(ini.SetString(L"Stat", L"keep", std::wstring(CIniFile::kMaxFileBytes / 2, L'k').c_str()), 1);
  const std::vector<std::wstring> held = ini.Lines();
  EXPECT_EQ(ini.Flush(), 0);
  EXPECT_TRUE(ini.IsDirty());
  EXPECT_EQ(ini.Lines(), held);
  EXPECT_EQ(device_.Read("Dir/State.ini"), after);
  const std::vector<platform::damaged::Report> refused = platform::damaged::Take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].path, kState);
  EXPECT_EQ(refused[0].action, platform::damaged::Action::NotSaved);
  ini.Release();  // nothing to write at its end
  platform::damaged::Clear();
}

// The limit counts the byte-order mark: lines of exactly kMaxFileBytes
// would make a file 2 bytes over it, which the reader refuses, so a line
// not in use goes; 2 bytes fewer are written whole, at the limit.
TEST_F(IniFileTest, LimitCountsTheByteOrderMark) {
  const std::wstring pad(2000, L'p');
  // "[S]", "x=<pad>" untouched, then "k=<value>" set: 10 + (4 + 2 * 2002)
  // bytes, and 4 + 2 * (2 + n) for the value's n units.
  const size_t fixed = 10 + 4 + 2 * (2 + pad.size()) + 4 + 2 * 2;
  for (const size_t lines : {size_t{CIniFile::kMaxFileBytes - 2}, size_t{CIniFile::kMaxFileBytes}}) {
    SCOPED_TRACE(lines);
    platform::damaged::Clear();
    Write(Utf16(L"[S]\nx=" + pad + L"\n"));
    CIniFile ini;
    ASSERT_EQ(ini.Load(path_, 4), 1);
    const std::wstring value((lines - fixed) / 2, L'v');
    ASSERT_EQ(ini.SetString(L"S", L"k", value.c_str()), 1);
    EXPECT_EQ(ini.Flush(), 1);
    const std::string written = Read();
    const bool whole = lines < CIniFile::kMaxFileBytes;
    EXPECT_EQ(written.size(), whole ? CIniFile::kMaxFileBytes : lines + 2 - 4 - 2 * (2 + pad.size()));
    EXPECT_EQ(written.find(Utf16(L"x=", false)) != std::string::npos, whole);
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    EXPECT_EQ(reports.size(), whole ? 0u : 1u);
    CIniFile back;
    EXPECT_EQ(back.Load(path_, 3), 1) << "read back";
  }
  platform::damaged::Clear();
}

// A trim made at the end of a run (the trip statistics' State.ini written
// by its destructor at power-off, 1 MiB down to a few lines) is told at the
// next start-up: the report is kept in the note, handed to the start-up
// report by Restore, and leaves the note once seen.
TEST_F(IniFileTest, TrimAtTheEndOfARunIsToldAtTheNextStart) {
  std::filesystem::create_directories(device_.Host("APP"));
  const std::wstring kState = L"\\Dir\\State.ini";
  std::wstring text = L"[Stat]\nJourney=1.000000\n[Other]\n";
  const std::wstring filler = std::wstring(96, L'f') + L"=1\n";
  const size_t fillerBytes = Utf16(filler, false).size();
  for (size_t n = (CIniFile::kMaxFileBytes - Utf16(text).size()) / fillerBytes; n > 0; --n) text += filler;
  device_.Put("Dir/State.ini", Utf16(text));
  platform::damaged::Clear();
  {
    CIniFile ini;
    ASSERT_EQ(ini.Load(kState.c_str(), 3), 1);
    float journey = 0;
    ASSERT_EQ(ini.GetFloat(L"Stat", L"Journey", journey), 1);
    ASSERT_EQ(ini.SetFloat(L"Stat", L"Journey", 2.5f), 1);
    ASSERT_EQ(ini.SetString(L"Stat", L"Extra", std::wstring(200, L'e').c_str()), 1);
  }  // the power-off's write
  EXPECT_EQ(device_.Read("Dir/State.ini"), Utf16(L"[Stat]\nJourney=2.500000\nExtra=" + std::wstring(200, L'e') + L"\n"));

  // The next start: a new process's list, filled from the note.
  platform::damaged::Clear();
  EXPECT_EQ(savereports::Restore(), 1u);
  std::vector<platform::damaged::Report> reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, kState);
  EXPECT_EQ(reports[0].action, platform::damaged::Action::Trimmed);
  // Not seen yet (the power key closed the box): told again.
  platform::damaged::Clear();
  EXPECT_EQ(savereports::Restore(), 1u);
  savereports::Acknowledge(kState);
  EXPECT_FALSE(device_.Exists("APP/SaveReports.txt"));
  platform::damaged::Clear();
  EXPECT_EQ(savereports::Restore(), 0u);
  EXPECT_TRUE(platform::damaged::Take().empty());

  // A note of other lines (edited, or of another version) is read past.
  device_.Put("APP/SaveReports.txt", "x \\Dir\\a.ini\n0 \\Dir\\b.ini\n9\n" +
                                         std::to_string(static_cast<int>(platform::damaged::Action::NotSaved)) +
                                         " \\Dir\\\xE7\x8A\xB6.ini\n\xFF\n");
  EXPECT_EQ(savereports::Restore(), 1u);
  reports = platform::damaged::Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].path, L"\\Dir\\\u72B6.ini");
  EXPECT_EQ(reports[0].action, platform::damaged::Action::NotSaved);
  platform::damaged::Clear();
}

// An untouched section goes as a whole, its header with it; a touched
// section keeps its header whatever of it goes.
TEST_F(IniFileTest, SectionsGoWholeOrKeepTheirHeader) {
  const std::wstring pad(CIniFile::kMaxFileBytes / 2 - 40, L'p');
  Write(Utf16(L"[A]\nx=" + pad + L"\n[B]\ny=1\n"));
  CIniFile ini;
  ASSERT_EQ(ini.Load(path_, 4), 1);
  ASSERT_EQ(ini.SetString(L"B", L"z", std::wstring(30, L'z').c_str()), 1);
  EXPECT_EQ(ini.Flush(), 1);
  EXPECT_EQ(Read(), Utf16(L"[B]\ny=1\nz=" + std::wstring(30, L'z') + L"\n"));

  Write(Utf16(L"[A]\nx=" + pad + L"\nw=1\n[B]\ny=1\n"));
  CIniFile touched;
  ASSERT_EQ(touched.Load(path_, 4), 1);
  std::wstring v;
  ASSERT_EQ(touched.GetString(L"A", L"w", v), 1);
  ASSERT_EQ(touched.SetString(L"B", L"z", std::wstring(30, L'z').c_str()), 1);
  EXPECT_EQ(touched.Flush(), 1);
  EXPECT_EQ(Read(), Utf16(L"[A]\nw=1\n[B]\ny=1\nz=" + std::wstring(30, L'z') + L"\n"));
  platform::damaged::Clear();
}

// A flush that fails in the write, in the sync of the new copy or on a file
// without its write bit leaves the old file and the changes pending, and is
// reported (told now and noted for the next start-up); one that succeeds
// is a durable replacement (new copy synced, renamed, folder synced) and
// takes the failure back out of the note.
TEST_F(IniFileTest, FailedFlushLeavesOldFileAndStaysDirty) {
  const std::string old = Utf16(L"[S]\nk=1\n");
  std::filesystem::create_directories(device_.Host("APP"));
  for (const char* fault : {"write", "sync", "read-only"}) {
    SCOPED_TRACE(fault);
    platform::damaged::Clear();
    CIniFile ini;
    LoadBytes(ini, old);
    ini.SetInt(L"S", L"k", 2);
    platform::faults::Reset();
    const std::string kind = fault;
    if (kind == "write")
      platform::faults::FailNthWrite(1);
    else if (kind == "sync")
      platform::faults::FailNthSync(1);
    else
      std::filesystem::permissions(device_.Host("Dir/a.ini"), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    EXPECT_EQ(ini.Flush(), 0);
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(Read(), old);
    const std::vector<platform::damaged::Report> reports = platform::damaged::Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, path_);
    EXPECT_EQ(reports[0].action, platform::damaged::Action::NotWritten);
    EXPECT_EQ(Read("APP/SaveReports.txt"),
              std::to_string(static_cast<int>(platform::damaged::Action::NotWritten)) + " \\Dir\\a.ini\n");
    platform::faults::Reset();
    std::filesystem::permissions(device_.Host("Dir/a.ini"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(ini.Flush(), 1);
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(Read(), Utf16(L"[S]\nk=2\n"));
    EXPECT_TRUE(platform::testing::ReplacedDurably(L"\\Dir\\a.ini"));
    EXPECT_FALSE(std::filesystem::exists(device_.Host("APP/SaveReports.txt"))) << "the failure no longer holds";
  }
  platform::damaged::Clear();
}

TEST_F(IniFileTest, CopiesOwnTheirLines) {
  CIniFile a;
  LoadBytes(a, Utf16(L"[S]\nk=1\n"));
  CIniFile b(a);
  b.SetInt(L"S", L"k", 2);
  std::wstring v;
  EXPECT_EQ(a.GetString(L"S", L"k", v), 1);
  EXPECT_EQ(v, L"1");
  EXPECT_FALSE(a.IsDirty());
}

}  // namespace
