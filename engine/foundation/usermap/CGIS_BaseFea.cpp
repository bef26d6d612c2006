/*
 * CGIS_BaseFea.cpp — the user feature family.
 */
#include "sde/CGIS_BaseFea.h"

#include <climits>
#include <cstring>

#include "foundation/containers/PartArrays.h"
#include "sde/GeoBase.h"
#include "sde/MSetString.h"

namespace sde {

namespace {

// Replaces an owned record by a copy of src (made on first use); null src
// frees it.  The field stays null when memory runs out.
template <class T>
void SetOwnedRecord(T*& field, const T* src) {
  // Null is the way to give the record up: the field goes back to null, so a second call with
  // null, or the owner's destructor, has nothing left to release twice.
  if (!src) {
    EngineHeapFree(field);
    field = nullptr;
    return;
  }
  // Allocated on the first non-null set only; later sets overwrite the same memory, so the record
  // keeps its address until it is set to null.
  if (!field) field = static_cast<T*>(EngineHeapAlloc(sizeof(T)));
  // A byte copy into raw heap memory: no constructor, assignment or destructor of T runs here. T
  // must therefore stay a plain record, since an owned pointer inside it would end up shared by
  // both copies.
  if (field) std::memcpy(static_cast<void*>(field), src, sizeof(T));
}

// The point setter of the plain line and polygon: copies n points into an
// owned array (kept when n is unchanged) and widens the rectangle over
// them.  n <= 0 or null pts empties the array and keeps the rectangle.
void SetOwnedPoints(ST_GEO_PTXY*& points, int& count, ST_GEO_RECT& rect, const ST_GEO_PTXY* pts, int n) {
  // Both kinds of bad input become the empty case, so the code below has to deal with n >= 0 and a
  // readable pts only.
  if (n < 0 || !pts) n = 0;
  // A new array is needed when the size changes or none exists yet. With 3 points held, n = 5 or n
  // = 0 comes in here, while n = 3 overwrites in place. The array is null exactly when count is 0,
  // which makes clearing an empty feature harmless.
  if (n != count || !points) {
    ST_GEO_PTXY* fresh = nullptr;
    if (n > 0) {
      fresh = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * static_cast<size_t>(n)));
      if (fresh) std::memcpy(fresh, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(n));
    }
    // Freed after the copy: pts may be the old array.
    EngineHeapFree(points);
    // When the allocation fails the old points are gone as well: the feature ends up empty rather
    // than unchanged, and count follows the pointer so that no reader walks a null array.
    points = fresh;
    count = fresh ? n : 0;
    if (!fresh) return;
  } else if (n > 0) {
    // The caller may pass the feature's own array back, so source and target can be the same
    // memory; memmove allows that and memcpy does not.
    std::memmove(points, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(n));
  }
  // Reached by the in-place branch too, because an equal number of points can still carry
  // different coordinates.
  if (count > 0) CalcRect(points, count, rect);
}

// Bounding rectangle of an editable list; all zeros while it is empty.
void EditableRect(const CMPointArray* list, ST_GEO_RECT& rect) {
  // A missing list counts as empty, so the features may call this without testing their pointer.
  if (list && list->GetCount() > 0)
    CalcRect(list->GetData(), list->GetCount(), rect);
  else
    rect = ST_GEO_RECT{0, 0, 0, 0};
}

// After an insert: a list that grew by one takes the new point into its
// rectangle (constant time, so a line collected point by point stays
// linear); anything else is recomputed.
void GrowRect(const CMPointArray* list, int before, const ST_GEO_PTXY& pt, ST_GEO_RECT& rect) {
  // A refused insert leaves the count as it was and takes the full path. So does the first point:
  // the rectangle of an empty list is all zeros, which is no real bound, and growing it by (500,
  // 300) would wrongly keep the origin inside.
  if (!list || list->GetCount() != before + 1 || before == 0) {
    EditableRect(list, rect);
    return;
  }
  // The sides are tested one by one since a point can pass two of them. With x from 10 to 20 and y
  // from 0 to 5, the point (25, -3) moves right to 25 and bottom to -3. Top is the larger y. This
  // gives the true bound only if the rectangle was right before the insert.
  if (pt.x < rect.left) rect.left = pt.x;
  if (pt.x > rect.right) rect.right = pt.x;
  if (pt.y < rect.bottom) rect.bottom = pt.y;
  if (pt.y > rect.top) rect.top = pt.y;
}

}  // namespace

// ---- CGIS_BaseFea -----------------------------------------------------------

CGIS_BaseFea::CGIS_BaseFea() : m_nId(-1), m_pDescribe(nullptr), m_pName(nullptr), m_nOutInfo(0) {}

// Setting null gives up both owned strings; the constructor starts them at null, so a feature that
// was never named or described passes through here as well.
CGIS_BaseFea::~CGIS_BaseFea() {
  MSetString(m_pDescribe, nullptr);
  MSetString(m_pName, nullptr);
}

void CGIS_BaseFea::SetName(const wchar_t* name) { MSetString(m_pName, name); }
void CGIS_BaseFea::SetDescribe(const wchar_t* text) { MSetString(m_pDescribe, text); }

// ---- CGIS_BaseFeaPoint --------------------------------------------------------

CGIS_BaseFeaPoint::CGIS_BaseFeaPoint()
    : m_nIcon(-1), m_pFont(nullptr), m_ptPosition{0, 0}, m_nAlarmRadius(0), m_nPoiOutType(0) {}

// The template argument is spelled out because T cannot be deduced from a bare nullptr; the null
// source selects the freeing branch.
CGIS_BaseFeaPoint::~CGIS_BaseFeaPoint() { SetOwnedRecord<ST_GEO_FONT>(m_pFont, nullptr); }

// The feature keeps its own copy, so the caller's record may go away after the call.
void CGIS_BaseFeaPoint::SetFont(const ST_GEO_FONT* font) { SetOwnedRecord(m_pFont, font); }

// ---- CGIS_BaseFeaMultiPoint ---------------------------------------------------

CGIS_BaseFeaMultiPoint::CGIS_BaseFeaMultiPoint() : m_pViewSet(nullptr), m_rtBound{0, 0, 0, 0} {}

CGIS_BaseFeaMultiPoint::~CGIS_BaseFeaMultiPoint() { SetOwnedRecord<tagFEAVIEWSET>(m_pViewSet, nullptr); }

// Same ownership as the font of a point feature: copied in, overwritten in place by the next set,
// freed by null.
void CGIS_BaseFeaMultiPoint::SetViewSet(const tagFEAVIEWSET* viewSet) { SetOwnedRecord(m_pViewSet, viewSet); }

// ---- CGIS_BaseFeaLine / CGIS_BaseFeaPoly ---------------------------------------

CGIS_BaseFeaLine::CGIS_BaseFeaLine() : m_nCount(0), m_pPoints(nullptr) {}
// The array comes from EngineHeapAlloc in SetOwnedPoints and must go back to the same heap, not
// through delete.
CGIS_BaseFeaLine::~CGIS_BaseFeaLine() { EngineHeapFree(m_pPoints); }
// Pointer, count and rectangle are handed over by reference so that the helper changes them
// together; replacing one of them elsewhere would break the link between count and array.
void CGIS_BaseFeaLine::SetPointList(const ST_GEO_PTXY* pts, int n) {
  SetOwnedPoints(m_pPoints, m_nCount, m_rtBound, pts, n);
}

CGIS_BaseFeaPoly::CGIS_BaseFeaPoly() : m_nCount(0), m_pPoints(nullptr) {}
CGIS_BaseFeaPoly::~CGIS_BaseFeaPoly() { EngineHeapFree(m_pPoints); }
// The points are stored as they come: no closing point is added and a repeated one is not removed.
void CGIS_BaseFeaPoly::SetPointList(const ST_GEO_PTXY* pts, int n) {
  SetOwnedPoints(m_pPoints, m_nCount, m_rtBound, pts, n);
}

// ---- CGIS_BaseFeaPolyLine -------------------------------------------------------

CGIS_BaseFeaPolyLine::CGIS_BaseFeaPolyLine() : m_pPoints(nullptr), m_nPartCount(0), m_pParts(nullptr) {}

// The points and the part sizes are two separate allocations, and each is freed on its own.
CGIS_BaseFeaPolyLine::~CGIS_BaseFeaPolyLine() {
  EngineHeapFree(m_pPoints);
  EngineHeapFree(m_pParts);
}

// The total is not stored but summed on each call: parts of 3, 2 and 4 points give 9. The loop
// reads m_pParts without a null test, so m_nPartCount must be 0 whenever there are no parts.
int CGIS_BaseFeaPolyLine::GetPointCount() {
  int sum = 0;
  for (int i = 0; i < m_nPartCount; ++i) sum += m_pParts[i];
  return sum;
}

// All parts lie one after the other in a single array: with part sizes {3, 2}, pts holds five
// points and the second part starts at index 3.
void CGIS_BaseFeaPolyLine::SetPointList(const ST_GEO_PTXY* pts, int partCount, const int* partSizes) {
  ST_GEO_PTXY* points = nullptr;
  int* parts = nullptr;
  long long sum = 0;
  // The outcome is read from the pointers: they start as null, and if points is still null
  // afterwards the feature becomes empty.
  CopyPartArrays(pts, partSizes, partCount, 1, points, parts, sum);
  // Freed after the copy: the arguments may be the feature's own arrays.
  EngineHeapFree(m_pPoints);
  EngineHeapFree(m_pParts);
  m_pPoints = points;
  m_pParts = parts;
  // Without points the part count drops to 0, which keeps GetPointCount away from the part array.
  // The rectangle is then left as it was.
  m_nPartCount = points ? partCount : 0;
  if (points) CalcRect(points, static_cast<int>(sum), m_rtBound);
}

// ---- CGIS_BaseFeaDLine / CGIS_BaseFeaDPolygon -------------------------------------

CGIS_BaseFeaDLine::CGIS_BaseFeaDLine() : m_pPtArray(new CMPointArray) {}
CGIS_BaseFeaDLine::~CGIS_BaseFeaDLine() { delete m_pPtArray; }
// Coordinates written straight through the GetPointList pointer do not update the rectangle; it
// stays old until a full recompute runs, and a later insert merely stretches it.
void CGIS_BaseFeaDLine::UpdateRect() { EditableRect(m_pPtArray, m_rtBound); }
ST_GEO_PTXY* CGIS_BaseFeaDLine::GetPointList() { return m_pPtArray ? m_pPtArray->GetData() : nullptr; }
int CGIS_BaseFeaDLine::GetPointCount() { return m_pPtArray ? m_pPtArray->GetCount() : 0; }

// The polygon holds its points just as the editable line does, and both get their edit methods
// from the macro below.
CGIS_BaseFeaDPolygon::CGIS_BaseFeaDPolygon() : m_pPtArray(new CMPointArray) {}
CGIS_BaseFeaDPolygon::~CGIS_BaseFeaDPolygon() { delete m_pPtArray; }
void CGIS_BaseFeaDPolygon::UpdateRect() { EditableRect(m_pPtArray, m_rtBound); }
ST_GEO_PTXY* CGIS_BaseFeaDPolygon::GetPointList() { return m_pPtArray ? m_pPtArray->GetData() : nullptr; }
int CGIS_BaseFeaDPolygon::GetPointCount() { return m_pPtArray ? m_pPtArray->GetCount() : 0; }

// The edits of both editable kinds: forward to the list, then bring the
// rectangle up to date (also after a refused edit; an insert grows it).
#define SDE_EDITABLE_FEATURE_OPS(Class)                                                                 \
  void Class::SetPointList(const ST_GEO_PTXY* pts, int n) {                                             \
    if (m_pPtArray) m_pPtArray->SetPointList(pts, n);                                                   \
    UpdateRect();                                                                                       \
  }                                                                                                     \
  int Class::InsertHead(ST_GEO_PTXY pt) {                                                               \
    const int before = m_pPtArray ? m_pPtArray->GetCount() : 0;                                         \
    const int r = m_pPtArray ? m_pPtArray->InsertHead(pt) : 0;                                          \
    GrowRect(m_pPtArray, before, pt, m_rtBound);                                                        \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::InsertTail(ST_GEO_PTXY pt) {                                                               \
    const int before = m_pPtArray ? m_pPtArray->GetCount() : 0;                                         \
    const int r = m_pPtArray ? m_pPtArray->InsertTail(pt) : 0;                                          \
    GrowRect(m_pPtArray, before, pt, m_rtBound);                                                        \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::InsertPoint(ST_GEO_PTXY pt, int index) {                                                   \
    const int before = m_pPtArray ? m_pPtArray->GetCount() : 0;                                         \
    const int r = m_pPtArray ? m_pPtArray->InsertPoint(pt, index) : 0;                                  \
    GrowRect(m_pPtArray, before, pt, m_rtBound);                                                        \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::RemoveHead() {                                                                             \
    const int r = m_pPtArray ? m_pPtArray->RemoveHead() : 0;                                            \
    UpdateRect();                                                                                       \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::RemoveTail() {                                                                             \
    const int r = m_pPtArray ? m_pPtArray->RemoveTail() : 0;                                            \
    UpdateRect();                                                                                       \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::RemovePoint(int index) {                                                                   \
    const int r = m_pPtArray ? m_pPtArray->RemovePoint(index) : 0;                                      \
    UpdateRect();                                                                                       \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::RemoveAll() {                                                                              \
    const int r = m_pPtArray ? m_pPtArray->RemoveAll() : 0;                                             \
    m_rtBound = ST_GEO_RECT{0, 0, 0, 0};                                                                \
    return r;                                                                                           \
  }                                                                                                     \
  int Class::SetAt(int index, ST_GEO_PTXY pt) {                                                         \
    const int r = m_pPtArray ? m_pPtArray->SetAt(index, pt) : 0;                                        \
    UpdateRect();                                                                                       \
    return r;                                                                                           \
  }                                                                                                     \
  ST_GEO_PTXY Class::operator[](int index) const {                                                      \
    return m_pPtArray ? m_pPtArray->GetAt(index) : ST_GEO_PTXY{0, 0};                                   \
  }

// Each use defines the whole edit set for one class, which must have m_pPtArray, m_rtBound and
// UpdateRect under exactly these names. Removals and SetAt recompute the rectangle from all
// points, because the point that went or moved may have been the one holding a side; an insert can
// only push sides outwards. With (0, 0) and (10, 5) in the list, adding (12, -3) takes the count
// from 2 to 3 and sets right to 12 and bottom to -3 without a walk. Without a list, edits return 0
// and reading gives (0, 0).
SDE_EDITABLE_FEATURE_OPS(CGIS_BaseFeaDLine)
SDE_EDITABLE_FEATURE_OPS(CGIS_BaseFeaDPolygon)

#undef SDE_EDITABLE_FEATURE_OPS

}  // namespace sde
