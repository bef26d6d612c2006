/*
 * SearchDetail.cpp — see SearchDetail.h.
 */
#include "SearchDetail.h"

#include "CAppLog.h"

namespace {
// Routes a chosen result through one replaceable function pointer, so callers need not know the
// detail screen's class.
SearchDetailOpener g_detailOpener = nullptr;
}

void SetSearchDetailOpener(SearchDetailOpener opener) { g_detailOpener = opener; }

void OpenSearchDetail(CBaseWnd* opener, int category, sde::IQueryResultObject* result) {
  // Checked before the hook, so an installed opener receives neither pointer null.
  if (!opener || !result) return;
  if (g_detailOpener) {
    g_detailOpener(opener, category, result);
    return;
  }
  CAppLog::Instance()->WriteA("search: no detail screen installed (category %d)", category);
}
