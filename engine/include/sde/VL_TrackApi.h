/*
 * VL_TrackApi.h — the engine's plain track functions for recording and
 * management: starting the track store, feeding and archiving the recording
 * track, managing the saved tracks, and feeding and saving the
 * user-recorded track.  An application embedding the engine reaches the
 * track store only through these (and the GPX functions of CGpxConvert.h).
 *
 * Each function fetches the track manager, picks a track and forwards to
 * one method.  Unless said otherwise a function returns 0 (or does
 * nothing) when the store is not started, the selected track does not
 * exist or a required pointer is null, else the method's result as 0/1.
 *
 * Track index: a position in the saved-track list (0 = most recently
 * added); where noted, -1 selects the recording track.  Segments are those
 * of the recording track.  Multibyte texts are in code page 936 unless
 * UTF-8 is named.  Rectangles and times: 1e-5 degree (truncated) and
 * seconds since 1970 (UTC).
 *
 * Every function whose name is not overloaded has C linkage, so that a C
 * program or a foreign-function interface reaches it by its plain name.
 *
 * Threads: one caller thread; the callbacks run synchronously inside the
 * calls that feed the tracks.
 */
#ifndef SDE_VL_TRACKAPI_H
#define SDE_VL_TRACKAPI_H

#include <cstdint>

#include "sde/GeoTypes.h"
#include "sde/STrackTypes.h"

/* Record mode: mode 0 distance (value in metres), 1 time (value in
 * seconds), 2 automatic (value the automatic type 0..4). */
struct tagVLTrackRecordMode {
  int32_t mode;
  uint32_t value;
};

typedef void (*VLTrackAutoSavedCallback)(const char* fileName);
typedef void (*VLTrackBuffFullCallback)();
typedef void (*VLTrackUserBuffFullCallback)();

extern "C" {

/* 0 after loading; 1 for good once a track had too few points to archive
 * or save. */
uint32_t VL_Trk_GetErrorCode();
/* Starts the store on a device root (at most 259 characters). */
int VL_Trk_Init(const char* root, int encrypt, int gpxConvert);
/* Selects the mode and passes the value to it; 0 when the mode is unknown
 * or the value is refused (a known mode stays selected then). */
int VL_Trk_SetTrackRecordMode(const tagVLTrackRecordMode* mode);
/* 1 when the recording track exists. */
int VL_Trk_SetAutoSaveMode(int on, uint32_t value);
void VL_Trk_SetTrackAutoSavedCallback(VLTrackAutoSavedCallback callback);
void VL_Trk_SetTrackBuffFullCallback(VLTrackBuffFullCallback callback);
void VL_Trk_SetTrackRecordOnOff(int on);
int VL_Trk_GetTrackRecordOnOff();
uint32_t VL_Trk_GetTrackCount();
/* The saved track's name into out (at least 128 bytes); 0 when empty. */
int VL_Trk_GetName(int index, char* out);
/* Renames the saved track (name cut to 63 characters); with GPX conversion
 * on, the GPX copy follows the new name. */
int VL_Trk_SetName(int index, const char* name);
int VL_Trk_RemoveTrackByID(int index);
/* Writes the saved track reversed as a new saved track of that name. */
int VL_Trk_ReverseTrack(int index, const char* name);
int VL_Trk_GetVisible(int index, int* visible);
/* Stores the flag in the track's file; with GPX conversion on, a saved
 * track's GPX copy is written again.  1 when the track exists. */
int VL_Trk_SetVisible(int index, int visible);
int VL_Trk_GetColor(int index, uint32_t* color);
/* As VL_Trk_SetVisible, for the colour. */
int VL_Trk_SetColor(int index, uint32_t color);
uint32_t VL_Trk_GetTrackExSegCount();
/* "YYYY-MM-DD hh:mm:ss ~ YYYY-MM-DD hh:mm:ss" into out (at least 42 bytes). */
int VL_Trk_GetTrackExSegName(uint32_t segment, char* out);
/* Whole metres along the segment. */
uint32_t VL_Trk_GetTrackExSegLength(uint32_t segment);
/* The 196-byte header, statistics recomputed. */
int VL_Trk_GetTrackInfo(int index, tagSTrackInfo* info);
int VL_Trk_SaveTrackPoint(const tagSTrackPoint* points, int count);
void VL_Trk_SaveToTrackExFile();
void VL_Trk_RemoveAll();
void VL_Trk_RemovePartial(int firstSegment, int segmentCount);
/* Fill of the recording track in tenths of a percent. */
uint32_t VL_Trk_GetSavedWayPointPercentage();

int VL_Trk_User_Initialize();
int VL_Trk_User_GetTrackName(const char* utf8Path, char* out, uint32_t length);
int VL_Trk_User_SetTrackName(const char* utf8Path, const char* utf8Name);
int VL_Trk_User_SaveTrackPoint(const tagSTrackPoint* point);
int VL_Trk_User_Save(const char* utf8Path);
void VL_Trk_User_SetBufferFullCallback(VLTrackUserBuffFullCallback callback);
/* A null path selects the user-recorded track. */
int VL_Trk_User_GetTrackBound(const char* utf8Path, sde::ST_GEO_RECT* rect);
int VL_Trk_User_GetTrackInfo(const char* utf8Path, tagSTrackInfo* info);
int VL_Trk_GetUserTrackRecordTime(const char* utf8Path, uint32_t* start, uint32_t* end);

/* Times of the first and last point: a saved track, or (index -1) the
 * whole recording track (firstSegment and segmentCount -1) or a run of its
 * segments.  0 with fewer than two points or a range outside the
 * segments. */
int VL_Trk_GetTrackRecordTime(uint32_t* start, uint32_t* end, int index, int firstSegment, int segmentCount);
/* Bounds of the same choice of points (index -1 with firstSegment -1: the
 * whole recording track), converted into the offset map datum unless the
 * store keeps its points in it already.  All zero when the range holds no
 * point. */
int VL_Trk_GetTrackBound(sde::ST_GEO_RECT* rect, int index, int firstSegment, int segmentCount);

}  // extern "C"

/* Archives the whole recording track, emptying it on request. */
int VL_Trk_Save(int remove);
/* Archives the segments firstSegment..firstSegment+segmentCount-1. */
int VL_Trk_Save(uint32_t firstSegment, uint32_t segmentCount, int remove);
/* Closes every user track opened by path. */
void VL_Trk_User_Release();
/* Closes the user tracks opened from these paths; 0 for count 0. */
int VL_Trk_User_Release(const char* const* utf8Paths, uint32_t count);

#endif  // SDE_VL_TRACKAPI_H
