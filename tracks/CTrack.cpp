// The in-memory track: point list, incremental statistics, binary record.
#include "CTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kDegToRad = 0.017453292519943278;  // pi taken as 3.14159265358979
constexpr double kRadToDeg = 57.29577951308239;
constexpr double kTwoPi = 6.28318530717958;
// Square metres per square degree on the track sphere.
constexpr double kAreaFactor = 12392029030.466246;
constexpr double kHalfAreaFactor = 6196014515.233123;
// The reciprocal of kAreaFactor, with which DeletePoint turns a stored area back into square
// degrees; the three area constants must change together.
constexpr double kInvAreaFactor = 8.069703496832232e-11;

double CosDeg(double deg) { return std::cos(deg * kDegToRad); }

}  // namespace

const uint32_t trackColor[kTrackColorCount] = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0x8B008B, 0x2A2AA5, 0x404040, 0x808080,
    0xD3D3D3, 0xFF8080, 0x80FF80, 0xFFFF80, 0x8080FF, 0xFF80FF, 0x00FFFF, 0xFFFFFF};

unsigned long CTrack::s_ulDefaultColor = 0xFF0000;
const std::string CTrack::g_strTrackFlag = "v-odadazu Trace H1.0";

bool StartsNewSegment(int64_t prevTime, double prevLat, double prevLon, int64_t time, double lat, double lon) {
  // Differences in double: no overflow whatever the times.
  const double dt = static_cast<double>(time) - static_cast<double>(prevTime);
  if (dt < 0 || dt >= kSegmentGapSeconds) return true;
  double distance = 0, bearing = 0;
  GreatCircleDistance(prevLat, prevLon, lat, lon, 0, distance, bearing);
  // Two fixes of the same second are judged as one second apart; with an allowance of 0, any move
  // at all would start a segment.
  return distance > kMaxSegmentSpeed * (dt < 1 ? 1.0 : dt);
}

// x, y and z are the east, north and up components of the second point seen from the first. The
// arc comes from atan2(h, z), which stays accurate for points a few metres apart, where an arc
// cosine of z would lose digits. A point due west gives -90 degrees, which the loop turns into
// 270.
void GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, double offset, double& distance,
                         double& bearing) {
  const double p1 = lat1 * kDegToRad, l1 = lon1 * kDegToRad;
  const double p2 = lat2 * kDegToRad, l2 = lon2 * kDegToRad;
  const double dl = l2 - l1;
  const double x = std::cos(p2) * std::sin(dl);
  const double y = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  const double z = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
  const double h = std::sqrt(x * x + y * y);
  double sigma = 0;
  if (std::fabs(h) > 1e-7 || std::fabs(z) > 1e-7) sigma = std::atan2(h, z);
  double beta = 0;
  if (std::fabs(x) > 1e-7 || std::fabs(y) > 1e-7) beta = std::atan2(x, y);
  while (beta < 0) beta += kTwoPi;
  // Arc minutes, nautical miles, kilometres, metres.
  distance = sigma * 3437.7467707849432 * 1.852 * 1000;
  // The offset is in degrees and is added after the wrap, so a bearing of 355 with an offset of 10
  // comes out as 365.
  bearing = beta * kRadToDeg + offset;
}

// ---- construction ---------------------------------------------------------

CTrack::CTrack() { Init(); }

// Copies the statistics together with m_bValuesCurrent, so the copy needs no new measurement. The
// list is written by hand: a new member must be added to it.
CTrack::CTrack(const CTrack& other)
    : ITrack(other),
      m_iIsSaveSus(other.m_iIsSaveSus),
      m_iId(other.m_iId),
      m_ptList(other.m_ptList),
      m_segStarts(other.m_segStarts),
      m_bValuesCurrent(other.m_bValuesCurrent),
      m_dLength(other.m_dLength),
      m_dArea(other.m_dArea),
      m_tStart(other.m_tStart),
      m_tEnd(other.m_tEnd),
      m_ulColor(other.m_ulColor),
      m_iVacuated(other.m_iVacuated),
      m_iVisible(other.m_iVisible),
      m_iEpurate(other.m_iEpurate) {}

CTrack& CTrack::operator=(const CTrack& other) {
  if (this == &other) return *this;
  m_strName = other.m_strName;
  m_dLength = other.m_dLength;
  m_dArea = other.m_dArea;
  m_ulColor = other.m_ulColor;
  m_iVisible = other.m_iVisible;
  m_ptList = other.m_ptList;
  m_segStarts = other.m_segStarts;
  return *this;
}

CTrack::~CTrack() = default;

void CTrack::Init() {
  m_iIsSaveSus = 0;
  m_iId = 0;
  m_ptList.clear();
  m_segStarts.clear();
  m_bValuesCurrent = 0;
  m_dLength = 0;
  m_dArea = 0;
  m_ulColor = s_ulDefaultColor;
  m_iVacuated = 0;
  m_iVisible = 1;
  m_iEpurate = 1;
}

void CTrack::SetPtValueToZero(TckPt& pt) {
  pt.latitude = 0;
  pt.longitude = 0;
  pt.altitude = 0;
  pt.time = 0;
  pt.speed = 0;
  pt.course = 0;
}

// ---- attributes -----------------------------------------------------------

unsigned long CTrack::GetPtCount() { return static_cast<unsigned long>(m_ptList.size()); }

void CTrack::SetName(const char* name) {
  m_strName = name ? name : "";
  m_strGpxName = m_strName;
}

unsigned long CTrack::GetColor() { return m_ulColor; }
void CTrack::SetColor(unsigned long color) { m_ulColor = color; }
int CTrack::GetVisible() { return m_iVisible; }
void CTrack::SetVisible(int visible) { m_iVisible = visible; }

// ---- statistics -----------------------------------------------------------

double CTrack::CalTwoPointLength(const TckPt& a, const TckPt& b) {
  double d, bearing;
  GreatCircleDistance(a.latitude, a.longitude, b.latitude, b.longitude, 0, d, bearing);
  return d;
}

// Twice the signed area of the triangle origin, a, b in square degrees, with longitude as x and
// latitude as y. Swapping a and b flips the sign, so the order of the arguments matters to the
// area sums.
double CTrack::CalTwoPointChaChen(const TckPt& a, const TckPt& b) {
  return a.longitude * b.latitude - a.latitude * b.longitude;
}

double CTrack::AidCalLength() const {
  double sum = 0;
  // m_segStarts leaves out the first segment, which starts at 0, so there is one segment more than
  // entries. The jump from one segment to the next is not counted.
  for (size_t k = 0; k <= m_segStarts.size(); ++k) {
    for (size_t i = SegmentBegin(k), end = SegmentEnd(k); i + 1 < end; ++i)
      sum += CalTwoPointLength(m_ptList[i + 1], m_ptList[i]);
  }
  return sum;
}

// Shoelace sum over all points as one closed polygon, whatever the segments, scaled by the cosine
// of the first point's latitude. The result keeps its sign. A square of one degree with its first
// corner at 0, 0 sums to 2 or -2 by direction, hence one square degree, or kAreaFactor square
// metres.
double CTrack::AidCalArea() const {
  const size_t n = m_ptList.size();
  if (n < 3) return 0;
  double s = 0;
  for (size_t i = 0; i + 1 < n; ++i) s += CalTwoPointChaChen(m_ptList[i], m_ptList[i + 1]);
  s += CalTwoPointChaChen(m_ptList[n - 1], m_ptList[0]);
  return s * 0.5 * kAreaFactor * CosDeg(m_ptList[0].latitude);
}

double CTrack::CalArea(const TckPt& q) const {
  const size_t n = m_ptList.size();
  if (n < 2) return 0;
  const TckPt& p0 = m_ptList[0];
  const double c0 = CosDeg(p0.latitude);
  if (n == 2) {
    const TckPt& p1 = m_ptList[1];
    return (CalTwoPointChaChen(p0, p1) + CalTwoPointChaChen(p1, q) + CalTwoPointChaChen(q, p0)) * 0.5 * kAreaFactor *
           c0;
  }
  const TckPt& last = m_ptList[n - 1];
  // Appending q replaces the closing edge from last to p0 by the edges last to q and q to p0, so
  // three products are enough. This holds only while m_dArea matches the present list.
  return m_dArea +
         (CalTwoPointChaChen(q, p0) - CalTwoPointChaChen(last, p0) + CalTwoPointChaChen(last, q)) * kHalfAreaFactor *
             c0;
}

// Leaves m_bValuesCurrent at 0 because the times are not measured here; the caller raises it after
// updating them.
void CTrack::RefreshShape() {
  if (m_bValuesCurrent) return;
  m_dLength = AidCalLength();
  m_dArea = AidCalArea();
}

// While the flag is down, each call measures the whole list again, since only Calculate and the
// editing methods raise it. A stored 0 is also measured again, even when the flag is up.
double CTrack::GetLength() {
  if (!m_bValuesCurrent || m_dLength == 0.0) m_dLength = AidCalLength();
  return m_dLength;
}

double CTrack::GetArea() {
  if (!m_bValuesCurrent || m_dArea == 0.0) m_dArea = AidCalArea();
  // The sign stays in m_dArea for the incremental steps; callers get the magnitude.
  return std::fabs(m_dArea);
}

// The earliest time of the first segment and the latest of the last
// (points without a time, 0, left out): a receiver whose time stepped back
// leaves its latest point anywhere in a segment, while segments follow one
// another as recorded, whatever their receiver times say.
void CTrack::TimeRange(int64_t& first, int64_t& last) const {
  first = last = 0;
  const size_t lastSegment = m_segStarts.size();
  // A segment without any time leaves first at 0 and the search goes on to the next. With times
  // 100, 50, 70 in one segment and 20, 30 in the next, first is 50 and last is 30, so the end may
  // lie before the start.
  for (size_t k = 0; k <= lastSegment && first == 0; ++k) {
    for (size_t i = SegmentBegin(k), end = SegmentEnd(k); i < end; ++i) {
      const int64_t t = m_ptList[i].time;
      if (t != 0 && (first == 0 || t < first)) first = t;
    }
  }
  for (size_t k = lastSegment + 1; k-- > 0 && last == 0;) {
    for (size_t i = SegmentBegin(k), end = SegmentEnd(k); i < end; ++i) {
      const int64_t t = m_ptList[i].time;
      if (t != 0 && (last == 0 || t > last)) last = t;
    }
  }
}

int64_t CTrack::GetStartTime() {
  if (!m_bValuesCurrent || m_tStart == 0) {
    int64_t last = 0;
    TimeRange(m_tStart, last);
  }
  return m_tStart;
}

int64_t CTrack::GetEndTime() {
  if (!m_bValuesCurrent || m_tEnd == 0) {
    int64_t first = 0;
    TimeRange(first, m_tEnd);
  }
  return m_tEnd;
}

void CTrack::Calculate(int force) {
  if (force) m_bValuesCurrent = 0;
  GetArea();
  GetLength();
  GetStartTime();
  GetEndTime();
  // Raised last, because each getter above looks at the flag to decide whether to measure.
  m_bValuesCurrent = 1;
}

// ---- point list -----------------------------------------------------------

void CTrack::AppendPt(const TckPt& pt, int update) {
  if (!update) {
    m_ptList.push_back(pt);
    m_bValuesCurrent = 0;
    return;
  }
  // An incremental step on stale values would carry their error forward.
  RefreshShape();
  // The length and area steps must come before the push: back() is still the predecessor of pt,
  // and CalArea expects the list without it.
  if (!m_ptList.empty()) m_dLength += CalTwoPointLength(pt, m_ptList.back());
  m_dArea = CalArea(pt);
  m_ptList.push_back(pt);
  // Lowered for the two time getters only, so that they scan the list with the new point in it.
  m_bValuesCurrent = 0;
  GetStartTime();
  GetEndTime();
  m_bValuesCurrent = 1;
}

void CTrack::AppendPt(const CTrack& other) {
  const unsigned long n = const_cast<CTrack&>(other).GetPtCount();
  const size_t take = std::min<size_t>(n, other.m_ptList.size());
  // The points join the current last segment: neither a start at the join nor the starts of other
  // are recorded, unlike in AppendSegment.
  m_ptList.insert(m_ptList.end(), other.m_ptList.begin(), other.m_ptList.begin() + take);
  m_bValuesCurrent = 0;
}

void CTrack::AppendSegment(const CTrack& other) {
  if (other.m_ptList.empty()) return;
  const size_t base = m_ptList.size();
  // Start 0 is implied and must not be stored. Adding 4 points with a start at 2 to a track of 5
  // records the starts 5 and 7.
  if (base > 0) m_segStarts.push_back(static_cast<uint32_t>(base));
  for (uint32_t s : other.m_segStarts) m_segStarts.push_back(static_cast<uint32_t>(base + s));
  m_ptList.insert(m_ptList.end(), other.m_ptList.begin(), other.m_ptList.end());
  m_bValuesCurrent = 0;
}

void CTrack::SetSegmentStarts(const std::vector<uint32_t>& starts) {
  m_segStarts.clear();
  for (uint32_t s : starts) {
    // Keeps the starts inside the list and strictly increasing, dropping the rest silently: for 10
    // points, 0, 4, 4, 3, 12, 7 becomes 4, 7. The points must therefore be in place first.
    if (s > 0 && s < m_ptList.size() && (m_segStarts.empty() || s > m_segStarts.back())) m_segStarts.push_back(s);
  }
  m_bValuesCurrent = 0;
}

// Expects the points to be erased already, as the range check uses the new size. Removing points 3
// and 4 moves the starts 3, 5, 8 to 3, 3, 6, and the repeated 3 is dropped.
void CTrack::SegmentsAfterErase(size_t i, size_t count) {
  std::vector<uint32_t> kept;
  for (uint32_t s : m_segStarts) {
    // A start inside the removed run moves to where the run was.
    const uint32_t moved = s <= i ? s : s >= i + count ? static_cast<uint32_t>(s - count) : static_cast<uint32_t>(i);
    // A segment whose only point went, or one now starting at the end, is gone.
    if (moved > 0 && moved < m_ptList.size() && (kept.empty() || moved > kept.back())) kept.push_back(moved);
  }
  m_segStarts.swap(kept);
}

int CTrack::DeletePoint(int i) {
  if (i < 0 || static_cast<size_t>(i) >= m_ptList.size()) return 0;
  if (!m_segStarts.empty()) {
    // The step counted in constant time below may join two segments: a
    // track of several is measured again.
    m_ptList.erase(m_ptList.begin() + i);
    SegmentsAfterErase(static_cast<size_t>(i));
    Calculate(1);
    return 1;
  }
  // The corrections below start from the old totals, so these must be valid before the point goes.
  RefreshShape();
  const TckPt d = m_ptList[i];
  m_ptList.erase(m_ptList.begin() + i);
  const std::vector<TckPt>& p = m_ptList;
  const int n = static_cast<int>(p.size());
  if (n < 2) {
    m_dLength = 0;
    m_dArea = 0;
  } else if (n == 2) {
    m_dArea = 0;
    m_dLength = CalTwoPointLength(p[0], p[1]);
  } else {
    // n is the count after the erase, so i == n means that the last point went. An end point takes
    // one step with it; an inner one takes two and leaves the direct step between its neighbours.
    if (i == 0)
      m_dLength -= CalTwoPointLength(p[0], d);
    else if (i == n)
      m_dLength -= CalTwoPointLength(p[n - 1], d);
    else
      m_dLength = m_dLength - CalTwoPointLength(p[i], d) - CalTwoPointLength(p[i - 1], d) +
                  CalTwoPointLength(p[i - 1], p[i]);
    // The stored area was scaled by the latitude of the point that was first then, which is d
    // itself when i is 0.
    const TckPt& f = i == 0 ? d : p[0];
    // The polygon is closed, so the neighbours wrap round: with 4 points left, removing either the
    // old first or the old last gives prev 3 and next 0.
    const int prev = (i + n - 1) % n, next = i % n;
    // Undoes the scaling to get back the doubled sum in square degrees, swaps the two edges at d
    // for the one that bridges them, then scales again with the latitude of the present first
    // point.
    double s = m_dArea / CosDeg(f.latitude) * kInvAreaFactor * 2;
    s = s - CalTwoPointChaChen(p[prev], d) - CalTwoPointChaChen(d, p[next]) + CalTwoPointChaChen(p[prev], p[next]);
    m_dArea = s * 0.5 * kAreaFactor * CosDeg(p[0].latitude);
  }
  m_bValuesCurrent = 0;
  GetStartTime();
  GetEndTime();
  m_bValuesCurrent = 1;
  return 1;
}

int CTrack::DeletePoint(int first, int last) {
  const int n = static_cast<int>(m_ptList.size());
  if (first < 0 || first >= n || last < 0 || last >= n || last < first) return 0;
  if (first == last) return DeletePoint(first);
  // One erase and one measurement: a point at a time would move the tail
  // and measure again once per point.
  const size_t count = static_cast<size_t>(last - first) + 1;
  m_ptList.erase(m_ptList.begin() + first, m_ptList.begin() + last + 1);
  SegmentsAfterErase(static_cast<size_t>(first), count);
  Calculate(1);
  return 1;
}

void CTrack::Reverse() {
  std::reverse(m_ptList.begin(), m_ptList.end());
  const uint32_t n = static_cast<uint32_t>(m_ptList.size());
  // Each start becomes the end of its segment seen from the other side: with 10 points, 2 and 7
  // become 8 and 3, and reversing the list restores the increasing order 3, 8.
  for (uint32_t& s : m_segStarts) s = n - s;
  std::reverse(m_segStarts.begin(), m_segStarts.end());
  // A stored 0 makes the getters scan again even while m_bValuesCurrent is up; the first and last
  // segments have changed places.
  m_tStart = 0;
  m_tEnd = 0;
  GetEndTime();
  GetStartTime();
}

void CTrack::clear() {
  m_ptList.clear();
  m_segStarts.clear();
  m_bValuesCurrent = 0;
}

void CTrack::GetPtList(std::vector<TckPt>& out) {
  out.clear();
  out.swap(m_ptList);
  m_segStarts.clear();
}

// ---- binary record --------------------------------------------------------

bool CTrack::HeadFlagMatches(const uint8_t* in, size_t size) {
  if (size < kTrackFlagSize) return false;
  // The field may lack a terminator, so the length is bounded. The text must match whole; bytes
  // after its first zero are ignored.
  const size_t len = strnlen(reinterpret_cast<const char*>(in), kTrackFlagSize);
  return g_strTrackFlag.compare(0, std::string::npos, reinterpret_cast<const char*>(in), len) == 0;
}

void CTrack::EncodeHead(uint8_t* out) const {
  std::memset(out, 0, kTrackHeadSize);
  std::memcpy(out, g_strTrackFlag.data(), std::min(g_strTrackFlag.size(), kTrackFlagSize));
  // A name of 32 bytes or more is cut and fills the field without a terminator, which is why
  // DecodeHead reads it with strnlen.
  std::memcpy(out + 32, m_strName.data(), std::min<size_t>(m_strName.size(), 32));
  tckpt::PutU32(out + 64, static_cast<uint32_t>(m_iVisible));
  tckpt::PutU32(out + 68, static_cast<uint32_t>(m_ulColor));
  // The statistics go out as stored, without measuring, so a caller that needs them up to date
  // runs Calculate first.
  tckpt::PutU64(out + 72, static_cast<uint64_t>(m_tStart));
  tckpt::PutU64(out + 80, static_cast<uint64_t>(m_tEnd));
  tckpt::PutF64(out + 88, m_dLength);
  tckpt::PutF64(out + 96, std::fabs(m_dArea));
}

int CTrack::DecodeHead(const uint8_t* in, size_t size) {
  if (!HeadFlagMatches(in, size) || size < kTrackHeadSize) return 0;
  m_strName.assign(reinterpret_cast<const char*>(in + 32), strnlen(reinterpret_cast<const char*>(in + 32), 32));
  m_iVisible = static_cast<int32_t>(tckpt::GetU32(in + 64));
  m_ulColor = tckpt::GetU32(in + 68);
  m_tStart = static_cast<int64_t>(tckpt::GetU64(in + 72));
  m_tEnd = static_cast<int64_t>(tckpt::GetU64(in + 80));
  m_dLength = tckpt::GetF64(in + 88);
  m_dArea = tckpt::GetF64(in + 96);
  return 1;
}

int CTrack::SaveHeadInfo(FILE* f) {
  uint8_t head[kTrackHeadSize];
  EncodeHead(head);
  // The head goes to the start of the file, and SavePtListInfo relies on the position this leaves.
  // LoadHeadInfo does not seek; it reads from wherever the stream stands.
  if (std::fseek(f, 0, SEEK_SET) != 0) return 0;
  return std::fwrite(head, 1, sizeof head, f) == sizeof head ? 1 : 0;
}

int CTrack::LoadHeadInfo(FILE* f) {
  uint8_t head[kTrackHeadSize];
  const size_t got = std::fread(head, 1, kTrackFlagSize, f);
  if (!HeadFlagMatches(head, got)) return 0;
  const size_t rest = std::fread(head + kTrackFlagSize, 1, kTrackHeadSize - kTrackFlagSize, f);
  return DecodeHead(head, kTrackFlagSize + rest);
}

int CTrack::SavePtListInfo(FILE* f) {
  if (m_ptList.size() > kMaxRecordPoints) return 1;  // the record ends after the head
  std::vector<uint8_t> buf(4 + kTckPtFileSize * m_ptList.size());
  tckpt::PutU32(buf.data(), static_cast<uint32_t>(m_ptList.size()));
  for (size_t i = 0; i < m_ptList.size(); ++i) EncodeTckPt(m_ptList[i], buf.data() + 4 + kTckPtFileSize * i);
  return std::fwrite(buf.data(), 1, buf.size(), f) == buf.size() ? 1 : 0;
}

int CTrack::LoadPtListInfo(FILE* f) {
  uint8_t cnt[4];
  m_ptList.clear();
  m_segStarts.clear();
  // Makes the getters measure the loaded points rather than return the values of the head, whose
  // area has lost the sign that CalArea needs.
  m_bValuesCurrent = 0;
  if (std::fread(cnt, 1, 4, f) != 4) return 0;
  const uint32_t n = tckpt::GetU32(cnt);
  // Checked before the allocation, so a damaged count cannot ask for a huge buffer; the list stays
  // empty.
  if (n > kMaxRecordPoints) return 1;
  std::vector<uint8_t> buf(kTckPtFileSize * n);
  const size_t got = std::fread(buf.data(), 1, buf.size(), f);
  // A truncated record keeps the points that are whole.
  for (size_t i = 0; i + 1 <= got / kTckPtFileSize; ++i) m_ptList.push_back(DecodeTckPt(buf.data() + kTckPtFileSize * i));
  return got == buf.size() ? 1 : 0;
}

int CTrack::Save(void* stream) {
  if (!stream) return 0;
  FILE* f = static_cast<FILE*>(stream);
  if (!SaveHeadInfo(f) || !SavePtListInfo(f)) return 0;
  // Flushing here lets a write error that was still buffered show in the result.
  return std::fflush(f) == 0 ? 1 : 0;
}

int CTrack::Load(void* stream) {
  if (!stream) return 0;
  FILE* f = static_cast<FILE*>(stream);
  if (!LoadHeadInfo(f)) return 0;
  // The result is ignored on purpose of the format: a cut point list keeps its whole points, and
  // the head alone decides success.
  LoadPtListInfo(f);
  return 1;
}
