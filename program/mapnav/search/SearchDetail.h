/*
 * SearchDetail.h — the way the search screens open the result detail
 * screen (window type 26) for a chosen result: every list hands the
 * result and its search-menu category to OpenSearchDetail.  The detail
 * screen's owner installs the opener at registration; without one the
 * choice opens nothing and writes one trace line.
 *
 * The result is borrowed from the opener's proxy, which outlives the
 * detail screen (it lies above its opener).  Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_SEARCHDETAIL_H
#define PROGRAM_MAPNAV_SEARCH_SEARCHDETAIL_H

class CBaseWnd;
namespace sde {
class IQueryResultObject;
}

/* Opens the detail of `result` over `opener` and switches to it. */
using SearchDetailOpener = void (*)(CBaseWnd* opener, int category, sde::IQueryResultObject* result);

/* Null puts back the trace-only default. */
void SetSearchDetailOpener(SearchDetailOpener opener);
/* Nothing for a null opener or result. */
void OpenSearchDetail(CBaseWnd* opener, int category, sde::IQueryResultObject* result);

#endif  // PROGRAM_MAPNAV_SEARCH_SEARCHDETAIL_H
