# Test files that compile as a unit of their own rather than in a batch of their
# program's files (corvane_test's unity batches): each defines file-local helpers
# or constants under names another file of the same program also uses (or, one,
# includes Xlib, whose macros must not reach the others).
set(CORVANE_TEST_OWN_UNIT
  engine/foundation/memory/tests/CMHeapArenas_test.cpp
  engine/foundation/memory/tests/CMHeapPagePool_test.cpp
  engine/mapdata/records/tests/CRecordTable_test.cpp
  engine/mapdata/tests/CompiledPictures_test.cpp
  engine/routing/tests/CTurnListBuilder_test.cpp
  engine/search/data/tests/SearchRoundTrip_test.cpp
  engine/search/index/tests/CQueryBlockReader_test.cpp
  engine/search/manager/tests/CQueryMng_test.cpp
  engine/search/results/tests/CPoiObject_test.cpp
  engine/search/tests/CRutFullInfo_test.cpp
  engine/trackstore/tests/CSTrackDisplay_test.cpp
  engine/trackstore/tests/CSTrackManager_test.cpp
  engine/trackstore/tests/CSTrackNavi_test.cpp
  engine/view/basemap/tests/DisplayBlocksRoundTrip_test.cpp
  engine/view/cursor/tests/CCursorSelection_test.cpp
  engine/view/datalayers/tests/LayerDrawing_test.cpp
  engine/view/features/tests/BlockFeatures_test.cpp
  engine/view/frame/tests/CMapFrame_test.cpp
  engine/view/frame/tests/FrameGolden_test.cpp
  engine/view/frame/tests/FrameParts_test.cpp
  engine/view/labels/tests/Labels_test.cpp
  engine/view/labels2/tests/CMLabelMng_test.cpp
  engine/view/mapview/tests/CMapView_test.cpp
  engine/view/transform/tests/CMapViewTransform_test.cpp
  gui/ftcore/tests/ImeChinese_test.cpp
  gui/tests/BaseList_test.cpp
  gui/tests/DecimalEditor_test.cpp
  gui/tests/ListCtrl_test.cpp
  gui/tests/Messagebox_test.cpp
  navigation/control/tests/CControlCenterSystem_test.cpp
  navigation/control/tests/CMainGroup_test.cpp
  navigation/mapviews/tests/UserLayersConcurrency_test.cpp
  navigation/navi/tests/CLineNavi_test.cpp
  offset/tests/OffsetTransform_test.cpp
  platform/tests/DisplayDesktop_test.cpp
  platform/tests/ImageCodec_test.cpp
  program/outdoor/tests/CTripStat_test.cpp
  program/shell/tests/CAppMainFrame_test.cpp
  program/shell/tests/CBusyAnimation_test.cpp
  program/shell/tests/CDataFieldCtrl_test.cpp
  program/shell/tests/CIconItemCtrl_test.cpp
  program/shell/tests/CNameInputBtn_test.cpp
  program/shell/tests/CNaviInfoPanel_test.cpp
  program/shell/tests/CSysMonitor_test.cpp
  tools/mapdemo/tests/overview_test.cpp
  tools/mapdemo/tests/terrain_test.cpp
  tools/mapdemo/tests/userlayer_test.cpp
  tracks/tests/CGpxFile_test.cpp
  tracks/tests/CTrackMan_test.cpp
  tracks/tests/LiveLogDurability_test.cpp
)

# Library and tool files that compile as a unit of their own rather than in a
# batch of their library's files (corvane_unity), for the same reason (or, a few,
# because another file's overload or using-directive makes their calls
# ambiguous, or, one, because Xlib's macros would reach them).  The screen
# libraries CorvaneUserScreens, CorvaneOutdoorScreens and CorvaneOutdoor are not
# batched at all: most of their files name their screen's constants and
# instance alike (kTitle, s_instance).
set(CORVANE_LIBRARY_OWN_UNIT
  engine/foundation/geometry/GeoLine.cpp
  engine/foundation/geometry/Geodesic.cpp
  engine/foundation/memory/CMHeapPagePool.cpp
  engine/mapdata/CGIS_LoadForPic.cpp
  engine/mapdata/CGIS_LoadForViewConfig.cpp
  engine/routing/CBiDirSearch.cpp
  engine/routing/CGIS_LoadForRut.cpp
  engine/routing/CGIS_NetworkMainDataContainer.cpp
  engine/routing/CNavGuide.cpp
  engine/routing/CRoadMatcherRoute.cpp
  engine/routing/CRouteLegSearch.cpp
  engine/routing/CRouteMng.cpp
  engine/routing/CTmcDataMng.cpp
  engine/search/data/CQueryDataMng.cpp
  engine/search/results/CCrossAddrObjects.cpp
  engine/trackstore/CSTrackNavi.cpp
  engine/view/datalayers/UserLayerDrawing.cpp
  engine/view/extlayers/ExtraLayers.cpp
  engine/view/guide/GuideOverlays.cpp
  fonts/FtFontText.cpp
  gui/Combox.cpp
  gui/ControlContainer.cpp
  gui/DecimalInput.cpp
  gui/Messagebox.cpp
  gui/Radio.cpp
  gui/ftcore/ImeChinese.cpp
  gui/ftcore/ImeChinesePhrases.cpp
  gui/ftcore/ImeChineseSentence.cpp
  navigation/mapviews/CNaviMapView.cpp
  navigation/userdata/CAlarmPersistence.cpp
  navigation/userdata/CRouteMgr.cpp
  platform/src/drivers/DeviceDrivers.cpp
  platform/src/drivers/SensorDrivers.cpp
  platform/src/kernel/Thread.cpp
  platform/src/ui/DisplaySdl.cpp
  program/mapnav/area/CAreaMenuWnd.cpp
  program/mapnav/area/CAreaRecordWnd.cpp
  program/mapnav/gnss/CGnssControls.cpp
  program/mapnav/map/CNaviSession.cpp
  program/mapnav/search/CPoiSearchWnd.cpp
  program/mapnav/search/CQuickSpellWnd.cpp
  program/mapnav/search/CSearchDetailWnd.cpp
  program/mapnav/search/CSearchMenuWnd.cpp
  program/settings/CAboutWnd.cpp
  program/settings/CCoordSetWnd.cpp
  program/settings/CMapSetWnd.cpp
  program/settings/CPageOrderWnd.cpp
  program/settings/CSettingsFormWnd.cpp
  program/shell/CIconPickWnd.cpp
  program/shell/CMainMenuWnd.cpp
  program/shell/CPopupListCtrl.cpp
  program/shell/CResultListCtrl.cpp
  program/shell/CUnitDecimalInput.cpp
  program/shell/ImageRotate.cpp
  tools/mapmaker/Overview.cpp
  tools/mapmaker/OverviewMutate.cpp
  tools/mapmaker/SearchMutate.cpp
  tracks/CDistTimeSaveStragy.cpp
  tracks/CTrackMan.cpp
  tracks/CTrackProxy.cpp
)
