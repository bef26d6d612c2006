/*
 * VL_TrackApi.cpp — the exported track functions of recording and
 * management: thin wrappers over the track manager and its tracks.
 */
#include "sde/VL_TrackApi.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/Files.h"
#include "sde/CGpxConvert.h"
#include "sde/CSTrackManager.h"
#include "sde/EngineUtil.h"
#include "sde/OffsetDatum.h"
#include "sde/TrackText.h"

namespace {

const int kMaxRoot = 259;
// With its terminator, a name of this length fills the 64-character buffers used below.
const int kMaxName = 63;

CSTrackManager* Manager() { return CSTrackManager::GetInstance(); }

// The recording track comes anew from the manager at each call and may be null; the exported
// functions turn that into 0 or do nothing.
CSTrackEx* Recording() {
  CSTrackManager* m = Manager();
  return m ? m->GetTrackEx() : nullptr;
}

CSTrackExUser* UserRecording() {
  CSTrackManager* m = Manager();
  return m ? m->GetTrackExUser() : nullptr;
}

CSTrack* Saved(int index) {
  CSTrackManager* m = Manager();
  if (!m) return nullptr;
  // Preset to null because the result of GetTrackByID is not looked at: an index that yields no
  // track is recognised by t staying null.
  CSTrack* t = nullptr;
  m->GetTrackByID(index, &t);
  return t;
}

/* The saved track at index, or the recording track for -1. */
CSTrackBase* Selected(int index) {
  if (index == -1) return Recording();
  return Saved(index);
}

/* Code page 936 to wide, cut to limit characters; false for null. */
bool ToWide(const char* text, int limit, std::wstring& out) {
  if (!text) return false;
  // A character of code page 936 takes one or two bytes, so the byte count plus a terminator is
  // room enough for the wide text.
  std::wstring buffer(std::strlen(text) + 1, L'\0');
  if (sde::CharToUnicode(text, &buffer[0], static_cast<int>(buffer.size())) <= 0) return false;
  // Assigning from c_str() drops the unused zeros at the end of buffer, so that size() is the real
  // length tested against limit.
  out.assign(buffer.c_str());
  if (static_cast<int>(out.size()) > limit) out.resize(static_cast<size_t>(limit));
  return true;
}

// The result is empty when the name leaves no usable file stem or the path would be too long;
// callers have to test for that.
std::wstring GpxCopyPath(CSTrackManager* m, const wchar_t* name) {
  return sde::TrackFilePath(m->GpxFolder(), name, L".gpx");
}

/* Writes the saved track's GPX copy again after a change of its header.
 * The copy is replaced in one step, so a failed export keeps the old one. */
void ReexportSaved(CSTrackManager* m, int index) {
  if (m->IsGpxConvert()) m->ExportSavedTrack(index);
}

/* The range of recording-track points of segments first..first+count-1;
 * false when the run lies outside the segments. */
bool SegmentRange(const CSTrackEx* t, int firstSeg, int segCount, int& first, int& count) {
  // The sum is taken in 64 bits so that two large ints cannot wrap. With 4 segments, first 3 and
  // count 1 passes, while first 3 and count 2 is refused.
  const uint32_t segs = t->GetTrackExSegCount();
  if (firstSeg < 0 || segCount < 1 || static_cast<uint32_t>(firstSeg) >= segs ||
      static_cast<uint64_t>(firstSeg) + static_cast<uint64_t>(segCount) > segs) {
    return false;
  }
  first = t->GetTrackExSegTrackPointBegID(static_cast<uint32_t>(firstSeg));
  count = static_cast<int>(
      t->GetTrackCountBetweenSeg(static_cast<uint32_t>(firstSeg), static_cast<uint32_t>(firstSeg + segCount - 1)));
  return true;
}

// The cast cuts toward zero, it does not round: 9.5123456 becomes 951234, and -0.000019 becomes
// -1.
int32_t ToUnits(double degrees) { return static_cast<int32_t>(degrees * 100000); }

/* Converts a corner from 1e-5 degree into the offset datum in place. */
void OffsetCorner(int32_t& x, int32_t& y) {
  double ox = 0, oy = 0;
  ToChinaOffsetCoords(x / 100000.0, y / 100000.0, &ox, &oy);
  x = ToUnits(ox);
  y = ToUnits(oy);
}

}  // namespace

extern "C" {

uint32_t VL_Trk_GetErrorCode() { return static_cast<uint32_t>(sde::GetTrackErrorCode()); }

int VL_Trk_Init(const char* root, int encrypt, int gpxConvert) {
  CSTrackManager* m = Manager();
  std::wstring wide;
  // The limit is one above kMaxRoot so that an overlong root stays recognisable: 300 characters
  // are cut to 260, which the next check refuses.
  if (!m || !ToWide(root, kMaxRoot + 1, wide)) return 0;
  // A longer root is refused rather than cut, which would name another folder.
  if (static_cast<int>(wide.size()) > kMaxRoot) return 0;
  return m->Init(wide.c_str(), encrypt, gpxConvert) ? 1 : 0;
}

int VL_Trk_SetTrackRecordMode(const tagVLTrackRecordMode* mode) {
  CSTrackEx* t = Recording();
  if (!mode || !t) return 0;
  // The mode is set before its value, because the value goes to a setter chosen by the mode. If
  // that setter then fails, the result is 0 but the new mode stays set.
  if (!t->SetTrackRecordMode(static_cast<tagSTrackRecordModeEnum>(mode->mode))) return 0;
  bool ok = false;
  switch (mode->mode) {
    case STRACK_RECORD_DIST:
      ok = t->SetTrackRecordDistInterval(mode->value);
      break;
    case STRACK_RECORD_TIME:
      ok = t->SetTrackRecordTimeInterval(mode->value);
      break;
    default:
      ok = t->SetTrackRecordAutoType(static_cast<tagSTRACK_RECORD_MODE_AUTO_TYPE>(mode->value));
      break;
  }
  return ok ? 1 : 0;
}

int VL_Trk_SetAutoSaveMode(int on, uint32_t value) {
  CSTrackEx* t = Recording();
  if (!t) return 0;
  t->SetAutoSaveMode(on != 0, value);
  return 1;
}

void VL_Trk_SetTrackAutoSavedCallback(VLTrackAutoSavedCallback callback) {
  if (CSTrackEx* t = Recording()) t->SetTrackAutoSavedCallback(callback);
}

void VL_Trk_SetTrackBuffFullCallback(VLTrackBuffFullCallback callback) {
  if (CSTrackEx* t = Recording()) t->SetTrackBuffFullCallback(callback);
}

void VL_Trk_SetTrackRecordOnOff(int on) {
  if (CSTrackEx* t = Recording()) t->SetTrackRecordOnOff(on != 0);
}

int VL_Trk_GetTrackRecordOnOff() {
  CSTrackEx* t = Recording();
  return t && t->GetTrackRecordOnOff() ? 1 : 0;
}

uint32_t VL_Trk_GetTrackCount() {
  CSTrackManager* m = Manager();
  return m ? m->GetTrackCount() : 0;
}

int VL_Trk_GetName(int index, char* out) {
  CSTrack* t = Saved(index);
  if (!t || !out) return 0;
  wchar_t name[64] = {};
  t->GetName(name);
  // Guarantees a terminator whatever GetName wrote. An unnamed track gives 0 and leaves out
  // untouched.
  name[kMaxName] = L'\0';
  if (name[0] == L'\0') return 0;
  // The caller's buffer must hold 128 bytes: 63 characters of up to two bytes and the terminator
  // make 127.
  sde::UnicodeToChar(name, out, 128);
  return 1;
}

int VL_Trk_SetName(int index, const char* name) {
  CSTrackManager* m = Manager();
  CSTrack* t = Saved(index);
  std::wstring wide;
  // Testing t covers m as well, since Saved returns null when there is no manager.
  if (!t || !ToWide(name, kMaxName, wide)) return 0;
  wchar_t oldName[64] = {};
  // Read before SetName overwrites it; the path of the old GPX copy can be built only from this
  // name.
  t->GetName(oldName);
  if (!t->SetName(wide.c_str())) return 0;
  if (m->IsGpxConvert() && t->GetFullPath()) {
    wchar_t newName[64] = {};
    // Read back from the track, so the copy is named after what the track really holds.
    t->GetName(newName);
    const std::wstring oldGpx = GpxCopyPath(m, oldName);
    const std::wstring newGpx = GpxCopyPath(m, newName);
    // Kept in a variable of its own because paths[0] points into it until the export is done.
    const std::string trkPath = sde::WideToUtf8(t->GetFullPath());
    const char* paths[1] = {trkPath.c_str()};
    sde::CGpxConvert* gpx = sde::CGpxConvert::GetInstance();
    // The GPX folder holds the master copies: the old copy goes only once
    // the new one is written.
    const bool exported =
        gpx && !newGpx.empty() && gpx->TrackToGpx(paths, 1, sde::WideToUtf8(newGpx).c_str());
    // Different names can give the same file: "a:b" and "a?b" both become a_b.gpx. Deleting the
    // old path would then remove the copy just written.
    if (exported && !oldGpx.empty() && oldGpx != newGpx) DeleteFile(oldGpx.c_str());
  }
  // The rename counts as done even if the GPX copy could not be written; in that case the old copy
  // is still there.
  return 1;
}

int VL_Trk_RemoveTrackByID(int index) {
  CSTrackManager* m = Manager();
  return m && m->RemoveTrackByID(index) ? 1 : 0;
}

int VL_Trk_ReverseTrack(int index, const char* name) {
  CSTrack* t = Saved(index);
  return t && name && t->ReverseTrack(name) ? 1 : 0;
}

int VL_Trk_GetVisible(int index, int* visible) {
  CSTrackBase* t = Selected(index);
  if (!t || !visible) return 0;
  *visible = t->GetVisible() ? 1 : 0;
  return 1;
}

int VL_Trk_SetVisible(int index, int visible) {
  CSTrackBase* t = Selected(index);
  if (!t) return 0;
  t->SetVisible(visible != 0);
  // The recording track, index -1, is left out: the new export applies to saved tracks.
  if (index >= 0) ReexportSaved(Manager(), index);
  return 1;
}

int VL_Trk_GetColor(int index, uint32_t* color) {
  CSTrackBase* t = Selected(index);
  if (!t || !color) return 0;
  *color = t->GetColor();
  return 1;
}

int VL_Trk_SetColor(int index, uint32_t color) {
  CSTrackBase* t = Selected(index);
  if (!t) return 0;
  t->SetColor(color);
  if (index >= 0) ReexportSaved(Manager(), index);
  return 1;
}

uint32_t VL_Trk_GetTrackExSegCount() {
  CSTrackEx* t = Recording();
  return t ? t->GetTrackExSegCount() : 0;
}

int VL_Trk_GetTrackExSegName(uint32_t segment, char* out) {
  CSTrackEx* t = Recording();
  if (!t || !out) return 0;
  wchar_t name[64] = {};
  if (!t->GetTrackExSegName(segment, name)) return 0;
  // The caller's buffer must hold 42 bytes, fewer than the 128 for a track name.
  sde::UnicodeToChar(name, out, 42);
  return 1;
}

uint32_t VL_Trk_GetTrackExSegLength(uint32_t segment) {
  CSTrackEx* t = Recording();
  return t ? t->GetTrackExSegLength(segment) : 0;
}

int VL_Trk_GetTrackInfo(int index, tagSTrackInfo* info) {
  CSTrackBase* t = Selected(index);
  if (!t || !info) return 0;
  // The caller receives a copy of the header, so changing it does not touch the track.
  std::memcpy(static_cast<void*>(info), t->GetTrackInfo(), sizeof(tagSTrackInfo));
  return 1;
}

int VL_Trk_SaveTrackPoint(const tagSTrackPoint* points, int count) {
  CSTrackEx* t = Recording();
  return t && points && t->SaveTrackPoint(points, count) ? 1 : 0;
}

void VL_Trk_SaveToTrackExFile() {
  if (CSTrackEx* t = Recording()) t->SaveToTrackExFile();
}

void VL_Trk_RemoveAll() {
  if (CSTrackEx* t = Recording()) t->RemoveAll();
}

void VL_Trk_RemovePartial(int firstSegment, int segmentCount) {
  if (CSTrackEx* t = Recording()) t->RemovePartial(firstSegment, segmentCount);
}

uint32_t VL_Trk_GetSavedWayPointPercentage() {
  CSTrackEx* t = Recording();
  return t ? t->GetSavedWayPointPercentage() : 0;
}

int VL_Trk_User_Initialize() {
  CSTrackExUser* t = UserRecording();
  return t && t->Init() ? 1 : 0;
}

int VL_Trk_User_GetTrackName(const char* utf8Path, char* out, uint32_t length) {
  CSTrackManager* m = Manager();
  if (!m || !out || length == 0) return 0;
  return m->GetUserTrackName(utf8Path, out, length) ? 1 : 0;
}

int VL_Trk_User_SetTrackName(const char* utf8Path, const char* utf8Name) {
  CSTrackManager* m = Manager();
  return m && m->SetUserTrackName(utf8Path, utf8Name) ? 1 : 0;
}

int VL_Trk_User_SaveTrackPoint(const tagSTrackPoint* point) {
  CSTrackExUser* t = UserRecording();
  return t && point && t->SaveTrackPoint(point) ? 1 : 0;
}

int VL_Trk_User_Save(const char* utf8Path) {
  CSTrackExUser* t = UserRecording();
  return t && utf8Path && t->Save(utf8Path) ? 1 : 0;
}

void VL_Trk_User_SetBufferFullCallback(VLTrackUserBuffFullCallback callback) {
  if (CSTrackExUser* t = UserRecording()) t->SetMemFullCallback(callback);
}

int VL_Trk_User_GetTrackBound(const char* utf8Path, sde::ST_GEO_RECT* rect) {
  CSTrackManager* m = Manager();
  return m && rect && m->GetUserTrackBound(utf8Path, *rect) ? 1 : 0;
}

int VL_Trk_User_GetTrackInfo(const char* utf8Path, tagSTrackInfo* info) {
  CSTrackManager* m = Manager();
  return m && info && m->GetUserTrackInfo(utf8Path, *info) ? 1 : 0;
}

int VL_Trk_GetUserTrackRecordTime(const char* utf8Path, uint32_t* start, uint32_t* end) {
  CSTrackManager* m = Manager();
  return m && start && end && m->GetUserTrackRecordTime(utf8Path, *start, *end) ? 1 : 0;
}

// The segment arguments matter for the recording track alone; a saved track is taken whole. The
// point range handed on includes its last index, so 5 points from 10 are passed as 10 and 14.
int VL_Trk_GetTrackRecordTime(uint32_t* start, uint32_t* end, int index, int firstSegment, int segmentCount) {
  if (!start || !end) return 0;
  if (index >= 0) {
    CSTrack* t = Saved(index);
    if (!t) return 0;
    const int n = static_cast<int>(t->GetTrackPointOriginal()->size());
    return t->GetTrackRecordTime(0, n - 1, *start, *end) ? 1 : 0;
  }
  // An index below -1 names no track and is refused.
  CSTrackEx* t = index == -1 ? Recording() : nullptr;
  if (!t) return 0;
  // Both values must be -1 to mean the whole track. A first segment of -1 with another count goes
  // to SegmentRange, which refuses it.
  if (firstSegment == -1 && segmentCount == -1) {
    const int n = static_cast<int>(t->GetTrackPointOriginal()->size());
    return t->GetTrackRecordTime(0, n - 1, *start, *end) ? 1 : 0;
  }
  int first = 0, count = 0;
  if (!SegmentRange(t, firstSegment, segmentCount, first, count)) return 0;
  return t->GetTrackRecordTime(first, first + count - 1, *start, *end) ? 1 : 0;
}

int VL_Trk_GetTrackBound(sde::ST_GEO_RECT* rect, int index, int firstSegment, int segmentCount) {
  CSTrackManager* m = Manager();
  if (!m || !rect) return 0;
  CSTrackBase* t = nullptr;
  int first = 0, count = 0;
  if (index >= 0) {
    t = Saved(index);
    if (!t) return 0;
    count = static_cast<int>(t->GetTrackInfo()->trackPointCount);
  } else {
    CSTrackEx* ex = index == -1 ? Recording() : nullptr;
    if (!ex) return 0;
    t = ex;
    // Here -1 as first segment alone selects the whole track; the count is then ignored.
    if (firstSegment == -1) {
      count = static_cast<int>(ex->GetTrackPointOriginal()->size());
    } else if (!SegmentRange(ex, firstSegment, segmentCount, first, count)) {
      return 0;
    }
  }
  t->GetTrackBound(*rect, first, count);
  // Converted whenever the range held points: a track touching 0° or the
  // equator has zero edges and is converted all the same.
  const size_t n = t->GetTrackPointOriginal()->size();
  const bool held = first >= 0 && count >= 1 && static_cast<size_t>(first) + static_cast<size_t>(count) <= n;
  // An encrypted store skips the conversion and the bound is returned as computed. Otherwise each
  // corner is converted as a pair, because the datum shift takes both coordinates together.
  if (held && !m->IsEncrypt()) {
    OffsetCorner(rect->left, rect->top);
    OffsetCorner(rect->right, rect->bottom);
  }
  return 1;
}

}  // extern "C"

// The overloaded functions stand outside the extern "C" block, since C linkage allows one function
// per name.
int VL_Trk_Save(int remove) {
  CSTrackEx* t = Recording();
  return t && t->Save(remove != 0) ? 1 : 0;
}

int VL_Trk_Save(uint32_t firstSegment, uint32_t segmentCount, int remove) {
  CSTrackEx* t = Recording();
  return t && t->Save(firstSegment, segmentCount, remove != 0) ? 1 : 0;
}

void VL_Trk_User_Release() {
  if (CSTrackManager* m = Manager()) m->ReleaseUserTrackData();
}

// Releases the listed files, while the form without arguments passes no list. A null or empty list
// gives 0 and releases nothing.
int VL_Trk_User_Release(const char* const* utf8Paths, uint32_t count) {
  CSTrackManager* m = Manager();
  if (!m || !utf8Paths || count == 0) return 0;
  return m->ReleaseUserTrackData(utf8Paths, count) ? 1 : 0;
}
