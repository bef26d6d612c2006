/*
 * SearchRows.h — the rows of every search-result list: a CResultRow (the
 * shell's five texts: 0 name, 1 address, 2 distance, 3 direction, 4 phone)
 * filled from a search result or from a recent-search record.  Used by the
 * POI, class and address searches, the result list screen and the detail
 * screen.
 *
 * Units: points in 1e-5 degree (x longitude, y latitude); distances in
 * metres (GisCalcDist), texts in the user's distance unit.  Directions:
 * RowAzimuth is the compass azimuth from the reference point to the
 * object, 0-359 clockwise from north; FormatDirection counts
 * counter-clockwise from east, so the row hands it RowDirectionAngle.
 * Phones and record texts arrive as code page 936 or wide text.
 *
 * Threads: the GUI thread (CMainGroup::GetAddress reads the search
 * manager's dictionaries; the settings are read on every call).
 */
#ifndef PROGRAM_MAPNAV_SEARCH_SEARCHROWS_H
#define PROGRAM_MAPNAV_SEARCH_SEARCHROWS_H

#include <string>

#include "CResultListCtrl.h"
#include "sde/GeoTypes.h"

namespace sde {
class IQueryResultObject;
}
struct StUserWayPoint;

/* Fills every text of the row from the result, measured from the search
 * manager's reference point (CQueryProxy::GetQueryNearPt); 1.  0 and the
 * row untouched when either pointer is null.  A POI without a name shows
 * its class name; a result without a position ((0, 0)) no distance. */
int BuildResultRow(sde::IQueryResultObject* result, CResultRow* row);
/* The same from a recent-search record, measured from the current
 * position of the GNSS data hub ((0, 0) without one); 0 when either
 * pointer is null. */
int BuildHistoryRow(StUserWayPoint* record, CResultRow* row);

/* A town's full name as the search gives it ("Li- Wahlkreis Oberland-
 * Triesen") cut into the place ("Triesen") and what it lies in ("Li-
 * Wahlkreis Oberland"); a name without "- " is the place, within empty. */
void SplitPlaceName(const std::wstring& name, std::wstring& place, std::wstring& within);

/* Compass azimuth from `from` to `to` (CalDistance on its sphere),
 * truncated, 0-359; identical points give 0. */
int RowAzimuth(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to);
/* The same direction counter-clockwise from east, truncated, 0-359: the
 * value CUnitFormat::FormatDirection names. */
int RowDirectionAngle(const sde::ST_GEO_PTXY& from, const sde::ST_GEO_PTXY& to);

/* When the map data set's search files failed their checks, one row that
 * names the damaged file (no distance) goes into the list and 1 is
 * returned, so a search never shows a plain empty list for it; else, when
 * the current proxy's search ended with a failure (the engine heap spent),
 * one row that says it could not be finished; 0 and the list untouched
 * otherwise. */
int AddDamagedSearchRow(CResultListCtrl* list);
/* The row's first text ("Damaged search file: " and the file's name), or
 * empty while no search file failed its checks. */
std::wstring DamagedSearchText();

/* Texts 1-4 of a row for an object at `at` seen from `reference`, its own
 * address `own` (may be empty) and phone; `town` leaves the address empty.
 * The part both builders share. */
void FillRowPlace(CResultRow& row, const sde::ST_GEO_PTXY& reference, const sde::ST_GEO_PTXY& at,
                  const std::wstring& own, bool town);

#endif  // PROGRAM_MAPNAV_SEARCH_SEARCHROWS_H
