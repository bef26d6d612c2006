/*
 * CQueryProxy.cpp — see CQueryProxy.h.
 */
#include "CQueryProxy.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "NaviTexts.h"
#include "sde/AdminDivision.h"
#include "sde/CGIS_FeatureRoute.h"
#include "sde/CRutObject.h"
#include "sde/CSDEControler.h"
#include "sde/IQueryResultObject.h"
#include "search/data/CQueryDataMng.h"
#include "search/manager/CQueryMng.h"
#include "search/results/CPoiObject.h"

using sde::CQueryMng;
using sde::IQueryResultObject;

namespace {

// The current mark and the stack; taken before any proxy's own lock.
std::mutex g_lock;
// The proxy that UpdateProc delivers to. It is null once the last proxy is destroyed, and it can
// differ from the top of the stack after SetCurInstance.
CQueryProxy* g_pCurrent = nullptr;
// Living proxies in order of creation, as plain pointers that own nothing. The constructor adds an
// entry and the destructor removes it, so being on the stack means that the proxy still exists.
std::vector<CQueryProxy*> g_stack;

const wchar_t kToilet[] = L"公厕";

// Null and a zero-length text count as the same here. Queries where the two differ test the
// pointer themselves before or instead of calling this.
bool Empty(const wchar_t* text) { return !text || !*text; }

/* The word "text" of the conditions: the key when there is one, else all. */
void SetText(CQueryMng* mng, const wchar_t* text) {
  if (Empty(text))
    mng->SetQueryAllText();
  else
    mng->SetQueryMatchText(text);
}

/* Place searches: a key keeps the name marks, no key marks nothing. */
void SetPlaceText(CQueryMng* mng, const wchar_t* text) {
  if (Empty(text)) {
    mng->SetQueryAllText();
    mng->SetNoNameMatchKey(true);
  } else {
    mng->SetQueryMatchText(text);
    mng->SetNoNameMatchKey(false);
  }
}

// severalWords chooses how the manager reads the text: non-zero passes it on as several words,
// zero as one key. Callers have already turned away an empty text.
void SetQuickName(CQueryMng* mng, const wchar_t* text, int severalWords) {
  if (severalWords)
    mng->SetQuerySeveralWords(text);
  else
    mng->SetQueryMatchText(text);
}

}  // namespace

// ---- construction and the current proxy ----------------------------------

CQueryProxy::CQueryProxy() {
  // A new proxy becomes current at once, so a screen that creates one receives its own results
  // without calling SetCurInstance.
  std::lock_guard<std::mutex> hold(g_lock);
  g_stack.push_back(this);
  g_pCurrent = this;
}

// Leaves the stack first, so that UpdateProc can no longer find this proxy as current by the time
// its list is freed.
CQueryProxy::~CQueryProxy() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The latest entry of this proxy: in the usual reverse order of
    // creation the top, but the address screen destroys in its own order.
    auto it = std::find(g_stack.rbegin(), g_stack.rend(), this);
    // A reverse iterator's base() lies one element further on, hence the next(). With the stack A,
    // B, C and it at B, it.base() is C and next(it).base() is B, the one to erase.
    if (it != g_stack.rend()) g_stack.erase(std::next(it).base());
    // The top takes over even when the destroyed proxy was not current. Destroying B from A, B, C
    // makes C current, whatever SetCurInstance had chosen before.
    g_pCurrent = g_stack.empty() ? nullptr : g_stack.back();
  }
  FreeList();
}

// Redirects the notifications without touching the stack; null stands for this proxy. The returned
// pointer may be null and is meant to be handed to RestoreCurInstance later.
void* CQueryProxy::SetCurInstance(void* proxy) {
  std::lock_guard<std::mutex> hold(g_lock);
  CQueryProxy* previous = g_pCurrent;
  g_pCurrent = proxy ? static_cast<CQueryProxy*>(proxy) : this;
  return previous;
}

// The saved proxy may have been destroyed in the meantime, so its address is merely compared with
// the stack entries and not dereferenced. If it is gone or null, the newest living proxy becomes
// current, or none when the stack is empty.
void CQueryProxy::RestoreCurInstance(void* saved) {
  std::lock_guard<std::mutex> hold(g_lock);
  const bool onStack = saved && std::find(g_stack.begin(), g_stack.end(), saved) != g_stack.end();
  g_pCurrent = onStack ? static_cast<CQueryProxy*>(saved) : g_stack.empty() ? nullptr : g_stack.back();
}

CQueryProxy* CQueryProxy::GetCurInstance() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_pCurrent;
}

// All proxies share this one manager, and the conditions set on it stay there for the next query.
// That is why the queries set their object type and range anew each time. Null when there is no
// control, which callers must check.
CQueryMng* CQueryProxy::GetQueryMng() {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  return control ? static_cast<CQueryMng*>(control->GetSysTool(sde::EN_TOOL_QUERY)) : nullptr;
}

// ---- settings -------------------------------------------------------------

void CQueryProxy::SetQueryTaskPriority(int priority) {
  if (CQueryMng* mng = GetQueryMng()) mng->SetQueryTaskPriority(priority);
}

// Sets a condition on the shared manager and starts nothing; it applies to queries launched
// afterwards, from whichever proxy.
void CQueryProxy::SetQueryNearPt(const sde::ST_GEO_PTXY& point) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  mng->SetQueryAboutAnear();
  mng->SetAnearPt(point);
}

// Without a manager the answer is the point (0, 0), which a caller cannot tell from a real point
// with those coordinates.
sde::ST_GEO_PTXY CQueryProxy::GetQueryNearPt() {
  CQueryMng* mng = GetQueryMng();
  return mng ? mng->GetAnearPt() : sde::ST_GEO_PTXY{0, 0};
}

// The pointer arrives untyped and the cast is unchecked, so it must really be a CGIS_FeatureRoute.
// The manager receives the network route inside it, not the feature route itself.
void CQueryProxy::SetQueryNearRut(void* featureRoute) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !featureRoute) return;
  mng->SetQueryAboutLine(static_cast<sde::CGIS_FeatureRoute*>(featureRoute)->GetNetworkRoute());
}

// ---- starting a query -----------------------------------------------------

void CQueryProxy::Begin(PFN_QUERYPROXY_CALLBACK cb) {
  // UpdateProc reads the callback under the same lock, possibly on a task's thread. Query methods
  // call Begin after their argument checks, so a rejected call leaves the previous callback and
  // list as they were.
  std::lock_guard<std::mutex> hold(m_lock);
  m_pfnCallback = cb;
}

// Last step of a query, after the conditions are set: gives the proxy a fresh list, then starts
// the task. The list must exist before the start, because UpdateProc drops results that find none.
void CQueryProxy::Launch(CQueryMng* mng, bool pause, uint32_t pageSize, IQueryResultObject* parent) {
  if (pause) mng->PauseQuery(nullptr);
  {
    // Callers release first; a list left over is freed, never leaked.
    std::lock_guard<std::mutex> hold(m_lock);
    // Frees the vector of pointers, not the result objects they point to.
    delete m_pResults;
    m_pResults = new std::vector<IQueryResultObject*>();
    // A parent takes index 0, so the task's own results start at index 1 and the result count is
    // one higher than the number of children found.
    if (parent) m_pResults->push_back(parent);
  }
  // Cleared before the start, since the task may report a failure before StartNewQueryTask has
  // even returned.
  m_bFailed = false;
  // Unlocked: a task that cannot start reports (0, 0) on this thread.
  m_pTask = mng->StartNewQueryTask(&CQueryProxy::UpdateProc, pageSize);
}

// A null text is refused, while an empty one lists all POIs. The forms by class and by layers take
// null as "all" too.
void CQueryProxy::QueryForAllPOI(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !text) return;
  Begin(cb);
  mng->SetQueryAllLayers();
  mng->SetSearchObject(sde::EN_OBJ_POI);
  SetText(mng, text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForPOIFromBigClass(PFN_QUERYPROXY_CALLBACK cb, uint8_t bigClass, const wchar_t* text,
                                          uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetQueryBigClass(bigClass);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  SetText(mng, text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForPOIFromLayers(PFN_QUERYPROXY_CALLBACK cb, const uint8_t* layers, const wchar_t* text,
                                        int layerCount, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !layers) return;
  Begin(cb);
  mng->SetQueryLayers(layers, layerCount);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  SetText(mng, text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* layer, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !layer) return;
  Begin(cb);
  mng->SetQueryLayer(layer);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryAllText();
  Launch(mng, true, pageSize);
}

// Layer 0 is passed on as a layer here, unlike in QueryForQuickName2, where 0 means all layers.
void CQueryProxy::QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, uint8_t layer, const wchar_t* text, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetQueryLayer(layer);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  // Null and empty both list everything, but differ in the marks: null makes no call to
  // SetNoNameMatchKey, while empty switches the name marks off.
  if (!text) {
    mng->SetQueryAllText();
  } else if (!*text) {
    mng->SetQueryAllText();
    mng->SetNoNameMatchKey(true);
  } else {
    mng->SetQueryMatchText(text);
    // Toilets carry no names worth marking.
    mng->SetNoNameMatchKey(std::wcscmp(text, kToilet) == 0);
  }
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForPOI(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* layer, const wchar_t* text,
                              uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !layer) return;
  Begin(cb);
  mng->SetQueryLayer(layer);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  if (!text) {
    mng->SetQueryAllText();
  } else if (!*text) {
    mng->SetQueryAllText();
    mng->SetNoNameMatchKey(true);
  } else {
    mng->SetQueryMatchText(text);
    mng->SetNoNameMatchKey(false);
  }
  Launch(mng, true, pageSize);
}

// Needs no search object or layer: the parent is the condition. It stays set on the shared manager
// until ReleaseQuery clears it with a null.
void CQueryProxy::QueryForChildPOI(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* parent, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !parent) return;
  Begin(cb);
  mng->SetQueryChildPoi(parent);
  mng->SetQueryAllText();
  Launch(mng, true, pageSize, parent);
}

// An empty text is refused here rather than read as "all". A null layer searches all layers.
void CQueryProxy::QueryForQuickName(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, IQueryResultObject* layer,
                                    uint32_t area, int severalWords, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(text)) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryAreaRange(area);
  if (layer)
    mng->SetQueryLayer(layer);
  else
    mng->SetQueryAllLayers();
  SetQuickName(mng, text, severalWords);
  Launch(mng, true, pageSize);
}

// Same search as QueryForQuickName with the layer given by number; 0 stands for all layers.
void CQueryProxy::QueryForQuickName2(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint8_t layer, uint32_t area,
                                     int severalWords, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(text)) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryAreaRange(area);
  if (layer)
    mng->SetQueryLayer(layer);
  else
    mng->SetQueryAllLayers();
  SetQuickName(mng, text, severalWords);
  Launch(mng, true, pageSize);
}

// Narrows by big class instead of by layer; class 0 stands for no restriction and searches all
// layers.
void CQueryProxy::QueryForQuickName3(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint8_t bigClass,
                                     uint32_t area, int severalWords, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(text)) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryAreaRange(area);
  if (bigClass)
    mng->SetQueryBigClass(bigClass);
  else
    mng->SetQueryAllLayers();
  SetQuickName(mng, text, severalWords);
  Launch(mng, true, pageSize);
}

// Shared body of the three quick-spell forms, which differ in the layer condition alone. They pass
// it as a function so that it runs after the argument checks, in its place among the other
// conditions.
void CQueryProxy::QuickSpell(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint32_t area, uint32_t pageSize,
                             const std::function<void(CQueryMng*)>& layers) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(initials)) return;
  Begin(cb);
  mng->SetQueryJianPin(initials);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  layers(mng);
  mng->SetQueryAreaRange(area);
  // The list holds what the quick-spell count counts: POIs, not the road,
  // crossing and house-number records that share the initials index.
  mng->SetQueryPoiAndRoad(true);
  mng->SetQueryPoiAndARC(true);
  mng->SetQueryPoiAndHouseNumber(true);
  // No pause before this launch, in contrast to the text searches.
  Launch(mng, false, pageSize);
  // The three switches live on the shared manager, so they are taken back right after the launch;
  // otherwise the next query from any proxy would inherit them.
  mng->SetQueryPoiAndRoad(false);
  mng->SetQueryPoiAndARC(false);
  mng->SetQueryPoiAndHouseNumber(false);
}

namespace {
// The layer condition of the quick-spell forms: the given layer, or every
// layer without one.
template <class Layer>
std::function<void(CQueryMng*)> LayerOrAll(Layer layer) {
  // The layer is captured by value, so the function stays valid after LayerOrAll returns. The one
  // test serves both a null object pointer and a layer number of 0.
  return [layer](CQueryMng* mng) {
    if (layer)
      mng->SetQueryLayer(layer);
    else
      mng->SetQueryAllLayers();
  };
}
}  // namespace

void CQueryProxy::QueryForQuickSpell(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, IQueryResultObject* layer,
                                     uint32_t area, uint32_t pageSize) {
  QuickSpell(cb, initials, area, pageSize, LayerOrAll(layer));
}

void CQueryProxy::QueryForQuickSpell2(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint8_t layer,
                                      uint32_t area, uint32_t pageSize) {
  QuickSpell(cb, initials, area, pageSize, LayerOrAll(layer));
}

void CQueryProxy::QueryForQuickSpell3(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials, uint8_t bigClass,
                                      uint32_t area, uint32_t pageSize) {
  // Written out here because LayerOrAll would call SetQueryLayer, and this number is a big class.
  QuickSpell(cb, initials, area, pageSize, [bigClass](CQueryMng* mng) {
    if (bigClass)
      mng->SetQueryBigClass(bigClass);
    else
      mng->SetQueryAllLayers();
  });
}

void CQueryProxy::QueryForQuickSpellFromLayers(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials,
                                               const uint8_t* layers, int layerCount, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(initials) || !layers) return;
  Begin(cb);
  mng->SetQueryJianPin(initials);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryLayers(layers, layerCount);
  // The suffix matters: SetQueryAreaRange also takes a result object, and a plain 0 would convert
  // to that pointer as readily as to the number, making the call ambiguous.
  mng->SetQueryAreaRange(0u);
  Launch(mng, false, pageSize);
}

void CQueryProxy::QueryForQuickSpellFromTown(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* initials,
                                             uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(initials)) return;
  Begin(cb);
  mng->SetQueryJianPin(initials);
  mng->SetSearchObject(sde::EN_OBJ_TOWN);
  mng->SetQueryAreaRange(0u);
  mng->SetQueryTown(true);
  Launch(mng, false, pageSize);
}

// With start 0 the callback and conditions are set but no task begins and the result list is left
// alone.
void CQueryProxy::QueryForBigClass(PFN_QUERYPROXY_CALLBACK cb, int start, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetReturnAllClass(true, navitexts::NaviText(navitexts::EnNaviText::AllClasses).c_str());
  mng->SetSearchObject(sde::EN_OBJ_BIGCLASS);
  if (start) Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* bigClass, int start,
                                   uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !bigClass) return;
  // The label of the "all" entry is the AllOf text followed by the class name. A class without a
  // name leaves just the prefix, because adding a null pointer to a wstring is undefined.
  Begin(cb);
  // The manager keeps its own copy of the label.
  const std::wstring label = navitexts::NaviText(navitexts::EnNaviText::AllOf) + (bigClass->GetName() ? bigClass->GetName() : L"");
  mng->SetReturnAllClass(true, label.c_str());
  mng->SetSearchObject(sde::EN_OBJ_SUBCLASS);
  mng->SetQueryBigClass(bigClass);
  if (start) Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, uint8_t bigClass, int start, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  // The name is looked up before Begin, so an unknown class id ends the call with the earlier
  // callback still in place.
  const wchar_t* name = mng->GetBigClassNameByID(bigClass);
  if (!name) return;
  Begin(cb);
  const std::wstring label = navitexts::NaviText(navitexts::EnNaviText::AllOf) + name;
  mng->SetReturnAllClass(true, label.c_str());
  mng->SetSearchObject(sde::EN_OBJ_SUBCLASS);
  mng->SetQueryBigClass(bigClass);
  if (start) Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForSubClass(PFN_QUERYPROXY_CALLBACK cb, const uint8_t* layers, int layerCount,
                                   uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetReturnAllClass(true, navitexts::NaviText(navitexts::EnNaviText::AllClasses).c_str());
  mng->SetSearchObject(sde::EN_OBJ_SUBCLASS);
  mng->SetQueryLayers(layers, layerCount);
  Launch(mng, false, pageSize);
}

void CQueryProxy::QueryForAllRoad(PFN_QUERYPROXY_CALLBACK cb, uint32_t area, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_ROAD);
  mng->SetQueryAllText();
  mng->SetQueryAreaRange(area);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForRoad(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t area, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(text)) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_ROAD);
  mng->SetQueryMatchText(text);
  mng->SetQueryAreaRange(area);
  Launch(mng, true, pageSize);
}

// The road is required and a null text is refused, but an empty text lists all crossings of that
// road.
void CQueryProxy::QueryForCrossRoad(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* road, const wchar_t* text,
                                    uint32_t area, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !road || !text) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_CROSS);
  SetText(mng, text);
  mng->SetQueryRoadBase(road);
  mng->SetQueryAreaRange(area);
  Launch(mng, true, pageSize);
}

// This overload accepts a missing road and passes the null on to the manager; the one below, with
// the text before the area, insists on a road.
void CQueryProxy::QueryForAddr(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* road, uint32_t area,
                               uint32_t pageSize, const wchar_t* text) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_ADDRESS);
  SetText(mng, text);
  mng->SetQueryRoadBase(road);
  mng->SetQueryAreaRange(area);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForAddr(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* road, const wchar_t* text,
                               uint32_t area, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !road) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_ADDRESS);
  mng->SetQueryAllText();
  mng->SetQueryRoadBase(road);
  mng->SetQueryAreaRange(area);
  // Replaces the "all text" condition set above, so an empty or null text simply leaves that one
  // in force.
  if (!Empty(text)) mng->SetQueryMatchText(text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForProvince(PFN_QUERYPROXY_CALLBACK cb, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_PROVINCE);
  mng->SetQueryAreaRange(0u);
  Launch(mng, true, pageSize);
}

// The province goes to the manager as it is, null included. The overload without a province sets
// the area to 0 instead.
void CQueryProxy::QueryForCity(PFN_QUERYPROXY_CALLBACK cb, IQueryResultObject* province, const wchar_t* text,
                               uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_CITY);
  mng->SetQueryAreaRange(province);
  mng->SetQueryCity(true, true);
  SetPlaceText(mng, text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForCity(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_CITY);
  mng->SetQueryAreaRange(0u);
  mng->SetQueryCity(true, true);
  SetPlaceText(mng, text);
  Launch(mng, true, pageSize);
}

void CQueryProxy::QueryForTown(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* text, int town, uint32_t pageSize) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_TOWN);
  mng->SetQueryAreaRange(0u);
  mng->SetQueryTown(town != 0);
  SetPlaceText(mng, text);
  Launch(mng, true, pageSize);
}

// The number itself is the search key, so no text condition is set. The page size is fixed at 10.
void CQueryProxy::QueryForPhone(PFN_QUERYPROXY_CALLBACK cb, const wchar_t* phone) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || Empty(phone)) return;
  Begin(cb);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryPhone(phone);
  Launch(mng, true, 10);
}

// ---- notifications --------------------------------------------------------

void CQueryProxy::UpdateProc(uint32_t code, intptr_t value) {
  PFN_QUERYPROXY_CALLBACK callback = nullptr;
  uint32_t status = 0;
  {
    // The notification names no proxy, so it goes to whichever one is current at this moment. Both
    // locks are held, in the order g_lock then m_lock, so the proxy cannot be destroyed while its
    // list is being changed.
    std::lock_guard<std::mutex> holdCurrent(g_lock);
    CQueryProxy* current = g_pCurrent;
    if (!current) return;
    std::lock_guard<std::mutex> holdList(current->m_lock);
    switch (code) {
      case 1:
        // Code 1 carries a result object in value. It is stored without calling the callback, and
        // dropped when the list has already been freed.
        if (current->m_pResults) current->m_pResults->push_back(reinterpret_cast<IQueryResultObject*>(value));
        return;
      case 2:
        // Codes are renumbered for the callback: 2 becomes 1, 3 becomes 2, and both 0 and 4 become
        // 0. A failure therefore looks like an ordinary 0 to the callback, and m_bFailed alone
        // records the difference.
        status = 1;
        break;
      case 3:
        status = 2;
        break;
      case 4:
        current->m_bFailed = true;
        status = 0;
        break;
      case 0:
        status = 0;
        break;
      default:
        return;
    }
    callback = current->m_pfnCallback;
  }
  // Called with both locks released, because the callback may well ask for the result count or
  // start another query, and these take the same non-recursive mutexes.
  if (callback) callback(0, status);
}

// ---- results ---------------------------------------------------------------

int CQueryProxy::GetQueryResultCnt() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_pResults ? static_cast<int>(m_pResults->size()) : 0;
}

// Returns null for an index out of range or when there is no list. The negative test must come
// before the cast, which would turn -1 into a huge size. The lock covers the lookup, not the later
// use of the object.
IQueryResultObject* CQueryProxy::GetQueryResultFromIdx(const int& index) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_pResults || index < 0 || static_cast<size_t>(index) >= m_pResults->size()) return nullptr;
  return (*m_pResults)[static_cast<size_t>(index)];
}

void CQueryProxy::ContinueQuery() {
  CQueryMng* mng = GetQueryMng();
  // A null handle would mean the newest task, which may be another proxy's.
  if (mng && m_pTask) mng->ContinueQuery(m_pTask);
}

// The task's thread may be inside UpdateProc waiting for g_lock or m_lock, so holding either here
// would deadlock. Clearing the handle turns a second stop, or a later ContinueQuery, into a no-op.
void CQueryProxy::StopOwnTask(CQueryMng* mng) {
  // Waits for the task's thread: no lock of ours may be held here.
  if (m_pTask) mng->StopQuery(m_pTask);
  m_pTask = nullptr;
}

// Also drops the callback, so a notification that comes after this neither stores a result nor
// calls anyone. The task itself is not stopped. Calling it twice does no harm, as deleting null
// does nothing.
void CQueryProxy::FreeList() {
  std::lock_guard<std::mutex> hold(m_lock);
  delete m_pResults;
  m_pResults = nullptr;
  m_pfnCallback = nullptr;
}

// Stops the task before freeing the list, so no thread is still adding to it. The parent and area
// conditions are then reset, because the next query on the shared manager may not set them itself.
void CQueryProxy::ReleaseQuery() {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  StopOwnTask(mng);
  mng->SetQueryChildPoi(nullptr);
  mng->SetQueryAreaRange(0u);
  FreeList();
}

// Keeps the task handle, unlike ReleaseQuery, and leaves the manager's conditions alone.
void CQueryProxy::ReleaseQueryResultList() { FreeList(); }

// ---- incremental initials index -------------------------------------------

int CQueryProxy::IndexStep(CQueryMng* mng, const wchar_t* text, wchar_t letter, uint32_t mode,
                           wchar_t* nextLetters) {
  // Mode 1 means a letter was typed, mode 0 that one was deleted; any other mode returns -1.
  // Typing "ABC" searches afresh for "A" and for "AB", then extends the existing node with C. On
  // failure nextLetters is left untouched.
  bool ok = false;
  const size_t typed = std::wcslen(text);
  if (mode == 1 && (typed == 1 || typed == 2)) {
    // The manager frees the old node even when the new search fails.
    ok = mng->JpIndexReQuery(text, m_pJpIndexNode);
    if (!ok) m_pJpIndexNode = nullptr;
  } else if (mode == 1) {
    ok = mng->JpIndexQueryAppendChar(m_pJpIndexNode, letter);
  } else if (mode == 0) {
    ok = mng->JpIndexQueryBackspace(m_pJpIndexNode);
  }
  if (!ok || !m_pJpIndexNode) return -1;
  // At most the 26 letters and the terminator, whatever the node says.
  const wchar_t* letters = m_pJpIndexNode->GetName();
  size_t n = 0;
  // The caller's buffer needs room for 27 characters. A node without a name gives an empty string,
  // not a failure.
  for (; letters && letters[n] && n < 26; ++n) nextLetters[n] = letters[n];
  nextLetters[n] = L'\0';
  return m_pJpIndexNode->GetObjId_Or_PoiICon();
}

// Works synchronously, with no task and no callback. The conditions are set again at each
// keystroke because another query may have changed the shared manager since the last one.
int CQueryProxy::QueryForQuickSpellIdx(const wchar_t* text, wchar_t letter, uint32_t mode, wchar_t* nextLetters,
                                       uint8_t bigClass) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !text || !nextLetters) return -1;
  if (bigClass) {
    mng->SetSearchObject(sde::EN_OBJ_POI);
    mng->SetQueryBigClass(bigClass);
  } else {
    // POIs in both cases: a town index before must not leave towns.
    mng->SetSearchObject(sde::EN_OBJ_POI);
    mng->SetQueryAllLayers();
  }
  mng->SetQueryAreaRange(0u);
  return IndexStep(mng, text, letter, mode, nextLetters);
}

int CQueryProxy::QueryForQuickSpellIdxFromLayers(const wchar_t* text, wchar_t letter, uint32_t mode,
                                                 wchar_t* nextLetters, const uint8_t* layers, int layerCount) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !text || !nextLetters || !layers) return -1;
  mng->SetQueryLayers(layers, layerCount);
  mng->SetSearchObject(sde::EN_OBJ_POI);
  mng->SetQueryAreaRange(0u);
  return IndexStep(mng, text, letter, mode, nextLetters);
}

// The town counterpart: it searches for towns instead of POIs and sets no layer or class. It
// shares the node with the other two index forms, so one proxy follows one typed text at a time.
int CQueryProxy::QueryForQuickSpellIdxFromTown(const wchar_t* text, wchar_t letter, uint32_t mode,
                                               wchar_t* nextLetters) {
  CQueryMng* mng = GetQueryMng();
  if (!mng || !text || !nextLetters) return -1;
  mng->SetSearchObject(sde::EN_OBJ_TOWN);
  mng->SetQueryAreaRange(0u);
  mng->SetQueryTown(true);
  return IndexStep(mng, text, letter, mode, nextLetters);
}

void CQueryProxy::ReleaseForQuickSpellIdx() {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return;
  if (m_pTask) {
    // The task's results go with it: the list must not keep them.
    StopOwnTask(mng);
    FreeList();
  }
  mng->JpIndexRelease(m_pJpIndexNode);
}

// ---- synchronous lookups ---------------------------------------------------

void CQueryProxy::ReleaseResultObject(IQueryResultObject* object) {
  if (CQueryMng* mng = GetQueryMng()) mng->ReleaseResultObject(object);
}

IQueryResultObject* CQueryProxy::QueryPoiByXyAndName(const sde::ST_GEO_PTXY& point, const wchar_t* name) {
  CQueryMng* mng = GetQueryMng();
  return mng && name ? mng->QueryPoiByXyAndName(point, name) : nullptr;
}

// Copies the points of the first road found and returns 1, else 0. If the buffer is too small,
// count still gives the size needed: a road of 120 points with capacity 100 sets count to 120 and
// returns 0. With no road, count is unchanged.
int CQueryProxy::QueryRutByID(int a, int b, sde::ST_GEO_PTXY* points, uint16_t capacity, uint16_t& count) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return 0;
  uint32_t roads = 0;
  sde::CRutObject** list = mng->QueryRutByID(a, b, roads);
  if (!list) return 0;
  if (roads == 0) {
    // A non-null list must go back to the manager even when it is empty.
    mng->ReleaseQueryRut(list);
    return 0;
  }
  const sde::CRutObject* road = list[0];
  count = road->GetPtNum();
  int copied = 0;
  if (count <= capacity && points) {
    // The points belong to the road, so they are copied out before the list is released below.
    std::copy(road->GetPtList(), road->GetPtList() + count, points);
    copied = 1;
  }
  mng->ReleaseQueryRut(list);
  return copied;
}

uint32_t CQueryProxy::QuerySubCityIdByPt(const sde::ST_GEO_PTXY& point) {
  CQueryMng* mng = GetQueryMng();
  return mng ? mng->GetSubCityIdByPt(point) : 0;
}

// Null means there is no manager, an empty string that the id has no name.
// QueryAreaCityNameByAreaCityID keeps the same distinction.
const wchar_t* CQueryProxy::QueryProvNameByProvID(uint8_t provId) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return nullptr;
  const wchar_t* name = mng->GetProvNameByProvID(provId);
  return name ? name : L"";
}

const wchar_t* CQueryProxy::QueryAreaCityNameByAreaCityID(uint16_t cityId) {
  CQueryMng* mng = GetQueryMng();
  if (!mng) return nullptr;
  const wchar_t* name = mng->GetAreaCityNameByAreaCityID(cityId);
  return name ? name : L"";
}

uint16_t CQueryProxy::QueryCityIdFromSubCityId(uint32_t subCityId) { return sde::GetCityIdFromSubCityId(subCityId); }

uint8_t CQueryProxy::QueryProvIdFromCityId(uint16_t cityId) { return sde::GetProvIdFromCityId(cityId); }

int CQueryProxy::QueryIsZhixiaCity(uint8_t provId) { return sde::IsZhixiaCity(provId) ? 1 : 0; }

std::wstring CQueryProxy::QueryDamagedSearchFile() {
  CQueryMng* mng = GetQueryMng();
  const char* file = mng ? mng->GetDamagedSearchFile() : "";
  // Widens the name byte by byte without any character-set conversion: one char becomes one
  // wchar_t.
  return std::wstring(file, file + std::strlen(file));
}

// Gives an empty string for a null result, for anything but a POI, and for an unknown class, so
// callers need no checks of their own.
std::wstring CQueryProxy::QueryClassNameOf(IQueryResultObject* result) {
  sde::CPoiObject* poi = result && result->GetObjectType() == sde::EN_OBJ_POI ? dynamic_cast<sde::CPoiObject*>(result)
                                                                             : nullptr;
  CQueryMng* mng = GetQueryMng();
  if (!poi || !mng) return std::wstring();
  // The small class is the low byte of the class code: a code of 0x0312 looks up class 0x12, that
  // is 18.
  const wchar_t* name = mng->GetSmallClassNameByID(static_cast<uint8_t>(poi->GetClassCode() & 0xFFu));
  return name ? name : L"";
}
