/*
 * CMFea.cpp — data-layer features.
 */
#include "sde/CMFea.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/containers/PartArrays.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "sde/MSetString.h"

namespace sde {

// ---- CMFea ------------------------------------------------------------------

CMFea::~CMFea() {
  // SetData hands the field set over to the feature, so it is deleted here. The annotation was
  // stored through MSetString and is released the same way, by setting it to null.
  delete m_pData;
  MSetString(m_pAnnotation, nullptr);
}

// Takes ownership of data, which must come from new and must not be held by another feature, since
// the previous set is deleted here and the last one in the destructor. Passing null just drops the
// current set.
void CMFea::SetData(CMFieldDefs* data) {
  // Without this check, setting the same pointer again would delete the set and then keep a
  // dangling pointer to it.
  if (data == m_pData) return;
  delete m_pData;
  m_pData = data;
}

void CMFea::SetAnnotation(const wchar_t* text) { MSetString(m_pAnnotation, text); }

namespace {

// A numeric value truncated toward zero into the int range (NaN gives 0).
int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined. So 3e9 gives INT_MAX, while -2.7 passes both tests and becomes -2.
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

void SetNumberText(wchar_t*& annotation, int v) {
  // The longest int text, -2147483648, takes 11 characters plus the terminator, so 16 is enough
  // here and for the wide copy.
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", v);
  wchar_t wide[16];
  // Running up to and including n copies the terminator as well. Digits and the minus sign can be
  // widened one by one.
  for (int i = 0; i <= n; ++i) wide[i] = static_cast<wchar_t>(digits[i]);
  MSetString(annotation, wide);
}

}  // namespace

// Turns the field's value into annotation text, choosing the conversion by type code. The static
// casts are valid only because each field class sets its own code in its constructor. A null
// field, an unknown code, an empty string or a zero logical character leaves the old annotation as
// it was.
void CMFea::SetAnnotation(const CMFieldDef* field) {
  if (!field) return;
  switch (field->GetFieldType()) {
    case MFIELD_INTEGER:
      SetNumberText(m_pAnnotation, static_cast<const CMIntegerFieldDef*>(field)->GetFieldValue());
      break;
    case MFIELD_NUMERIC:
      // The fraction is dropped, not rounded: 12.9 is shown as 12.
      SetNumberText(m_pAnnotation, TruncateToInt(static_cast<const CMNumFieldDef*>(field)->GetFieldValue()));
      break;
    case MFIELD_LOGICAL: {
      const char c = static_cast<const CMLogicalFieldDef*>(field)->GetFieldValue();
      // Going through unsigned char keeps a character above 127 from being sign-extended into a
      // quite different wide character.
      const wchar_t text[2] = {static_cast<wchar_t>(static_cast<unsigned char>(c)), 0};
      if (text[0]) MSetString(m_pAnnotation, text);
      break;
    }
    case MFIELD_STRING: {
      const char* s = static_cast<const CMStringFieldDef*>(field)->GetFieldValue();
      if (!s || !*s) break;
      const size_t n = std::strlen(s) + 1;
      // The length is passed on as an int below, so anything longer is left alone rather than
      // narrowed.
      if (n > static_cast<size_t>(INT_MAX)) break;
      wchar_t* wide = static_cast<wchar_t*>(EngineHeapAlloc(n * sizeof(wchar_t)));
      if (!wide) break;
      // A result of 1 or less keeps the old annotation. The buffer is freed straight after, so the
      // annotation depends on MSetString making its own copy.
      if (CharToUnicode(s, wide, static_cast<int>(n)) > 1) MSetString(m_pAnnotation, wide);
      EngineHeapFree(wide);
      break;
    }
    default:
      break;
  }
}

// ---- Single-part kinds -----------------------------------------------------------

CMFeaPointList::~CMFeaPointList() { EngineHeapFree(m_pPoints); }

// Replaces the points with a private copy. Null input, a count of zero or less, or a failed
// allocation all end in an empty list, with pointer and count still in agreement.
void CMFeaPointList::SetPosition(const ST_GEO_PTXY* pts, int n) {
  ST_GEO_PTXY* copy = nullptr;
  if (pts && n > 0) {
    copy = static_cast<ST_GEO_PTXY*>(EngineHeapAlloc(sizeof(ST_GEO_PTXY) * static_cast<size_t>(n)));
    if (copy) std::memcpy(copy, pts, sizeof(ST_GEO_PTXY) * static_cast<size_t>(n));
  }
  EngineHeapFree(m_pPoints);  // after the copy: pts may be the old array
  m_pPoints = copy;
  m_nCount = copy ? n : 0;
}

void CMFeaPointList::GetMBR(ST_GEO_RECT& rect) const { CalcRect(m_pPoints, m_nCount, rect); }

// ---- Multi-part kinds ------------------------------------------------------------

CMFeaPartList::~CMFeaPartList() {
  EngineHeapFree(m_pPoints);
  EngineHeapFree(m_pParts);
}

// Builds both new arrays before the old ones are freed, so the arguments may point into the arrays
// this object holds. The total in sum is not kept, as GetPtCount adds up the sizes on demand.
void CMFeaPartList::SetPosition(const ST_GEO_PTXY* pts, const int* partSizes, int partCount) {
  ST_GEO_PTXY* points = nullptr;
  int* parts = nullptr;
  long long sum = 0;
  CopyPartArrays(pts, partSizes, partCount, 0, points, parts, sum);
  EngineHeapFree(m_pPoints);
  EngineHeapFree(m_pParts);
  m_pPoints = points;
  m_pParts = parts;
  // The count follows the parts array, so loops over m_pParts never index a null array.
  m_nPartCount = parts ? partCount : 0;
}

int CMFeaPartList::GetPtCount() const {
  int sum = 0;
  for (int i = 0; i < m_nPartCount; ++i) sum += m_pParts[i];
  return sum;
}

void CMFeaPartList::GetMBR(ST_GEO_RECT& rect) const { CalcRect(m_pPoints, GetPtCount(), rect); }

// An index out of range leaves rect untouched, so the caller should initialise it.
void CMFeaPartList::GetMBRPart(ST_GEO_RECT& rect, int i) const {
  if (i < 0 || i >= m_nPartCount) return;
  int first = 0;
  // Parts lie one after another in m_pPoints, so a part starts after the sizes before it: with
  // sizes {2, 3}, part 1 starts at point 2.
  for (int k = 0; k < i; ++k) first += m_pParts[k];
  CalcRect(m_pPoints + first, m_pParts[i], rect);
}

// ---- Z values ---------------------------------------------------------------------

CMFeaZValues::~CMFeaZValues() { EngineHeapFree(m_pZ); }

void CMFeaZValues::SetZValue(const float* z, int n) {
  float* copy = nullptr;
  if (z && n > 0) {
    copy = static_cast<float*>(EngineHeapAlloc(sizeof(float) * static_cast<size_t>(n)));
    if (copy) std::memcpy(copy, z, sizeof(float) * static_cast<size_t>(n));
  }
  // Freed only after the copy, so z may point into the array being replaced.
  EngineHeapFree(m_pZ);
  m_pZ = copy;
  m_nZCount = copy ? n : 0;
}

// ---- CMFeaGrid ----------------------------------------------------------------------

CMFeaGrid::CMFeaGrid()
    : m_nLevel(0), m_nColumn(0), m_nRow(0), m_pData(nullptr), m_nLength(0), m_nWidth(0), m_nHeight(0),
      m_rtRange{0, 0, 0, 0} {}

void CMFeaGrid::SetBlockPos(int level, unsigned long column, unsigned long row) {
  m_nLevel = level;
  // Positions are kept in 32 bits although the parameters may be wider, so values must fit in
  // uint32_t.
  m_nColumn = static_cast<uint32_t>(column);
  m_nRow = static_cast<uint32_t>(row);
}

void CMFeaGrid::GetBlockPos(int& level, unsigned long& column, unsigned long& row) const {
  level = m_nLevel;
  column = m_nColumn;
  row = m_nRow;
}

// Keeps the pointer without copying the bytes and without freeing the earlier block. The buffer
// must stay alive for as long as it is read through GetBlockData.
void CMFeaGrid::SetBlockData(unsigned char* data, unsigned long length) {
  m_pData = data;
  m_nLength = static_cast<uint32_t>(length);
}

unsigned char* CMFeaGrid::GetBlockData(unsigned long& length) const {
  length = m_nLength;
  return m_pData;
}

void CMFeaGrid::SetBlockSize(unsigned long width, unsigned long height) {
  m_nWidth = static_cast<uint32_t>(width);
  m_nHeight = static_cast<uint32_t>(height);
}

void CMFeaGrid::GetBlockSize(unsigned long& width, unsigned long& height) const {
  width = m_nWidth;
  height = m_nHeight;
}

// A shallow copy: afterwards both grids point at the same block buffer, so neither may assume it
// is the only user.
void CMFeaGrid::CopyData(const CMFeaGrid* other) {
  if (!other || other == this) return;
  m_nLevel = other->m_nLevel;
  m_nColumn = other->m_nColumn;
  m_nRow = other->m_nRow;
  m_pData = other->m_pData;
  m_nLength = other->m_nLength;
  m_nWidth = other->m_nWidth;
  m_nHeight = other->m_nHeight;
  m_rtRange = other->m_rtRange;
}

}  // namespace sde
