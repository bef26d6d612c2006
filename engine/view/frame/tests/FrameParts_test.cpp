/*
 * FrameParts_test.cpp — the engine's own frame parts in whole frames: user
 * layers drawn through display layer 8 with their labels placed by the
 * view's label manager on every frame, with the parts the screen covers,
 * and the tile grid's texts drawn after the layers of a full redraw.
 */
#include "view/frame/FrameParts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "mapdata/tests/PictureFixture.h"
#include "platform/DevicePath.h"
#include "platform/testing/TempDeviceRoot.h"
#include "sde/CDspLayerMng.h"
#include "sde/CGIS_BaseFea.h"
#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CGIS_MapLayer.h"
#include "sde/CMDataLayerMng.h"
#include "sde/CMapView.h"
#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"
#include "view/cursor/CDspUserMapLayer.h"
#include "view/datalayers/LayerDrawing.h"
#include "view/labels2/CMLabelMng.h"
#include "view/labels2/CMLabelTileGrid.h"
#include "view/mapview/tests/RecordingFrame.h"
#include "view/state/CMapViewState.h"

namespace {

using sde::ST_GEO_PTXY;

const ST_GEO_PTXY kVaduz = {952100, 4714100};
constexpr int kW = 240, kH = 320;

/* A deferred text that records its draws. */
class CountingItem : public sde::ILabelItem {
 public:
  CountingItem(int* draws, int* angle, int* deleted) : m_draws(draws), m_angle(angle), m_deleted(deleted) {}
  ~CountingItem() override { ++*m_deleted; }
  int CanDraw() override { return 1; }
  void Draw(sde::tagUIDRAW*, int mapAngle) override {
    ++*m_draws;
    *m_angle = mapAngle;
  }

 private:
  int* m_draws;
  int* m_angle;
  int* m_deleted;
};

/* The engine's layer drawers, adding one deferred text per user layer. */
class TileAddingDrawers : public sde::CFrameLayerDrawers {
 public:
  int DrawUserLayer(sde::CMapView& view, sde::CGIS_MapLayer* layer) override {
    sde::GetViewLabelTileGrid(view)->AddItem(200, 300, new CountingItem(&draws, &angle, &deleted), 4);
    return CFrameLayerDrawers::DrawUserLayer(view, layer);
  }
  int draws = 0, angle = -1, deleted = 0;
};

class FramePartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewtest::PrepareEngine();
    sde::CMapView::SetVisible(1);
    before = sde::SetFrameParts(sde::GetBuiltInFrameParts());
    sde::SetFrameDataLayers(&dataLayers);
    user = sde::CreateDspLayer(sde::EN_DSPMAP_USER);
    ASSERT_NE(user, nullptr);
    registry.AddLayer(user);
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kW / 2, kH / 2});
    view->SetScale(kVaduz, 5);
    view->SetShowCursor(0);
    view->SetCompass({0, 0}, 0);
    view->EnableFindCursor(0);
    view->GetDrawer()->SetLayerRegistry(&registry);
    target = view->GetState()->m_framePicture;
    view->DrawMapThread(&target);  // commits the transform the features are laid out in
  }
  void TearDown() override {
    view.reset();
    if (device) sde::CSdeFont::UnInit();
    sde::CDspUserMapLayer::Unregister(nullptr);
    for (auto& l : layers) l->ClearMapData();
    sde::SetFrameDataLayers(nullptr);
    sde::SetFrameParts(before);
  }

  /* The UI font as the engine's, in a temporary device root (device);
   * false when it is not installed. */
  bool UseUiFont() {
    if (!std::filesystem::exists(kUiFont)) return false;
    device.reset(new platform::testing::TempDeviceRoot("frameparts_test."));
    std::filesystem::create_directories(device->Host("cfg"));
    std::filesystem::copy_file(kUiFont, device->Host("cfg/YH2312E.ttf"));
    platform::SetDeviceRoot(device->root());
    sde::CSdeFont::UnInit();
    return sde::CSdeFont::InitFontRender("\\cfg\\YH2312E.ttf") == 1;
  }
  static constexpr const char* kUiFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  std::unique_ptr<platform::testing::TempDeviceRoot> device;

  ST_GEO_PTXY Map(int x, int y) const { return view->GetDrawer()->ViewToMapDraw({x, y}); }
  unsigned long At(int x, int y) const {
    const uint8_t* p = target.pixels + static_cast<size_t>(y) * target.pitch + 3 * x;
    return static_cast<unsigned long>(p[2]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[0]) << 16);
  }
  /* A visible layer at every level, registered. */
  sde::CGIS_MapLayer* NewLayer() {
    layers.emplace_back(new sde::CGIS_MapLayer);
    sde::CGIS_MapLayer* layer = layers.back().get();
    layer->SetVisible(1);
    layer->SetOpacity(255);
    layer->GetLayerInfo()->SetMinGScale(0);
    layer->GetLayerInfo()->SetMaxGScale(100);
    layer->GetLayerInfo()->SetBrush({0x00FF00});
    layer->GetLayerInfo()->SetPen(sde::MakeGeoPen(0, 0x0000FF, 2, 4));
    view->RegistUserMapLayer(layer);
    return layer;
  }
  /* Two layers (a layer holds features of one kind): a green square and
   * a named point. */
  void AddLayers() {
    auto* square = new sde::CGIS_BaseFeaPoly;
    const std::vector<ST_GEO_PTXY> ring = {Map(40, 40), Map(120, 40), Map(120, 120), Map(40, 120), Map(40, 40)};
    square->SetPointList(ring.data(), static_cast<int>(ring.size()));
    auto* point = new sde::CGIS_BaseFeaPoint;
    point->SetPoint(Map(180, 220));
    point->SetName(L"Gaflei");
    point->SetIcon(0x30002);
    features.emplace_back(square);
    features.emplace_back(point);
    NewLayer()->AddObject(square);
    NewLayer()->AddObject(point);
  }

  sde::ST_FRAME_PARTS before{};
  sde::CDspLayerMng registry;
  sde::CDspLayer* user = nullptr;
  sde::CMDataLayerMng dataLayers;
  std::vector<std::unique_ptr<sde::CGIS_BaseFea>> features;
  std::vector<std::unique_ptr<sde::CGIS_MapLayer>> layers;
  std::unique_ptr<sde::CMapView> view;
  sde::tagUIDRAW target{};
};

TEST_F(FramePartsTest, DisplayLayerEightDrawsTheRegisteredLayers) {
  ASSERT_NE(dynamic_cast<sde::CUserMapDrawer*>(user->GetDrawer()), nullptr) << "the factory's drawer slot";
  AddLayers();
  sde::CMapViewState* s = view->GetState();
  s->m_pCurTarget = &target;
  EXPECT_EQ(1, user->Draw(view.get()));
  s->m_pCurTarget = nullptr;
  EXPECT_EQ(0x00FF00ul, At(80, 80));
}

TEST_F(FramePartsTest, UserLayerAndItsLabelsOnFullAndReusedFrames) {
  AddLayers();
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  sde::CMLabelMng* labels = view->GetState()->m_pLabelMng;
  ASSERT_NE(labels, nullptr) << "made by the frame";
  EXPECT_EQ(0x00FF00ul, At(80, 80)) << "the layer's square";
  EXPECT_EQ(1, labels->GetBasePoints().GetCount());
  EXPECT_EQ(1, labels->GetPlacedIcons().GetCount());

  // A frame on the cached picture places the labels of the last redraw
  // again.
  view->DrawMapThread(&target);
  EXPECT_EQ(0x00FF00ul, At(80, 80));
  EXPECT_EQ(1, labels->GetBasePoints().GetCount());
  EXPECT_EQ(1, labels->GetPlacedIcons().GetCount());

  // Without the layer a redraw collects nothing.
  sde::CDspUserMapLayer::Unregister(nullptr);
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  EXPECT_NE(0x00FF00ul, At(80, 80));
  EXPECT_EQ(0, labels->GetBasePoints().GetCount());
  EXPECT_EQ(0, labels->GetPlacedIcons().GetCount());
}

// A user layer's name is never written over a name of the base map: the
// base map's labels of the last redraw keep the user layer's names off,
// as the compass and the scale bar do.
TEST_F(FramePartsTest, UserLayerNamesKeepOffTheBaseMapsNames) {
  // Names measured in the UI font, so they take room.
  if (!UseUiFont()) GTEST_SKIP() << "UI font " << kUiFont << " is not installed (fonts-wqy-microhei)";
  AddLayers();
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  sde::CMLabelMng* labels = view->GetState()->m_pLabelMng;
  ASSERT_NE(labels, nullptr);
  auto placedName = [&]() -> const sde::ST_MPOINT_LABEL* {
    const sde::CMPtrList& placed = labels->GetPlacedIcons();
    for (sde::MPOSITION pos = placed.GetHeadPosition(); pos;) {
      const auto* l = static_cast<const sde::ST_MPOINT_LABEL*>(placed.GetNext(pos));
      if (l->bPlaced) return l;
    }
    return nullptr;
  };
  const sde::ST_MPOINT_LABEL* alone = placedName();
  ASSERT_NE(alone, nullptr) << "with nothing beside it the name has room";
  const sde::tagRECT_I before = alone->rcText;

  // A base-map name over the spot where the user name stood, as the base
  // map's drawer adds it during a redraw (no icon: centred, never moved).
  sde::CMapViewDrawer* d = view->GetDrawer();
  const int x = (before.left + before.right) / 2, y = (before.top + before.bottom) / 2;
  ASSERT_EQ(1, d->AddPointLabel(x, y, L"Gafleispitz", {0, 0xFFFFFF, 16, 0}, -1, 0));
  const auto* base = static_cast<const sde::ST_VIEW_LABEL*>(d->PointLabels().GetTail());
  ASSERT_TRUE(base && base->rects);
  const sde::tagRECT_I taken = base->rects[0];

  // A frame on the cached picture places again: the name keeps the place
  // it had, and the base name under it is left out.
  view->DrawMapThread(&target);
  const sde::ST_MPOINT_LABEL* kept = placedName();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(before.left, kept->rcText.left);
  EXPECT_EQ(before.top, kept->rcText.top);
  EXPECT_EQ(1, base->hidden);

  // Once it has had no place for a frame (the screen covering all but the
  // symbol), the name is placed anew, off the base name.
  const sde::tagRECT_I icon = kept->rcIcon;
  const sde::tagRECT_I around[4] = {{0, 0, kW - 1, icon.top - 1},
                                    {0, icon.bottom + 1, kW - 1, kH - 1},
                                    {0, icon.top, icon.left - 1, icon.bottom},
                                    {icon.right + 1, icon.top, kW - 1, icon.bottom}};
  view->SetCoveredParts(around, 4);
  view->DrawMapThread(&target);
  EXPECT_EQ(placedName(), nullptr);
  view->SetCoveredParts(nullptr, 0);
  view->DrawMapThread(&target);
  const sde::ST_MPOINT_LABEL* moved = placedName();
  ASSERT_NE(moved, nullptr);
  const sde::tagRECT_I r = moved->rcText;
  EXPECT_TRUE(r.right < taken.left || taken.right < r.left || r.bottom < taken.top || taken.bottom < r.top)
      << "user name " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " over the base name "
      << taken.left << "," << taken.top << "-" << taken.right << "," << taken.bottom;
  EXPECT_EQ(1, labels->GetPlacedIcons().GetCount()) << "the icon stays";
}

// The parts a screen covers over the view (CMapView::SetCoveredParts)
// reach the label manager on every frame: a user's point whose icon they
// cover is not drawn, and is again once they are gone.
TEST_F(FramePartsTest, CoveredPartsReachTheLabelManager) {
  AddLayers();
  const sde::tagRECT_I cells = {0, 210, kW - 1, kH - 1};  // over the point at (180, 220)
  view->SetCoveredParts(&cells, 1);
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  sde::CMLabelMng* labels = view->GetState()->m_pLabelMng;
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(1, labels->GetBasePoints().GetCount());
  EXPECT_EQ(0, labels->GetPlacedIcons().GetCount()) << "the symbol under the cells";
  view->SetCoveredParts(nullptr, 0);
  view->DrawMapThread(&target);  // a frame on the cached picture places again
  EXPECT_EQ(1, labels->GetPlacedIcons().GetCount());
}

// The cursor's tip is drawn after the labels: a symbol under it is not
// drawn and no name lies under it.  The box the frame tells the labels is
// the box the tip fills.  No name lies under the cursor either, while the
// symbol it points at stays drawn.
TEST_F(FramePartsTest, TheCursorAndItsTipKeepNamesOffAndTheTipSymbolsToo) {
  if (!UseUiFont()) GTEST_SKIP() << "UI font " << kUiFont << " is not installed (fonts-wqy-microhei)";
  // A 15 x 15 cursor and 9 x 9 point symbols in the configuration folder.
  std::filesystem::create_directories(device->Host("APP/cfg2/cursor"));
  std::filesystem::create_directories(device->Host("APP/cfg2/wp"));
  std::ofstream(device->Host("APP/cfg2/cursor/1.bmp"), std::ios::binary)
      << mapdata_test::Bmp(15, 15, 24, [](int, int) { return 0x000000u; });
  std::ofstream(device->Host("APP/cfg2/wp/2.bmp"), std::ios::binary)
      << mapdata_test::Bmp(9, 9, 24, [](int, int) { return 0x0000FFu; });
  sde::CGIS_LoadForMapIcon icons{nullptr};
  view->GetDrawer()->SetIconLoader(&icons);
  AddLayers();  // Gaflei at (180, 220)
  // Another named point where the tip of the cursor on Gaflei goes, right
  // of the cursor below its row.
  auto* under = new sde::CGIS_BaseFeaPoint;
  under->SetPoint(Map(210, 228));
  under->SetName(L"Under");
  under->SetIcon(0x30002);
  features.emplace_back(under);
  NewLayer()->AddObject(under);
  view->SetShowCursor(1);
  view->GetState()->m_cursorMapPt = Map(180, 220);
  view->EnableFindCursor(1);
  view->SetShowTip(1);
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  const sde::CMapViewState* s = view->GetState();
  ASSERT_EQ(1, s->m_nOverlayCovered) << "the tip";
  const sde::tagRECT_I tip = s->m_overlayCovered[0];
  const sde::tagRECT_I cursor = {180 - 7, 220 - 7, 180 + 7, 220 + 7};
  // The white box drawn is that box: white along its edges, the map a
  // pixel outside them.
  ASSERT_GT(tip.right - tip.left, 20);
  auto whiteShare = [&](int x0, int y0, int x1, int y1) {
    int white = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x, ++all) white += At(x, y) == 0xFFFFFF;
    return static_cast<double>(white) / all;
  };
  for (const sde::tagRECT_I& edge : {sde::tagRECT_I{tip.left, tip.top, tip.right - 1, tip.top},
                                     sde::tagRECT_I{tip.left, tip.bottom - 1, tip.right - 1, tip.bottom - 1},
                                     sde::tagRECT_I{tip.left, tip.top, tip.left, tip.bottom - 1},
                                     sde::tagRECT_I{tip.right - 1, tip.top, tip.right - 1, tip.bottom - 1}})
    EXPECT_GT(whiteShare(edge.left, edge.top, edge.right, edge.bottom), 0.9) << edge.left << "," << edge.top;
  EXPECT_LT(whiteShare(tip.left - 1, tip.top - 1, tip.right + 1, tip.top - 1), 0.5) << "above the box";
  EXPECT_LT(whiteShare(tip.left - 1, tip.bottom + 1, tip.right + 1, tip.bottom + 1), 0.5) << "below the box";
  const sde::CMLabelMng* labels = s->m_pLabelMng;
  ASSERT_NE(labels, nullptr);
  auto meets = [](const sde::tagRECT_I& a, const sde::tagRECT_I& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
  };
  std::vector<std::wstring> drawn;
  for (sde::MPOSITION pos = labels->GetPlacedIcons().GetHeadPosition(); pos;) {
    const auto* l = static_cast<const sde::ST_MPOINT_LABEL*>(labels->GetPlacedIcons().GetNext(pos));
    drawn.push_back(static_cast<const wchar_t*>(l->strText));
    SCOPED_TRACE(drawn.back());
    EXPECT_FALSE(meets(l->rcIcon, tip)) << "a symbol under the tip";
    ASSERT_TRUE(l->bPlaced);
    EXPECT_FALSE(meets(l->rcText, tip)) << "a name under the tip";
    EXPECT_FALSE(meets(l->rcText, cursor)) << "a name under the cursor";
  }
  EXPECT_EQ(drawn, std::vector<std::wstring>{L"Gaflei"}) << "the symbol under the cursor stays";
  view->GetDrawer()->SetIconLoader(nullptr);
}

TEST_F(FramePartsTest, TileTextsDrawnAfterTheLayersOfARedrawOnly) {
  TileAddingDrawers drawers;
  sde::ST_FRAME_PARTS parts = sde::GetBuiltInFrameParts();
  parts.layers = &drawers;
  sde::SetFrameParts(parts);
  AddLayers();
  view->SetMapAng(30);
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  sde::CMLabelTileGrid* grid = view->GetState()->m_pLabelTileGrid;
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(2, grid->GetColumns());
  EXPECT_EQ(3, grid->GetRows());
  EXPECT_EQ(2, drawers.draws) << "one text per user layer";
  EXPECT_EQ(view->GetState()->m_nMapAngleDraw, drawers.angle);

  view->DrawMapThread(&target);
  EXPECT_EQ(2, drawers.draws) << "a reused picture holds them already";

  view->SetReDrawAll();
  view->DrawMapThread(&target);
  EXPECT_EQ(2, drawers.deleted) << "the redraw emptied the tiles first";
  EXPECT_EQ(4, drawers.draws);

  // Perspective frames leave them out.
  view->SetViewDir(sde::EN_VIEW_PERSPECTIVE);
  view->SetReDrawAll();
  view->DrawMapThread(&target);
  EXPECT_EQ(4, drawers.draws);
  view.reset();
  EXPECT_EQ(6, drawers.deleted) << "the grid goes with the view";
}

}  // namespace
