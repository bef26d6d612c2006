/*
 * BaseList_bench.cpp — frames per second of painting one page of a virtual
 * list (8 rows, 3 columns, 10,000 records, header, scroll bar, current row)
 * into the main frame's 565 surface, beside the peer: the same 27 texts
 * (header titles and cells) drawn with plain FT_DrawText calls in the same
 * boxes.  The list also measures each text for its ellipsis and fills its
 * background, header, scroll thumb and highlight.
 * Run: build/bin/BaseList_bench (Release build for figures).
 */
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "BaseList.h"
#include "GuiDraw.h"
#include "GuiBenchFrame.h"
#include "PeerRatio.h"
#include "UApplication.h"
#include "platform/testing/TempDeviceRoot.h"

namespace {

const RECT kListRect = {0, 20, 240, 300};
const int kColumnWidth[3] = {104, 80, 50};  // wide enough for every text: no ellipsis
const wchar_t* kTitles[3] = {L"名称", L"距离", L"方位"};

IUMainFrame* Ready() { return guibench::Frame(); }

// Waypoint-like records: a name, a distance, a bearing; one shared buffer,
// as the program's callbacks use.
class Records : public CallbackObject<void*, int> {
 public:
  void* Invoke(int row, int cell) override {
    if (cell == 1)
      std::swprintf(buf, 32, L"航点%05d", row);
    else if (cell == 2)
      std::swprintf(buf, 32, L"%d.%02dkm", (row * 37) % 100, row % 100);
    else
      std::swprintf(buf, 32, L"%d°", (row * 13) % 360);
    return buf;
  }
  wchar_t buf[32];
};

void VirtualListPage(benchmark::State& state) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  Records records;
  CVirtualList list;
  list.SetPageRows(8);
  list.Create(nullptr, kListRect);
  for (int c = 0; c < 3; ++c) list.AddColumn(nullptr, kTitles[c], kColumnWidth[c]);
  list.SetCallback(&records);
  list.SetItemCount(10000);
  list.SetCurIndex(5003, 0);
  list.SetStateActive(1);
  list.OnFocus();
  HDC dc = f->GetDC();
  for (auto _ : state) benchmark::DoNotOptimize(list.Paint(dc));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());  // frames, for the peer ratio
}

// The same texts in the same boxes, straight through FT_DrawText.
void PlainTextPage(benchmark::State& state) {
  IUMainFrame* f = Ready();
  if (!f) return state.SkipWithError("UI font missing");
  Records records;
  // The boxes the list uses: header 20 high, rows of 32 below it, 3-pixel margins.
  const int top = kListRect.top + 20 + 1, rowHeight = (kListRect.bottom - 3 - top) / 8;
  HDC dc = f->GetDC();
  for (auto _ : state) {
    FT_SetFontSize(17, 17);
    int x = kListRect.left;
    for (int c = 0; c < 3; ++c) {
      FT_DrawText(dc, kTitles[c], -1, RECT{x, kListRect.top, x + kColumnWidth[c], kListRect.top + 20}, 12);
      x += kColumnWidth[c];
    }
    for (int k = 0; k < 8; ++k) {
      const int row = 5003 - 7 + k, y = top + k * rowHeight;
      x = kListRect.left + 3;
      for (int c = 0; c < 3; ++c) {
        const auto* text = static_cast<const wchar_t*>(records.Invoke(row, c + 1));
        FT_DrawText(dc, text, -1, RECT{x + (c == 0 ? 3 : 0), y, x + kColumnWidth[c], y + rowHeight}, 5);
        x += kColumnWidth[c];
      }
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());  // frames, for the peer ratio
}

BENCHMARK(VirtualListPage);
BENCHMARK(PlainTextPage);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"VirtualListPage", "PlainTextPage"}}); }
