/*
 * CAboutWnd.cpp — see CAboutWnd.h.
 */
#include "CAboutWnd.h"

#include <algorithm>

#include "AppPath.h"
#include "CControlCenter.h"
#include "CIniFile.h"
#include "CMultiText.h"
#include "CReskeeper.h"
#include "DeviceIdent.h"
#include "DeviceProfile.h"
#include "GuiDraw.h"
#include "MapVersion.h"
#include "SettingsRestore.h"

namespace {

constexpr int kTitle = 202;
constexpr int kProgramLabel = 701, kMapLabel = 702, kSystemLabel = 703, kSerialLabel = 786;
constexpr unsigned kWrap = 137;
constexpr size_t kSerialBytes = 259;

// Null until SetDeviceFileLocator is called; while it is null, ReadAboutInfo returns false and
// leaves both strings as they were.
CAboutWnd::DeviceFileFn g_locator = nullptr;


std::wstring Line(int labelId, const std::wstring& text) { return SettingsString(labelId) + L" " + text; }

}  // namespace

void CAboutWnd::SetDeviceFileLocator(DeviceFileFn fn) { g_locator = fn; }

CAboutWnd::CAboutWnd(CUWnd* parent, int type) : CBaseWnd(parent, type) {
  if (CReskeeper* keeper = CReskeeper::Instance()) keeper->RequestString(kTitle, GetTitle(), kTitleChars);
}

// The title bar's id is read while the object still exists, so DeleteControl has to come before
// the delete. A window whose Create never ran has a null title bar and m_bCreated false, so
// neither step does anything.
CAboutWnd::~CAboutWnd() {
  if (m_pTitleBar) DeleteControl(m_pTitleBar->GetWidgetID());
  delete m_pTitleBar;
  if (m_bCreated) ReleaseTitleBarBmp();
}

// Both arguments are in-out: a key that is not found leaves its string unchanged. True means the
// file loaded, not that either string was replaced.
bool CAboutWnd::ReadAboutInfo(std::wstring& name, std::wstring& maker) {
  if (!g_locator) return false;
  wchar_t path[MAX_PATH] = {};
  g_locator(L"AboutInfo.ini", path, MAX_PATH);
  CIniFile ini;
  // The path buffer starts zeroed, so a locator that writes nothing leaves path[0] zero and the
  // load is never tried.
  if (!path[0] || !ini.Load(path, 3)) return false;
  int language = 0;
  CControlCenter* cc = CControlCenter::Instance();
  if (cc) cc->GetSystemLanguage(language);
  // Only language 1 selects "0409". Without a control center the language stays 0 and "0804" is
  // read.
  const wchar_t* section = language == 1 ? L"0409" : L"0804";
  std::wstring value;
  if (ini.GetString(section, L"Machine", value)) name = value;
  if (ini.GetString(section, L"Company", value)) maker = value;
  return true;
}

// "ABCDEF" becomes "ABCDBDEF", and a name of exactly four characters gets the mark at its end.
std::wstring CAboutWnd::WithBeidouMark(const std::wstring& name) {
  if (name.size() < 4) return name;
  return name.substr(0, 4) + L"BD" + name.substr(4);
}

int CAboutWnd::Create(CWidget* owner, const RECT& rect) {
  CBaseWnd::Create(owner, rect);
  m_bCreated = true;
  m_pTitleBar = new CMultiText();
  CreateTitleBar(this, m_pTitleBar, kTitle);
  m_pTitleBar->SetStateVisable(1);
  AddControl(m_pTitleBar);

  std::wstring version;
  if (CReskeeper::Instance()) {
    GetExeVersion(version, m_maker, m_legal, m_name);
    // Runs after GetExeVersion so that the file's values win over those of the version record.
    ReadAboutInfo(m_name, m_maker);
  }
  // The mark goes in after both sources have been read; done earlier, a "Machine" entry would
  // overwrite it.
  if (g_gnssModuleKind == 2) m_name = WithBeidouMark(m_name);
  m_program = Line(kProgramLabel, version);
  std::wstring map;
  ReadMapVersion(map);
  m_map = Line(kMapLabel, map);
  m_system = Line(kSystemLabel, ReadSystemVersion());
  m_serial = Line(kSerialLabel, ReadSerialNumber(kSerialBytes));
  return 1;
}

// Describe and Paint both walk this array, so its order is the order drawn and the index into
// m_tops. Adding a line means enlarging m_tops as well.
std::array<const std::wstring*, 7> CAboutWnd::Lines() const {
  return {&m_name, &m_maker, &m_legal, &m_serial, &m_program, &m_map, &m_system};
}

void CAboutWnd::Describe(TWidgetTexts& out) {
  CBaseWnd::Describe(out);
  for (const std::wstring* line : Lines()) out.texts.push_back(*line);
}

int CAboutWnd::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT screen{};
  GetRect(screen);
  // Whole-number scale over a 240-wide layout: 480 gives 2, 400 gives 1, and a width under 240
  // would give 0, which max raises to 1.
  const int k = std::max(1, static_cast<int>((screen.right - screen.left) / 240));
  RECT r{4 * k, 50 * k, 238 * k, 78 * k};
  FT_SetFontSize(17, 17);
  FT_SetTextColor(0);
  const int height = FT_GetTextHeight();
  // Every line wraps between words: a long version or name goes on below
  // rather than past the edge.
  int i = 0;
  for (const std::wstring* line : Lines()) {
    m_tops[i++] = r.top;
    const int drawn = FT_DrawText(hdc, line->c_str(), -1, r, kWrap);
    NoteDrawnText(*line);
    // A line takes at least 28 * k, and each wrapped row beyond the first adds one text height.
    // With k 1, height 20 and three rows, the next line starts 28 + 40 = 68 lower.
    const int down = 28 * k + (drawn > 1 ? (drawn - 1) * height : 0);
    r.top += down;
    r.bottom += down;
  }
  PaintControl(hdc);
  return 1;
}
