// Folder layout: Sys.ini fixtures against the folders and device defaults
// the facade answers, and the language list of language.ini.
#include "control/CSysPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "control/CConfigStore.h"
#include "control/tests/ControlTestSupport.h"

namespace {

using controltest::ControlTest;

// Runs Sys.ini and language.ini fixtures through the settings facade and compares its answers.
// Each table row becomes a UTF-16 file below a temporary device root; the singletons are then
// released, so the next Instance() call builds fresh stores from that file. The order matters
// because the stores outlive a single row. Folder names are asked through one helper, which picks
// the facade or the folder store underneath it.
struct SysIniCase {
  const char* legend;
  const wchar_t* sysIni;  // null: no file
  std::map<std::wstring, std::wstring> folders;
  int particular, port, baud, simFile;
  double longitude, latitude;
};

// Answers a Sys.ini key through the facade's getter when the table has one, so a row also checks
// that the getter maps to the right key. Other keys, such as Config, ExtTrack or LangID, go
// straight to CSysPaths.
std::wstring Folder(const std::wstring& key) {
  CControlCenter* c = CControlCenter::Instance();
  const std::map<std::wstring, const wchar_t* (CControlCenter::*)()> getters = {
      {L"Root", &CControlCenter::GetProPath},          {L"Language", &CControlCenter::GetLanguagePath},
      {L"Map", &CControlCenter::GetMapPath},           {L"AdditionMap", &CControlCenter::GetOutMapPath},
      {L"UserData", &CControlCenter::GetUserDataPath}, {L"Track", &CControlCenter::GetTrackPath},
      {L"Measure", &CControlCenter::GetMeasurePath},   {L"State", &CControlCenter::GetSaveStatePath},
      {L"UserPOI", &CControlCenter::GetUserPOIPath},   {L"SrceenShot", &CControlCenter::GetScreenShotPath},
      {L"SDCardName", &CControlCenter::GetSDCardRootName}};
  auto it = getters.find(key);
  return it != getters.end() ? (c->*(it->second))() : CSysPaths::Instance()->Get(key.c_str());
}

TEST_F(ControlTest, SysIniCases) {
  // Spelled out because it stays ResidentFlash\UserData even in the row that sets NandFlashName to
  // Flash2.
  const std::wstring ud = L"ResidentFlash\\UserData";
  // A value with a leading backslash is absolute, others are joined to a base: Track=Tracks under
  // \SDMMC\Data gives \SDMMC\Data\Tracks. A missing Track does not follow a moved UserData. The
  // particular degree is 1 without a file, but 0 when a file exists without that key.
  const SysIniCase cases[] = {
      {"no Sys.ini: every default, particular degree 1",
       nullptr,
       {{L"Root", L"\\APP"},
        {L"UserData", ud},
        {L"Config", ud + L"\\Config"},
        {L"Track", ud + L"\\Track"},
        {L"ExtTrack", L"SDMMC\\ExtTrack"},
        {L"Map", L"\\APP\\Map"},
        {L"Language", L"\\APP\\Language"},
        {L"AdditionMap", L"\\APP\\AdditionMap"},
        {L"SrceenShot", ud + L"\\SrceenShot"},
        {L"SDCardName", L"SDMMC"}},
       1, 6, 9600, 0, 116.504722, 39.9811111},
      {"only UserData moved: the others keep the default user-data folder",
       L"[Path]\nUserData=\\SDMMC\\Data\n",
       {{L"UserData", L"\\SDMMC\\Data"}, {L"Track", ud + L"\\Track"}, {L"State", ud + L"\\State"},
        {L"Config", ud + L"\\Config"}},
       0, 6, 9600, 0, 116.504722, 39.9811111},
      {"relative Track joins the moved user-data folder; absolute and relative Map",
       L"[Path]\nUserData=\\SDMMC\\Data\nTrack=Tracks\nMap=\\SDMMC\\Maps\nAdditionMap=Extra\n",
       {{L"Track", L"\\SDMMC\\Data\\Tracks"}, {L"Map", L"\\SDMMC\\Maps"}, {L"AdditionMap", L"\\APP\\Extra"}},
       0, 6, 9600, 0, 116.504722, 39.9811111},
      {"card and flash names taken unchanged; ExtTrack joins the card name",
       L"[Path]\nNandFlashName=Flash2\nSDCardName=Card\nExtTrack=T\n",
       {{L"NandFlashName", L"Flash2"}, {L"SDCardName", L"Card"}, {L"ExtTrack", L"Card\\T"}, {L"UserData", ud}},
       0, 6, 9600, 0, 116.504722, 39.9811111},
      {"relative UserData joins the program folder",
       L"[Path]\nUserData=Data\nState=S\n",
       {{L"UserData", L"\\APP\\Data"}, {L"State", L"\\APP\\Data\\S"}},
       0, 6, 9600, 0, 116.504722, 39.9811111},
      {"device defaults, position in 1/100000 degree, particular degree",
       L"[DefaultLongLat]\nLong=11650472\nLat=3997504\n[MapSet]\nMapset_Particular=2\n[Com]\nPort=3\nBaud=38400\n"
       L"[Debug]\nSimulGPSFile=1\n[DefaultLanguage]\nLangID=1x\n",
       {{L"LangID", L"1x"}},
       2, 3, 38400, 1, static_cast<double>(11650472.0f / 100000.0f), static_cast<double>(3997504.0f / 100000.0f)},
  };
  for (const SysIniCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Clears the previous row's file, so that a row with a null sysIni really runs without one.
    // The result is ignored because there may be nothing to remove.
    std::remove(device_.Host("APP/Sys.ini").c_str());
    if (c.sysIni) PutIni("APP/Sys.ini", c.sysIni);
    // Frees the facade and both stores; without this the row would be answered from the folders
    // read for the row before.
    CControlCenter::ReleaseInstance();
    for (const auto& f : c.folders) EXPECT_EQ(f.second, Folder(f.first)) << std::string(f.first.begin(), f.first.end());
    CSysPaths* paths = CSysPaths::Instance();
    EXPECT_EQ(c.particular, paths->GetParticularDegree());
    // No row expects 0 for either value, so a getter that writes nothing is noticed.
    int port = 0, baud = 0;
    EXPECT_EQ(1, CControlCenter::Instance()->GetGPSConfig(port, baud));
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(c.baud, baud);
    EXPECT_EQ(c.simFile, CControlCenter::Instance()->IsSimGPSUseFile());
    double lon = 0, lat = 0;
    EXPECT_EQ(1, CControlCenter::Instance()->GetDefaultPos(lon, lat));
    // Exact comparison holds because the expected value is also divided in single precision and
    // then widened; a double division of 11650472 by 100000 gives a slightly different number.
    EXPECT_EQ(c.longitude, lon);
    EXPECT_EQ(c.latitude, lat);
  }
  // Still uses the last row's file, so that row must stay last: LangID=1x is kept as text by the
  // store, while the integer form stops at the x and gives 1.
  EXPECT_EQ(1, CControlCenter::Instance()->GetDefautLangID());
  EXPECT_EQ(L"", Folder(L"NoSuchKey"));
}

TEST_F(ControlTest, PoiFlagsAndUserDataFolders) {
  PutIni("APP/Sys.ini", L"[MapSet]\nMapPoi_0=0\nMapPoi_13=0\nMapPoi_5=7\n");
  CSysPaths* paths = CSysPaths::Instance();
  // Classes without a key are shown, and any non-zero number counts as shown: MapPoi_5=7 reads as
  // 1.
  for (int n = 0; n < CSysPaths::kPoiClassCount; ++n) EXPECT_EQ(n == 0 || n == 13 ? 0 : 1, paths->GetPoiShow(n)) << n;

  // The five user-data folders are made, parents not; Track and State not.
  struct Access : CControlCenter {
    using CControlCenter::CreateUserDataPath;
  };
  // Makes ResidentFlash exist first, since the folders are created without their parents.
  device_.Put("ResidentFlash/keep", "");
  // The using-declaration makes the protected member nameable, yet the pointer keeps the type of a
  // CControlCenter member, so it can be called on the real singleton without an Access object.
  EXPECT_EQ(1, (CControlCenter::Instance()->*&Access::CreateUserDataPath)());
  EXPECT_EQ(1, (CControlCenter::Instance()->*&Access::CreateUserDataPath)());  // existing folders ignored
  for (const char* made : {"UserData", "UserData/Config", "UserData/UserPOI", "UserData/Measure",
                           "UserData/SrceenShot"})
    EXPECT_TRUE(device_.Exists(std::string("ResidentFlash/") + made)) << made;
  EXPECT_FALSE(device_.Exists("ResidentFlash/UserData/Track"));
  EXPECT_FALSE(device_.Exists("ResidentFlash/UserData/State"));
}

struct LanguageCase {
  const char* legend;
  const wchar_t* ini;  // null: no language.ini
  // The marker cannot be −1, because one row stores −1 as a real id.
  int stored;          // -1000: key not stored
  int expectCount, expectLanguage;
  const wchar_t* expectDll;
};

TEST_F(ControlTest, LanguageListAndCurrentLanguage) {
  // Creates the folder that Config.xml is saved into when a language id is stored.
  device_.Put("ResidentFlash/UserData/Config/.keep", "");
  // The stored id wins only when it is below the entry count, compared unsigned: 5 < 2 fails, and
  // −1 becomes a huge number, so both give LanguageID=1. The library is looked up by id
  // afterwards: id 7 has no entry, so the first entry's x.dll is answered while the id stays 7.
  const LanguageCase cases[] = {
      {"no language.ini: empty list, default 0, buffer stays empty", nullptr, 1, 0, 0, L""},
      {"only Language_1, without '|': id 1 with the default font", L"[Language]\nLanguage_1=en.dll\n", -1000, 1, 0,
       L"en.dll"},
      {"stored id 5 with two languages falls back to the list default",
       L"[Language]\nLanguageID=1\nLanguage_0=zh.dll|zh.ttf\nLanguage_1=en.dll|en.ttf\n", 5, 2, 1, L"en.dll"},
      {"negative stored id counts as too large", L"[Language]\nLanguageID=1\nLanguage_0=zh.dll\nLanguage_1=en.dll\n",
       -1, 2, 1, L"en.dll"},
      {"stored id below the count is taken", L"[Language]\nLanguageID=1\nLanguage_0=zh.dll\nLanguage_1=|odd\n", 0, 2,
       0, L"zh.dll"},
      {"default id without an entry: the first entry's library", L"[Language]\nLanguageID=7\nLanguage_3=x.dll\n",
       -1000, 1, 7, L"x.dll"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Must come before the removals: the settings store saves on release and could write
    // Config.xml back with the previous row's id.
    CControlCenter::ReleaseInstance();
    std::remove(device_.Host("ResidentFlash/UserData/Config/Config.xml").c_str());
    std::remove(device_.Host("APP/Language/language.ini").c_str());
    if (c.ini) PutIni("APP/Language/language.ini", c.ini);
    CControlCenter* cc = CControlCenter::Instance();
    if (c.stored != -1000) {
      ASSERT_EQ(1, cc->SetSystemLanguage(c.stored));
    }
    EXPECT_EQ(c.expectCount, cc->GetLanguageNumber());
    // A preset that no row expects, so an untouched value shows up.
    int language = -99;
    EXPECT_EQ(1, cc->GetSystemLanguage(language));
    EXPECT_EQ(c.expectLanguage, language);
    // With an empty list the buffer keeps its old text, so the first row gets an empty string only
    // because the store is new.
    EXPECT_STREQ(c.expectDll, cc->GetLanguageDll());
  }
  // The entries themselves: id from the key, font after '|' or the default.
  CControlCenter::ReleaseInstance();
  // Ids may have gaps and come from the key. A bar in first position does not split the text, so
  // "|odd" is the library name as a whole and gets the default font.
  PutIni("APP/Language/language.ini", L"[Language]\nLanguage_1=en.dll\nLanguage_4=zh.dll|zh.ttf\nLanguage_6=|odd\n");
  CConfigStore* store = CConfigStore::Instance();
  store->EnsureLanguages();
  // Stops here on a wrong size, since the loop below indexes three entries.
  ASSERT_EQ(3u, store->Languages().size());
  const struct {
    int id;
    const wchar_t *library, *font;
  } entries[] = {{1, L"en.dll", L"YH2312E.ttf"}, {4, L"zh.dll", L"zh.ttf"}, {6, L"|odd", L"YH2312E.ttf"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].id, store->Languages()[i].id);
    EXPECT_STREQ(entries[i].library, store->Languages()[i].library);
    EXPECT_STREQ(entries[i].font, store->Languages()[i].font);
  }
}

}  // namespace
