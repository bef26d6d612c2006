/*
 * CAppMainFrame.cpp — see CAppMainFrame.h.
 */
#include "CAppMainFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "CAppLog.h"
#include "CControlCenter.h"
#include "CDeviceControl.h"
#include "CReskeeper.h"
#include "CSkinStyler.h"
#include "CWndMng.h"
#include "CoordTransform.h"
#include "GuiDraw.h"
#include "Messagebox.h"
#include "SaveReports.h"
#include "platform/DamagedFiles.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"

namespace {

IFrameMonitor* s_monitor = nullptr;
CAppMainFrame::OverlayFn s_overlay = nullptr;
CAppMainFrame::MarkWaypointFn s_markWaypoint = nullptr;

constexpr int kMinLevel = 2, kMaxLevel = 10, kPowerOffLevel = 7;
constexpr size_t kWritePiece = 4096;

struct MessageBoxRequest {
  std::wstring title;
  std::wstring text;
};

// A string of the resource pack, or the given text when the pack lacks it.
std::wstring PackString(int id, const wchar_t* fallback) {
  wchar_t buffer[260] = {};
  return CReskeeper::Instance()->RequestString(id, buffer, 260) > 0 ? std::wstring(buffer)
                                                                    : std::wstring(fallback);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// The last part of a device path.
std::wstring FileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

bool g_showingDamaged = false;

// Closing the desktop window is the power key: the same power-off, which
// stores what the shown screen holds.
bool PowerOffOnWindowClose() {
  IUApplication* app = GetApplication();
  return app && PostMessage(app->GetWnd(), UM_EXIT_PROGRAM, 0, 0);
}

// A database's rows by kind, for its recovery: each kind with rows, as the
// number copied or, where some could not be read, "copied of found"
// ("1444 of 1500 waypoints, 40 routes"); with lostOnly, the numbers that
// could not be read.  Empty when no kind has rows.
std::wstring RowCountsText(const std::vector<platform::damaged::RowCount>& rows, bool lostOnly) {
  using platform::damaged::RowKind;
  const auto kindText = [](RowKind kind) {
    switch (kind) {
      case RowKind::Waypoints:
        return PackString(2542, L"%s waypoints");
      case RowKind::Routes:
        return PackString(2543, L"%s routes");
      case RowKind::RoutePoints:
        return PackString(2544, L"%s route points");
      case RowKind::Memos:
        return PackString(2545, L"%s memos");
      case RowKind::Areas:
        return PackString(2546, L"%s areas");
      case RowKind::AreaSections:
        return PackString(2547, L"%s area parts");
    }
    return std::wstring(L"%s");
  };
  const std::wstring separator = PackString(2548, L", ");
  std::wstring text;
  for (const platform::damaged::RowCount& r : rows) {
    if (lostOnly ? r.lost <= 0 : r.kept <= 0 && r.lost <= 0) continue;
    const std::wstring amount =
        lostOnly || r.lost <= 0
            ? std::to_wstring(lostOnly ? r.lost : r.kept)
            : platform::FormatW(PackString(2550, L"%d of %d").c_str(), r.kept, r.kept + r.lost);
    text += (text.empty() ? L"" : separator) + platform::FormatW(kindText(r.kind).c_str(), amount.c_str());
  }
  return text;
}

}  // namespace

std::wstring DamagedFilesText(const std::vector<platform::damaged::Report>& reports) {
  using platform::damaged::Action;
  std::wstring text;
  for (const auto& r : reports) {
    if (!text.empty()) text += L"\n";
    if (r.subject == platform::damaged::Subject::MapSymbol) {
      // A symbol picture: what is left out is the symbol on its points.
      const std::wstring why =
          r.action == Action::NotShown
              ? PackString(2485, L"%s is larger than a map symbol can be; the points with this symbol are drawn "
                                 L"without it.")
          : r.action == Action::NotRead
              ? PackString(2486, L"%s cannot be read; the points with this symbol are drawn without it.")
              : PackString(2487, L"%s is damaged; the points with this symbol are drawn without it.");
      text += platform::FormatW(why.c_str(), r.path.c_str());
      continue;
    }
    if (r.subject == platform::damaged::Subject::StartupPicture) {
      // The start-up picture: what is left out is the picture itself.
      const std::wstring why =
          r.action == Action::NotShown
              ? PackString(2612,
                           L"%s is larger than a start-up picture can be; the start-up screen is shown "
                           L"without it.")
          : r.action == Action::NotRead
              ? PackString(2614, L"%s cannot be read; the start-up screen is shown without it.")
              : PackString(2613, L"%s is damaged; the start-up screen is shown without it.");
      text += platform::FormatW(why.c_str(), r.path.c_str());
      continue;
    }
    if (r.action == Action::KeptRowsCopied && !r.rows.empty()) {
      // The counts say what was copied: one sentence less, so the box
      // holds them.
      text += platform::FormatW(
          PackString(2540, L"%s is damaged and was kept as %s. Copied into a new file: %s.").c_str(),
          r.path.c_str(), FileNameOf(r.keptAs).c_str(), RowCountsText(r.rows, false).c_str());
      continue;
    }
    if (r.action == Action::NotReadDefaults) {
      text += platform::FormatW(
          PackString(2489, L"%s cannot be read; defaults are in use and the file was left as it was.").c_str(),
          r.path.c_str());
      continue;
    }
    if (r.action == Action::TooLargeAside) {
      text += platform::FormatW(
          PackString(2490, L"%s is too large to be read as a track; it was moved to %s and is not used.").c_str(),
          r.path.c_str(), FileNameOf(r.keptAs).c_str());
      continue;
    }
    if (r.action == Action::Trimmed) {
      text += platform::FormatW(
          PackString(2470, L"%s grew too large to be saved whole; its least needed entries were left out.").c_str(),
          r.path.c_str());
      continue;
    }
    if (r.action == Action::NotWritten) {
      text += platform::FormatW(PackString(2476, L"%s could not be written; it keeps what it held before.").c_str(),
                                r.path.c_str());
      continue;
    }
    if (r.action == Action::MaybeNotSaved) {
      text += PackString(2477, L"A save at power-off may have failed; the latest changes may be lost.");
      continue;
    }
    if (r.action == Action::NotSaved) {
      text += platform::FormatW(
          PackString(2471, L"%s is too large to be saved even without its least needed entries; it keeps what it "
                           L"held before.")
              .c_str(),
          r.path.c_str());
      continue;
    }
    if (r.action == Action::NotShown) {
      text += platform::FormatW(
          PackString(2449, L"%s is too large to be shown on the map; its points were left as they were.").c_str(),
          r.path.c_str());
      continue;
    }
    if (r.action == Action::NotRead) {
      text += platform::FormatW(PackString(2493, L"%s cannot be read; it is not used.").c_str(), r.path.c_str());
      continue;
    }
    text += platform::FormatW(PackString(2451, L"%s is damaged.").c_str(), r.path.c_str());
    text += L" ";
    const std::wstring kept = FileNameOf(r.keptAs);
    switch (r.action) {
      case Action::KeptDefaults:
        text += platform::FormatW(PackString(2452, L"The copy was kept as %s; defaults were restored.").c_str(),
                                  kept.c_str());
        break;
      case Action::KeptNewEmpty:
        text += platform::FormatW(PackString(2453, L"The copy was kept as %s; an empty file was made.").c_str(),
                                  kept.c_str());
        if (!RowCountsText(r.rows, true).empty())
          text += L" " + platform::FormatW(PackString(2541, L"Could not be read: %s.").c_str(),
                                           RowCountsText(r.rows, true).c_str());
        break;
      case Action::DefaultsOnly:
        text += PackString(2454, L"Defaults are in use; the file was left as it was.");
        break;
      case Action::MapNotShown:
        text += PackString(2455, L"The map set cannot be shown.");
        break;
      case Action::NotUsed:
        text += PackString(2456, L"The file is not used.");
        break;
      case Action::KeptRestored:
        text += platform::FormatW(
            PackString(2458, L"The copy was kept as %s; its last good copy was put back.").c_str(), kept.c_str());
        break;
      case Action::KeptRowsCopied:
        text += platform::FormatW(
            PackString(2494, L"The copy was kept as %s; the entries that could still be read were copied into a "
                             L"new file.")
                .c_str(),
            kept.c_str());
        break;
      case Action::KeptAside:
        text += platform::FormatW(PackString(2459, L"It was moved to %s and is not used.").c_str(), kept.c_str());
        break;
      case Action::Trimmed:
      case Action::NotSaved:
      case Action::NotWritten:
      case Action::MaybeNotSaved:
      case Action::NotShown:
      case Action::NotRead:
      case Action::NotReadDefaults:
      case Action::TooLargeAside:
        break;
    }
  }
  return text;
}

namespace {

using platform::damaged::Action;
using platform::damaged::Report;
using platform::damaged::Subject;

// A save the user should know failed gets the save-failure title.
bool IsFailedSave(Action a) {
  return a == Action::NotWritten || a == Action::MaybeNotSaved || a == Action::NotSaved;
}

// The title of a report's box: what happened, never "damaged" for a file
// that is only too large or cannot be read.
std::wstring DamagedBoxTitle(const Report& r) {
  if (r.subject == Subject::MapSymbol) return PackString(2484, L"Map symbols");
  if (r.subject == Subject::StartupPicture) return PackString(2611, L"Start-up picture");
  if (IsFailedSave(r.action)) return PackString(646, L"Save failed!");
  if (r.action == Action::Trimmed) return PackString(2610, L"File too large");
  if (r.action == Action::NotShown || r.action == Action::TooLargeAside) return PackString(2479, L"Track not shown");
  if (r.action == Action::NotRead || r.action == Action::NotReadDefaults)
    return PackString(2488, L"Files not read");
  return PackString(2450, L"Damaged files");
}

// The sentence that heads a list of several reports of one kind, whose
// files are named below it; empty for a kind told one report at a time (a
// copy kept under a name of its own, a save at power-off, the start-up
// picture).
std::wstring ListLead(const Report& r) {
  if (r.subject == Subject::MapSymbol) {
    if (r.action == Action::NotShown)
      return PackString(2615,
                        L"These pictures are larger than a map symbol can be; the points with these symbols "
                        L"are drawn without them:");
    if (r.action == Action::NotRead)
      return PackString(
          2616, L"These pictures cannot be read; the points with these symbols are drawn without them:");
    return PackString(2617,
                      L"These pictures are damaged; the points with these symbols are drawn without them:");
  }
  if (r.subject != Subject::File) return std::wstring();
  switch (r.action) {
    case Action::NotRead:
      return PackString(2618, L"These files cannot be read; they are not used:");
    case Action::NotReadDefaults:
      return PackString(
          2619, L"These files cannot be read; defaults are in use and the files were left as they were:");
    case Action::NotWritten:
      return PackString(2620, L"These files could not be written; each keeps what it held before:");
    case Action::Trimmed:
      return PackString(
          2621, L"These files grew too large to be saved whole; their least needed entries were left out:");
    case Action::NotSaved:
      return PackString(2622,
                        L"These files are too large to be saved even without their least needed entries; "
                        L"each keeps what it held before:");
    case Action::NotShown:
      return PackString(
          2623, L"These tracks are too large to be shown on the map; their points were left as they were:");
    case Action::DefaultsOnly:
      return PackString(
          2624, L"These files are damaged; defaults are in use and the files were left as they were:");
    case Action::MapNotShown:
      return PackString(2625, L"These files of the map set are damaged; the map set cannot be shown:");
    case Action::NotUsed:
      return PackString(2626, L"These files are damaged and not used:");
    default:
      return std::wstring();
  }
}

bool SameKind(const Report& a, const Report& b) { return a.subject == b.subject && a.action == b.action; }

// One box of the reports: its title and text, and the reports it names.
struct ReportPage {
  std::wstring title;
  std::wstring text;
  std::vector<Report> named;
};

// The folder part of a device path, with its last backslash.
std::wstring FolderOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// Paths in the order a user reads a list of them: without case, and runs
// of digits by their value ("2.png" before "10.png").
bool NaturalLess(const std::wstring& a, const std::wstring& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::iswdigit(a[i]) && std::iswdigit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::iswdigit(a[ei])) ++ei;
      while (ej < b.size() && std::iswdigit(b[ej])) ++ej;
      const std::wstring x = a.substr(i, ei - i), y = b.substr(j, ej - j);
      const size_t zx = std::min(x.find_first_not_of(L'0'), x.size()),
                   zy = std::min(y.find_first_not_of(L'0'), y.size());
      if (x.size() - zx != y.size() - zy) return x.size() - zx < y.size() - zy;
      const int c = x.compare(zx, std::wstring::npos, y, zy, std::wstring::npos);
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const wint_t x = std::towlower(static_cast<wint_t>(a[i])), y = std::towlower(static_cast<wint_t>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

// Lines of the box's text that a line takes, wrapped as the box wraps it
// (the box's font set by the caller).
int RowsOf(const std::wstring& line, int width) {
  int rows = 0;
  for (size_t at = 0; at < line.size(); ++rows) {
    const int n = FT_GetLineBreak(line.c_str() + at, width);
    at += n > 0 ? static_cast<size_t>(n) : line.size() - at;
  }
  return rows > 0 ? rows : 1;
}

// The boxes that tell the reports, as many as their texts need to be read
// whole.  Reports are told under the title of what happened, the titles
// in the order of their first report; under one title, several reports of
// one kind are a list under one sentence, their files sorted and named by
// folder, the others a sentence each.  The pages are filled in order, a
// list going on over as many pages as it needs (its sentence on its first,
// the folder again on each).  A title of several pages counts them ("Map
// symbols (2/5)").
std::vector<ReportPage> ReportPages(const std::vector<Report>& reports) {
  std::vector<ReportPage> pages;
  std::vector<std::wstring> titles;
  std::vector<std::vector<const Report*>> byTitle;
  for (const Report& r : reports) {
    const std::wstring title = DamagedBoxTitle(r);
    size_t t = 0;
    while (t < titles.size() && titles[t] != title) ++t;
    if (t == titles.size()) {
      titles.push_back(title);
      byTitle.emplace_back();
    }
    byTitle[t].push_back(&r);
  }
  const RECT area = CMessagebox::TextRect();
  const int width = area.right - area.left;
  FT_SetFontSize(CMessagebox::kTextSize, CMessagebox::kTextSize);
  const int lineHeight = FT_GetTextHeight();
  const int capacity = std::max(1, static_cast<int>(area.bottom - area.top) / std::max(1, lineHeight));
  for (size_t t = 0; t < titles.size(); ++t) {
    const std::vector<const Report*>& group = byTitle[t];
    // Blocks: a list of one kind's reports, or one report's sentence.
    struct Block {
      std::wstring lead;                 // a list's sentence; empty for a report's own
      std::vector<const Report*> items;  // a list's reports, or the one report
    };
    std::vector<Block> blocks;
    std::vector<bool> placed(group.size(), false);
    for (size_t i = 0; i < group.size(); ++i) {
      if (placed[i]) continue;
      const std::wstring lead = ListLead(*group[i]);
      Block block{std::wstring(), {group[i]}};
      placed[i] = true;
      if (!lead.empty())
        for (size_t j = i + 1; j < group.size(); ++j)
          if (!placed[j] && SameKind(*group[i], *group[j])) {
            block.items.push_back(group[j]);
            placed[j] = true;
          }
      if (block.items.size() > 1) block.lead = lead;
      blocks.push_back(std::move(block));
    }
    const size_t first = pages.size();
    std::vector<std::wstring> lines;
    std::vector<Report> named;
    int used = 0;
    auto flush = [&] {
      if (lines.empty()) return;
      std::wstring text;
      for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? L"\n" : L"") + lines[i];
      pages.push_back(ReportPage{titles[t], text, named});
      lines.clear();
      named.clear();
      used = 0;
    };
    // Adds a block's sentence on this page when it fits (after a blank
    // line), else on a new one.
    auto put = [&](const std::wstring& sentence) {
      const int rows = RowsOf(sentence, width);
      if (used > 0 && used + 1 + rows > capacity) flush();
      if (used > 0) {
        lines.push_back(std::wstring());
        ++used;
      }
      lines.push_back(sentence);
      used += rows;
    };
    for (const Block& b : blocks) {
      if (b.lead.empty()) {
        put(DamagedFilesText({*b.items[0]}));
        named.push_back(*b.items[0]);
        continue;
      }
      // A list: its files in order, each folder once on a line of its own
      // ("\APP\icon\Symbol\") with the names in it after it, as many on
      // a line as fit ("1.png, 2.png, ..."); a folder that goes on over a
      // page is named again on the next.
      std::vector<const Report*> items = b.items;
      std::stable_sort(items.begin(), items.end(),
                       [](const Report* x, const Report* y) { return NaturalLess(x->path, y->path); });
      bool leadShown = false;
      for (size_t k = 0; k < items.size();) {
        const std::wstring folder = FolderOf(items[k]->path);
        std::vector<std::wstring> head;
        if (!leadShown) head.push_back(b.lead);
        head.push_back(folder);
        // The heading and at least one name together, after a blank line
        // when the list starts below another block.
        int headRows = 0;
        for (const std::wstring& l : head) headRows += RowsOf(l, width);
        const int gap = !leadShown && used > 0 ? 1 : 0;
        if (used > 0 && used + gap + headRows + 1 > capacity) {
          flush();
        } else if (gap > 0) {
          lines.push_back(std::wstring());
          ++used;
        }
        lines.insert(lines.end(), head.begin(), head.end());
        used += headRows;
        leadShown = true;
        std::wstring names;
        int rows = 0;
        for (; k < items.size() && FolderOf(items[k]->path) == folder; ++k) {
          const std::wstring longer = names + (names.empty() ? L"" : L", ") + FileNameOf(items[k]->path);
          const int longerRows = RowsOf(longer, width);
          if (!names.empty() && used + longerRows > capacity) break;
          names = longer;
          rows = longerRows;
          named.push_back(*items[k]);
        }
        lines.push_back(names);
        used += rows;
        if (k < items.size() && FolderOf(items[k]->path) == folder) flush();
      }
    }
    flush();
    const size_t count = pages.size() - first;
    if (count > 1)
      for (size_t p = first; p < pages.size(); ++p)
        pages[p].title +=
            platform::FormatW(L" (%d/%d)", static_cast<int>(p - first + 1), static_cast<int>(count));
  }
  FT_PrevFontSize();
  return pages;
}

// The reports the note or the closing marker keeps until they are seen.
void AcknowledgeSeen(const std::vector<Report>& seen) {
  std::vector<std::wstring> paths;
  for (const Report& r : seen)
    if (savereports::IsSaveAction(r.action) || r.action == Action::MaybeNotSaved) paths.push_back(r.path);
  if (!paths.empty()) savereports::Acknowledge(paths);
}

}  // namespace

void ShowDamagedFiles() {
  // One batch at a time; reports that come while it is shown wait for the
  // next tick.
  if (g_showingDamaged || CMessagebox::IsVisible() || !platform::damaged::Pending()) return;
  g_showingDamaged = true;
  const std::vector<Report> reports = platform::damaged::Take();
  // The log names each report on a line of its own.
  const int total = static_cast<int>(reports.size());
  for (int i = 0; i < total; ++i)
    CAppLog::Instance()->WriteLongW(
        platform::FormatW(L"damaged files %d/%d: %s", i + 1, total,
                          DamagedFilesText({reports[static_cast<size_t>(i)]}).c_str()));
  for (const ReportPage& page : ReportPages(reports)) {
    // A power-off (or the back key) ends the boxes with Cancel: the rest
    // are in the log, and a save's report waits in its note for the next
    // start-up.
    if (CMessagebox::ShowMessagebox(page.title, page.text, MB_BUTTON_OK, -1, 1, 1) != MB_BUTTON_OK) break;
    // Seen: a report of a save no longer waits for the next start-up.
    AcknowledgeSeen(page.named);
  }
  g_showingDamaged = false;
}

void CAppMainFrame::SetMonitor(IFrameMonitor* monitor) { s_monitor = monitor; }
void CAppMainFrame::SetBacklightOverlay(OverlayFn fn) { s_overlay = fn; }
void CAppMainFrame::SetMarkWaypoint(MarkWaypointFn fn) { s_markWaypoint = fn; }

void CAppMainFrame::MarkWaypoint() {
  if (s_markWaypoint) s_markWaypoint();
}

IUMainFrame* CApp::CreateMainFrame() { return new CAppMainFrame(GetWnd()); }

CAppMainFrame::CAppMainFrame(HWND hwnd) : IUMainFrame(hwnd) {
  platform::display::SetCloseHandler(&PowerOffOnWindowClose);
}

CAppMainFrame::~CAppMainFrame() {
  platform::display::SetCloseHandler(nullptr);
  // The screens give their skins back to the styler when they go.
  delete m_pWndMng;
  delete m_pStyler;
}

IUWndMng* CAppMainFrame::GetWndMng() {
  if (!m_pWndMng) m_pWndMng = new CWndMng();
  return m_pWndMng;
}

IUSkinStyler* CAppMainFrame::GetSkinStyler() {
  if (!m_pStyler) m_pStyler = new CSkinStyler();
  return m_pStyler;
}

void CAppMainFrame::ShowBox(const wchar_t* title, const wchar_t* text) {
  CMessagebox::ShowMessagebox(title ? title : L"", text ? text : L"", 1, -1, 1, 1);
}

int CAppMainFrame::MainFrameProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The program's end: what the screens store from here on may find no box
  // to tell a failure, so the next start-up is to tell it.
  if (message == UM_EXIT_PROGRAM) savereports::BeginClosingSaves();
  if (s_monitor) {
    if (int r = s_monitor->OnMessage(message, wParam, lParam)) return r;
  }
  // The power key is never a screen's: an open list, menu or entry that
  // takes every key must not keep the device on.
  if (message == WM_KEYDOWN && wParam == VK_F7) {
    PostUMessage(UM_EXIT_PROGRAM, 0, 0);
    return 1;
  }
  if (message == UM_TIMER && lParam == UM_APP_TICK_ID) {
    ShowDamagedFiles();
    ShowGridSettingsNotice();
  }
  {
    // A screen that closes itself from its handler is deleted after it.
    CWndMng::DispatchScope scope(*static_cast<CWndMng*>(GetWndMng()));
    if (int r = IUMainFrame::MainFrameProc(message, wParam, lParam)) return r;
  }
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_F5) {
        PostUMessage(UM_MARK_WAYPOINT, 0, 0);
        return 1;
      }
      return 0;
    case WM_KEYUP:
      if (wParam == VK_F1 || wParam == VK_F2) {
        StepBacklight(wParam == VK_F1);
        return 1;
      }
      if (wParam == VK_F6) {
        SaveScreenshot();
        return 1;
      }
      return 0;
    case UM_SHOW_MESSAGEBOX:
      ShowBox(reinterpret_cast<const wchar_t*>(wParam), reinterpret_cast<const wchar_t*>(lParam));
      return 1;
    case UM_MESSAGEBOX_REQUEST: {
      // The request is ours from here; freed once the box has closed.
      MessageBoxRequest* request = reinterpret_cast<MessageBoxRequest*>(lParam);
      if (request) ShowBox(request->title.c_str(), request->text.c_str());
      delete request;
      return 1;
    }
    case UM_GO_MAIN_PAGE:
      static_cast<CWndMng*>(GetWndMng())->GoToPage(WND_ID_MAIN, true);
      return 1;
    case UM_MARK_WAYPOINT:
      if (s_markWaypoint) s_markWaypoint();
      return 1;
    case UM_EXIT_PROGRAM:
      if (lParam == 0) ShowPowerOffScreen();
      if (IUApplication* app = GetApplication()) app->Exit(static_cast<int>(lParam));
      return 1;
    default:
      return 0;
  }
}

void CAppMainFrame::StepBacklight(bool up) {
  CControlCenter* settings = CControlCenter::Instance();
  int level = 7;
  settings->GetBacklightLevel(level);
  if (up && level < kMaxLevel) ++level;
  if (!up && level > kMinLevel) --level;
  CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(level));
  settings->SetBacklightLevel(level);
  if (s_overlay) s_overlay(level);
}

void CAppMainFrame::ToggleScreenOff() {
  if (m_bScreenOn) {
    int level = 7;
    CControlCenter::Instance()->GetBacklightLevel(level);
    m_nSavedLevel = level;
    CDeviceControl::Instance()->SetBKLightLevel(0);
  } else {
    CDeviceControl::Instance()->SetBKLightLevel(static_cast<unsigned long>(m_nSavedLevel));
  }
  m_bScreenOn = !m_bScreenOn;
}

void CAppMainFrame::SaveScreenshot() {
  enOnOFF on = static_cast<enOnOFF>(1);
  if (!CControlCenter::Instance()->GetDisplayScreenshots(on)) on = static_cast<enOnOFF>(1);
  if (static_cast<int>(on) == 0) {
    ToggleScreenOff();
    return;
  }
  wchar_t path[MAX_PATH] = {};
  NextScreenshotName(path);
  const bool written = WriteScreenBmp(GetFrameWidth(), GetFrameHeight(), path);
  const std::wstring format =
      written ? PackString(729, L"截图%s保存成功。") : PackString(730, L"截图%s保存失败，请确保磁盘未满。");
  const std::wstring text = platform::FormatW(format.c_str(), path);
  ShowBox(PackString(728, L"截图").c_str(), text.c_str());
}

void CAppMainFrame::ShowPowerOffScreen() {
  const int w = GetFrameWidth(), h = GetFrameHeight();
  HDC dim = GetMemDC(), draw = GetDC();
  if (dim && draw) {
    const RECT all = {0, 0, w, h};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dim, &all, black);
    DeleteObject(black);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 160, 0};
    AlphaBlend(draw, 0, 0, w, h, dim, 0, 0, w, h, blend);
    const std::wstring text = PackString(779, L"正在关机...");
    FT_SetFontSize(22, 22);
    const COLORREF was = FT_SetTextColor(RGB(255, 255, 255));
    FT_DrawText(draw, text.c_str(), -1, all, 12);
    FT_SetTextColor(was);
    UpdateScreen(0, 0);
  }
  CDeviceControl::Instance()->SetBKLightLevel(kPowerOffLevel);
}

bool PostMessageBoxRequest(const wchar_t* title, const wchar_t* text) {
  IUApplication* app = GetApplication();
  if (!app) return false;
  auto* request = new MessageBoxRequest{title ? title : L"", text ? text : L""};
  if (!PostMessage(app->GetWnd(), UM_MESSAGEBOX_REQUEST, 0, reinterpret_cast<LPARAM>(request))) {
    delete request;
    return false;
  }
  return true;
}

int NextScreenshotName(wchar_t* out) {
  if (!out) return 0;
  const wchar_t* folder = CControlCenter::Instance()->GetScreenShotPath();
  const std::wstring dir = folder ? folder : L"";
  if (GetFileAttributes(dir.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectory(dir.c_str(), nullptr);
  const std::wstring stem = dir + L"\\Screenshot";
  for (int n = 1;; ++n) {
    const std::wstring name = stem + platform::FormatW(n <= 999 ? L"%03d.bmp" : L"%d.bmp", n);
    if (GetFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      wcsncpy(out, name.c_str(), MAX_PATH - 1);
      out[MAX_PATH - 1] = 0;
      return 1;
    }
  }
}

bool WriteScreenBmp(int width, int height, const wchar_t* path) {
  if (width <= 0 || height <= 0 || !path) return false;
  IUApplication* app = GetApplication();
  HWND window = app ? app->GetWnd() : nullptr;
  HDC screen = ::GetDC(window);
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;  // bottom-up
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    ReleaseDC(window, screen);
    return false;
  }
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(window, screen);

  const uint32_t rowBytes = static_cast<uint32_t>(width) * 3;
  const uint32_t stride = (rowBytes + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
  std::vector<uint8_t> data;
  data.reserve(54 + imageBytes);
  data.push_back('B');
  data.push_back('M');
  Put32(data, imageBytes + 54);
  Put16(data, 0);
  Put16(data, 0);
  Put32(data, 54);
  Put32(data, 40);
  Put32(data, static_cast<uint32_t>(width));
  Put32(data, static_cast<uint32_t>(height));
  Put16(data, 1);
  Put16(data, 24);
  Put32(data, 0);
  Put32(data, imageBytes);
  Put32(data, 3780);
  Put32(data, 3780);
  Put32(data, 0);
  Put32(data, 0);
  const auto* rows = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < height; ++y) data.insert(data.end(), rows + y * stride, rows + y * stride + rowBytes);
  DeleteObject(dib);

  HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t at = 0; at < data.size() && ok;) {
    const size_t n = data.size() - at < kWritePiece ? data.size() - at : kWritePiece;
    DWORD written = 0;
    ok = WriteFile(file, data.data() + at, static_cast<DWORD>(n), &written, nullptr) && written == n;
    at += n;
  }
  CloseHandle(file);
  if (!ok) DeleteFile(path);
  return ok;
}
