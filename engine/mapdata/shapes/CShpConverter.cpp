/*
 * CShpConverter.cpp — see mapdata/shapes/CShpConverter.h.
 *
 * Working file of a node (this converter's own, never read elsewhere): per
 * feature {u32 text length, u32 point count n, u32 part count p}, the
 * field slots, the text bytes, n × {double x, double y} in degrees, the Z
 * values (types 11–18) and M values (types 11–28) as n floats each, and p
 * × i32 part sizes.  Degrees are kept until the block is built, so a
 * coordinate is truncated to 1e-5 degree exactly once.
 */
#include "mapdata/shapes/CShpConverter.h"

#include <lzo/lzo1x.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#include "mapdata/shapes/ShpDataFormat.h"
#include "platform/Cp936.h"
#include "platform/Files.h"
#include "platform/Kernel.h"
#include "sde/OffsetDatum.h"

namespace sde {

using namespace shpfmt;

namespace {

// Converts a shapefile and its attribute table into one .mbk file holding a quadtree of compressed
// feature blocks. Run reads the schema, makes a work folder, splits the features into nodes and
// then writes the output, in that order, because each step uses members the one before has filled.
// Split pulls features from a Source, sorts them into five working files (one per quarter and one
// for the node itself) and recurses into crowded quarters, so features pass through disk and only
// one block at a time is held whole in memory. Every temporary file is listed in m_files, which
// the destructor empties.
constexpr double kOnLine = 5e-6;  // degrees: a vertex this near a midline lies on it
constexpr int kMaxDepth = 24;     // below this a quarter is under 2 units wide

/* shapelib's file access through the device's file system. */
SAFile HookOpen(const char* name, const char* access) {
  // The converter only reads its inputs.
  if (std::strchr(access, 'w') || std::strchr(access, '+') || std::strchr(access, 'a')) return nullptr;
  // The FILE pointer travels through shapelib as an opaque SAFile, and the other hooks cast it
  // back, so they must be installed together with this one.
  return reinterpret_cast<SAFile>(platform::DeviceFopen(name, "rb"));
}
SAOffset HookRead(void* p, SAOffset size, SAOffset n, SAFile f) {
  return std::fread(p, size, n, reinterpret_cast<FILE*>(f));
}
SAOffset HookWrite(void*, SAOffset, SAOffset, SAFile) { return 0; }
SAOffset HookSeek(SAFile f, SAOffset offset, int whence) {
  return static_cast<SAOffset>(std::fseek(reinterpret_cast<FILE*>(f), static_cast<long>(offset), whence));
}
SAOffset HookTell(SAFile f) { return static_cast<SAOffset>(std::ftell(reinterpret_cast<FILE*>(f))); }
int HookFlush(SAFile f) { return std::fflush(reinterpret_cast<FILE*>(f)); }
int HookClose(SAFile f) { return std::fclose(reinterpret_cast<FILE*>(f)); }
int HookRemove(const char*) { return -1; }
// Shapelib's messages are dropped; a failure shows only in null handles and return values, which
// the callers test.
void HookError(const char*) {}

SAHooks DeviceHooks() {
  SAHooks h;
  // The defaults go in first so that members not replaced below still hold usable functions.
  SASetupDefaultHooks(&h);
  h.FOpen = HookOpen;
  h.FRead = HookRead;
  h.FWrite = HookWrite;
  h.FSeek = HookSeek;
  h.FTell = HookTell;
  h.FFlush = HookFlush;
  h.FClose = HookClose;
  h.Remove = HookRemove;
  h.Error = HookError;
  return h;
}

// Truncates toward zero: 1.234567 degrees is 123456.7 units and gives 123456, and the negative
// value gives -123456.
int32_t Units(double degrees) { return static_cast<int32_t>(degrees * 100000.0); }

// Must hold before Units is called, since converting an out-of-range double to int32_t is
// undefined. The bound lies just under INT32_MAX, and a NaN fails the comparison too.
bool InUnitRange(double degrees) { return std::fabs(degrees * 100000.0) < 2147483000.0; }

ST_GEO_RECT BoxOf(const CShpConverter::Feature& f) {
  // A feature without vertices gets a box at the origin, so it is still placed in some node and
  // its attributes are kept.
  if (f.x.empty()) return ST_GEO_RECT{0, 0, 0, 0};
  // Starts inverted, so the first vertex sets all four sides. Top is the larger y, as latitudes
  // grow northward.
  ST_GEO_RECT r{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
  for (size_t i = 0; i < f.x.size(); ++i) {
    const int32_t x = Units(f.x[i]), y = Units(f.y[i]);
    r.left = std::min(r.left, x);
    r.right = std::max(r.right, x);
    r.bottom = std::min(r.bottom, y);
    r.top = std::max(r.top, y);
  }
  return r;
}

// Quarters are numbered 0 SW, 1 SE, 2 NE, 3 NW and share their midlines. For left 0, bottom 0,
// right 101 and top 101 both midlines are 50, so quarter 0 spans 0 to 50 and quarter 2 spans 50 to
// 101. The sums are made in 64 bits because two large coordinates could overflow 32.
ST_GEO_RECT Quarter(const ST_GEO_RECT& r, int q) {
  const int32_t mx = static_cast<int32_t>((static_cast<int64_t>(r.left) + r.right) / 2);
  const int32_t my = static_cast<int32_t>((static_cast<int64_t>(r.top) + r.bottom) / 2);
  switch (q) {
    case 0:
      return ST_GEO_RECT{r.left, my, mx, r.bottom};
    case 1:
      return ST_GEO_RECT{mx, my, r.right, r.bottom};
    case 2:
      return ST_GEO_RECT{mx, r.top, r.right, my};
    default:
      return ST_GEO_RECT{r.left, r.top, mx, my};
  }
}

bool PutAll(FILE* f, const void* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

// The field order here and in ReadFeature must stay the same, as the record carries counts but no
// tags. Z or M values that are short are filled up with 0.
bool WriteFeature(FILE* out, const CShpConverter::Feature& f, int shapeType) {
  std::vector<uint8_t> b(12);
  PutU32(&b[0], static_cast<uint32_t>(f.text.size()));
  PutU32(&b[4], static_cast<uint32_t>(f.x.size()));
  PutU32(&b[8], static_cast<uint32_t>(f.parts.size()));
  b.insert(b.end(), f.slots.begin(), f.slots.end());
  b.insert(b.end(), f.text.begin(), f.text.end());
  const size_t at = b.size();
  const size_t n = f.x.size();
  b.resize(at + 16 * n + (HasZ(shapeType) ? 4 * n : 0) + (HasM(shapeType) ? 4 * n : 0) + 4 * f.parts.size());
  uint8_t* p = &b[at];
  for (size_t i = 0; i < n; ++i, p += 16) {
    PutF64(p, f.x[i]);
    PutF64(p + 8, f.y[i]);
  }
  if (HasZ(shapeType))
    for (size_t i = 0; i < n; ++i, p += 4) PutF32(p, i < f.z.size() ? f.z[i] : 0.0f);
  if (HasM(shapeType))
    for (size_t i = 0; i < n; ++i, p += 4) PutF32(p, i < f.m.size() ? f.m[i] : 0.0f);
  for (int32_t part : f.parts) {
    PutU32(p, static_cast<uint32_t>(part));
    p += 4;
  }
  return PutAll(out, b.data(), b.size());
}

/* 1 read, 0 at the end, -1 on a damaged working file. */
int ReadFeature(FILE* in, CShpConverter::Feature& f, int shapeType, int slotBytes) {
  uint8_t head[12];
  const size_t got = std::fread(head, 1, 12, in);
  // Only an end of file exactly between two records is a normal end; 1 to 11 bytes of a head count
  // as damage.
  if (got == 0 && std::feof(in)) return 0;
  if (got != 12) return -1;
  const uint32_t textLength = U32(head), n = U32(head + 4), p = U32(head + 8);
  // Summed in 64 bits so that damaged counts cannot wrap to a small size. With 12 slot bytes, 5
  // text bytes, 2 points, 1 part and type 13 this is 12 + 5 + 32 + 8 + 8 + 4 = 69.
  const uint64_t rest = static_cast<uint64_t>(slotBytes) + textLength + 16ULL * n +
                        (HasZ(shapeType) ? 4ULL * n : 0) + (HasM(shapeType) ? 4ULL * n : 0) + 4ULL * p;
  if (rest > (1ULL << 31)) return -1;
  std::vector<uint8_t> b(static_cast<size_t>(rest));
  if (!b.empty() && std::fread(b.data(), 1, b.size(), in) != b.size()) return -1;
  const uint8_t* q = b.data();
  f.slots.assign(q, q + slotBytes);
  q += slotBytes;
  f.text.assign(reinterpret_cast<const char*>(q), textLength);
  q += textLength;
  f.x.resize(n);
  f.y.resize(n);
  for (uint32_t i = 0; i < n; ++i, q += 16) {
    f.x[i] = F64(q);
    f.y[i] = F64(q + 8);
  }
  f.z.clear();
  f.m.clear();
  if (HasZ(shapeType))
    for (uint32_t i = 0; i < n; ++i, q += 4) f.z.push_back(F32(q));
  if (HasM(shapeType))
    for (uint32_t i = 0; i < n; ++i, q += 4) f.m.push_back(F32(q));
  f.parts.resize(p);
  for (uint32_t i = 0; i < p; ++i, q += 4) f.parts[i] = I32(q);
  return 1;
}

// Initialises LZO once per process, also when several threads convert at the same time; a failure
// is remembered and not tried again.
bool LzoReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
  return ready;
}

}  // namespace

/* Where the features of a node come from: the shapefile for the root, the
 * node's working file below it. */
class CShpConverter::Source {
 public:
  virtual ~Source() {}
  /* 1 a feature, 0 the end, -1 a read failure. */
  virtual int Next(Feature& f) = 0;
};

namespace {

// Keeps references to the two field vectors and does not close the handles, so the converter's
// members and the open files must outlive it.
class ShapefileSource : public CShpConverter::Source {
 public:
  ShapefileSource(SHPHandle shp, DBFHandle dbf, const std::vector<uint32_t>& kinds,
                  const std::vector<int>& dbfFields, int records, int slotBytes)
      : m_shp(shp),
        m_dbf(dbf),
        m_kinds(kinds),
        m_fields(dbfFields),
        m_records(records),
        m_slotBytes(slotBytes) {}

  int Next(CShpConverter::Feature& f) override {
    // One record can yield several features or none, so this loops until something is queued or
    // the records run out. A line record with three parts answers the next three calls.
    while (m_pending.empty()) {
      if (m_next >= m_records) return 0;
      if (!ReadShape(m_next++)) return -1;
    }
    f = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    return 1;
  }

 private:
  bool ReadShape(int i) {
    SHPObject* o = SHPReadObject(m_shp, i);
    if (!o) return false;
    CShpConverter::Feature base;
    base.slots.assign(static_cast<size_t>(m_slotBytes), 0);
    int slot = 0;
    for (size_t k = 0; k < m_kinds.size(); ++k) {
      const int field = m_fields[k];
      uint8_t* s = base.slots.data() + slot;
      const bool null = DBFIsAttributeNULL(m_dbf, i, field);
      switch (m_kinds[k]) {
        case kText: {
          const char* v = null ? "" : DBFReadStringAttribute(m_dbf, i, field);
          const size_t length = v ? std::strlen(v) : 0;
          PutU32(s, static_cast<uint32_t>(length));
          // The text offset is relative to this feature's own text for now: values AB and CDE give
          // the slots (2, 0) and (3, 2). WriteBlock later makes it relative to the block.
          PutU32(s + 4, static_cast<uint32_t>(base.text.size()));
          if (length) base.text.append(v, length);
          break;
        }
        case kInteger:
          PutU32(s, static_cast<uint32_t>(null ? 0 : DBFReadIntegerAttribute(m_dbf, i, field)));
          break;
        case kNumeric:
          PutF64(s, null ? 0.0 : DBFReadDoubleAttribute(m_dbf, i, field));
          break;
        default: {
          const char* v = DBFReadLogicalAttribute(m_dbf, i, field);
          s[0] = static_cast<uint8_t>(v ? v[0] : 0);
          break;
        }
      }
      slot += SlotSize(m_kinds[k]);
    }
    const int type = m_shpType();
    auto take = [&](CShpConverter::Feature& f, int from, int to) {
      for (int v = from; v < to; ++v) {
        f.x.push_back(o->padfX[v]);
        f.y.push_back(o->padfY[v]);
        if (HasZ(type)) f.z.push_back(static_cast<float>(o->padfZ[v]));
        if (HasM(type)) f.m.push_back(static_cast<float>(o->padfM[v]));
      }
    };
    bool ok = true;
    // Checked for the whole shape before a vertex is taken, since Units is later applied to these
    // values without a test.
    for (int v = 0; v < o->nVertices && ok; ++v) ok = InUnitRange(o->padfX[v]) && InUnitRange(o->padfY[v]);
    if (ok && HasParts(type)) {
      // Matches types 3, 13 and 23. Each part of a line becomes a feature of its own with the same
      // attributes, which lets CutLine work on a single run of vertices; other shapes keep their
      // parts together.
      const bool lines = type % 10 == 3;
      CShpConverter::Feature whole = base;
      for (int p = 0; p < o->nParts; ++p) {
        const int from = o->panPartStart[p];
        // Shapelib gives start indexes, while parts stores sizes: starts 0 and 5 with 12 vertices
        // become 5 and 7.
        const int to = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
        if (from < 0 || to > o->nVertices || from > to) {
          ok = false;
          break;
        }
        if (lines) {
          CShpConverter::Feature f = base;
          take(f, from, to);
          f.parts.push_back(to - from);
          m_pending.push_back(std::move(f));
        } else {
          take(whole, from, to);
          whole.parts.push_back(to - from);
        }
      }
      if (ok && !lines) m_pending.push_back(std::move(whole));
    } else if (ok) {
      take(base, 0, o->nVertices);
      m_pending.push_back(std::move(base));
    }
    // A bad part breaks out of the loop instead of returning, so that the shape is released on
    // that path as well.
    SHPDestroyObject(o);
    return ok;
  }
  int m_shpType() const {
    int type = 0;
    SHPGetInfo(m_shp, nullptr, &type, nullptr, nullptr);
    return type;
  }

  SHPHandle m_shp;
  DBFHandle m_dbf;
  const std::vector<uint32_t>& m_kinds;
  const std::vector<int>& m_fields;
  int m_records;
  int m_slotBytes;
  int m_next = 0;
  std::vector<CShpConverter::Feature> m_pending;
};

// Reads from a file its creator opened and must close after the last Next.
class FileSource : public CShpConverter::Source {
 public:
  FileSource(FILE* f, int shapeType, int slotBytes) : m_file(f), m_type(shapeType), m_slots(slotBytes) {}
  int Next(CShpConverter::Feature& f) override { return ReadFeature(m_file, f, m_type, m_slots); }

 private:
  FILE* m_file;
  int m_type;
  int m_slots;
};

}  // namespace

// The extent starts inside out, with left at +360 degrees and right at -360, so that the file's
// bounds replace it through min and max. m_headerBytes starts with the trailer alone and grows by
// each field's slot in ReadSchema, so m_headerBytes - kTrailer is the slot size of a feature.
CShpConverter::CShpConverter(const char* shpPath, const char* mbkPath)
    : m_shp(shpPath ? shpPath : ""),
      m_mbk(mbkPath ? mbkPath : ""),
      m_extent{36000000, -9000000, -36000000, 9000000},
      m_records(0),
      m_shapeType(0),
      m_headerBytes(kTrailer),
      m_limit(kNodeLimit) {
  m_sep = m_shp.find('/') != std::string::npos ? "/" : "\\";
}

CShpConverter::~CShpConverter() {
  // The files go first, because a folder can only be removed once it is empty.
  for (const std::string& f : m_files) ::DeleteFileA(f.c_str());
  if (!m_work.empty()) ::RemoveDirectory(platform::Cp936ToWide(m_work).c_str());
}

void CShpConverter::RemoveFile(const std::string& path) {
  // Deletes only paths that TempFile has listed; another path, such as the empty name of a node
  // without features, is ignored.
  auto it = std::find(m_files.begin(), m_files.end(), path);
  if (it == m_files.end()) return;
  ::DeleteFileA(path.c_str());
  m_files.erase(it);
}

std::string CShpConverter::TempFile(const std::string& name) {
  // Listed before the file is created, so a failure at any later step still leaves it to the
  // destructor.
  m_files.push_back(name);
  return name;
}

// The first quarter that fits wins, so a tiny box at the centre goes to quarter 0; 4 means none
// fits. The slack of 2 units absorbs rounding: between 0 and 101 the integer midline is 50 but the
// cut is made at 50.5, and a vertex lying on that line can truncate to 51.
int CShpConverter::PlaceBox(const ST_GEO_RECT& r, const ST_GEO_RECT& b) {
  for (int q = 0; q < 4; ++q) {
    const ST_GEO_RECT s = Quarter(r, q);
    if (static_cast<int64_t>(b.left) >= static_cast<int64_t>(s.left) - 2 &&
        static_cast<int64_t>(b.right) <= static_cast<int64_t>(s.right) + 2 &&
        static_cast<int64_t>(b.bottom) >= static_cast<int64_t>(s.bottom) - 2 &&
        static_cast<int64_t>(b.top) <= static_cast<int64_t>(s.top) + 2)
      return q;
  }
  return 4;
}

// Walks the line and closes a piece each time it changes sides. Cutting x values 0, 4, 8, 6 at 5
// gives 0, 4, 5 and 5, 8, 6, so neighbouring pieces share the crossing point. Each piece repeats
// the slots and text of the whole line.
bool CShpConverter::CutLine(const Feature& f, bool vertical, double line, std::vector<Feature>& pieces) {
  const size_t n = f.x.size();
  const bool hasZ = !f.z.empty(), hasM = !f.m.empty();
  auto coord = [&](size_t i) { return vertical ? f.x[i] : f.y[i]; };
  auto sideOf = [&](size_t i) {
    const double d = coord(i) - line;
    return std::fabs(d) <= kOnLine ? 0 : (d < 0 ? -1 : 1);
  };
  auto start = [&]() {
    Feature p;
    p.slots = f.slots;
    p.text = f.text;
    return p;
  };
  auto append = [&](Feature& p, double x, double y, float z, float m) {
    p.x.push_back(x);
    p.y.push_back(y);
    if (hasZ) p.z.push_back(z);
    if (hasM) p.m.push_back(m);
  };
  auto appendVertex = [&](Feature& p, size_t i) {
    append(p, f.x[i], f.y[i], hasZ ? f.z[i] : 0.0f, hasM ? f.m[i] : 0.0f);
  };
  auto finish = [&](Feature& p) {
    // A piece needs two vertices to be a line; a shorter one makes the cut, and with it the
    // conversion, fail.
    if (p.x.size() < 2) return false;
    p.parts.assign(1, static_cast<int32_t>(p.x.size()));
    pieces.push_back(std::move(p));
    return true;
  };
  if (n == 0) return false;
  Feature cur = start();
  appendVertex(cur, 0);
  int side = sideOf(0);
  for (size_t i = 1; i < n; ++i) {
    const int s = sideOf(i);
    // A vertex on the line belongs to neither side and does not change side. The values 0, 5, 0
    // cut at 5 therefore stay one piece, as the line only touches the midline.
    if (s == 0 || side == 0 || s == side) {
      appendVertex(cur, i);
      if (s != 0) side = s;
      continue;
    }
    Feature next = start();
    // The previous vertex lies on the line and is already in cur, so it also opens the next piece
    // and no crossing is computed: 0, 5, 8 cut at 5 gives 0, 5 and 5, 8.
    if (sideOf(i - 1) == 0) {
      appendVertex(next, i - 1);
    } else {
      // The crossing of segment (i - 1, i) with the line; Z and M are the
      // two vertices' averages.
      const double x0 = f.x[i - 1], y0 = f.y[i - 1], x1 = f.x[i], y1 = f.y[i];
      double cx, cy;
      if (vertical) {
        cx = line;
        // The divisor cannot be zero, as the two vertices lie on opposite sides, each more than
        // kOnLine away. From (0, 0) to (10, 20) a cut at x = 5 gives y = 0 + 5 * 20 / 10 = 10.
        cy = y0 + (line - x0) * (y1 - y0) / (x1 - x0);
      } else {
        cy = line;
        cx = x0 + (line - y0) * (x1 - x0) / (y1 - y0);
      }
      const float z = hasZ ? (f.z[i - 1] + f.z[i]) / 2 : 0.0f;
      const float m = hasM ? (f.m[i - 1] + f.m[i]) / 2 : 0.0f;
      append(cur, cx, cy, z, m);
      append(next, cx, cy, z, m);
    }
    if (!finish(cur)) return false;
    cur = std::move(next);
    appendVertex(cur, i);
    side = s;
  }
  return finish(cur);
}

bool CShpConverter::ReadSchema() {
  SAHooks hooks = DeviceHooks();
  // Cuts off the four characters of the extension; Run has already checked that they are there.
  const std::string base = m_shp.substr(0, m_shp.size() - 4);
  SHPHandle shp = SHPOpenLL(base.c_str(), "rb", &hooks);
  if (!shp) return false;
  double lo[4], hi[4];
  SHPGetInfo(shp, &m_records, &m_shapeType, lo, hi);
  SHPClose(shp);
  if (!IsShapeType(m_shapeType) || m_records < 0) return false;
  if (m_records > 0) {
    if (!InUnitRange(lo[0]) || !InUnitRange(lo[1]) || !InUnitRange(hi[0]) || !InUnitRange(hi[1]))
      return false;
    m_extent.left = std::min(m_extent.left, Units(lo[0]));
    m_extent.top = std::max(m_extent.top, Units(hi[1]));
    m_extent.right = std::max(m_extent.right, Units(hi[0]));
    m_extent.bottom = std::min(m_extent.bottom, Units(lo[1]));
  }
  DBFHandle dbf = DBFOpenLL(base.c_str(), "rb", &hooks);
  if (!dbf) return false;
  // Shape i takes its attributes from row i, so the table may have more rows than there are shapes
  // but not fewer.
  if (DBFGetRecordCount(dbf) < m_records) {
    DBFClose(dbf);
    return false;
  }
  const int fields = DBFGetFieldCount(dbf);
  for (int i = 0; i < fields; ++i) {
    char name[12] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(dbf, i, name, &width, &decimals);
    const char native = DBFGetNativeFieldType(dbf, i);
    // Text is the fallback for other column types. A number without decimals and under 11 wide
    // becomes an integer: width 10 with 0 decimals is an integer, while width 11, or width 8 with
    // 2 decimals, is numeric.
    uint32_t kind = kText;
    if (native == 'N' || native == 'F')
      kind = decimals == 0 && width < 11 ? kInteger : kNumeric;
    else if (native == 'L')
      kind = kLogical;
    std::string n(name, strnlen(name, 11));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    m_fieldKinds.push_back(kind);
    m_fieldNames.push_back(n);
    m_dbfFields.push_back(i);
    m_headerBytes += SlotSize(kind);
  }
  DBFClose(dbf);
  return true;
}

bool CShpConverter::MakeWorkFolder() {
  const size_t cut = m_shp.find_last_of(m_sep);
  const std::string folder = cut == std::string::npos ? std::string() : m_shp.substr(0, cut + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    // The folder lies beside the shapefile. The suffix is always eight hex digits, and WriteOutput
    // relies on that when it takes the last eight characters of m_work.
    const std::string w = folder + "SHPDATA-" + suffix;
    if (::CreateDirectoryA(w.c_str(), nullptr)) {
      // Set only after the folder was created, so the destructor never removes a folder that was
      // there before.
      m_work = w;
      return true;
    }
    // Only a name already in use is worth another random suffix; another error would come back
    // each time.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool CShpConverter::Place(const ST_GEO_RECT& rect, Feature& f, FILE* buckets[5], int counts[5],
                          int64_t vertices[5]) {
  // Indexes 0 to 3 are the child quarters and 4 is the node itself, which keeps features that
  // cross a midline.
  const int q = PlaceBox(rect, BoxOf(f));
  if (q == 4 && m_shapeType % 10 == 3 && !f.x.empty()) {
    // A line that fits no quarter is cut at the midlines, vertical first.
    const double mx = (static_cast<double>(rect.left) + rect.right) * 1e-5 / 2;
    const double my = (static_cast<double>(rect.top) + rect.bottom) * 1e-5 / 2;
    std::vector<Feature> halves, pieces;
    if (!CutLine(f, true, mx, halves)) return false;
    for (const Feature& h : halves)
      if (!CutLine(h, false, my, pieces)) return false;
    for (Feature& p : pieces) {
      const int pq = PlaceBox(rect, BoxOf(p));
      // After both cuts a piece lies on one side of each midline, so failing to fit here is
      // treated as an error and ends the conversion.
      if (pq == 4) return false;
      if (!WriteFeature(buckets[pq], p, m_shapeType)) return false;
      // Counts pieces, not source lines, since WriteBlock compares node.count with the number of
      // features it reads back.
      counts[pq] += 1;
      vertices[pq] += static_cast<int64_t>(p.x.size());
    }
    return true;
  }
  if (!WriteFeature(buckets[q], f, m_shapeType)) return false;
  counts[q] += 1;
  vertices[q] += static_cast<int64_t>(f.x.size());
  return true;
}

bool CShpConverter::Distribute(int id, Source& source, FILE* buckets[5], int counts[5], int64_t vertices[5]) {
  const ST_GEO_RECT rect = m_nodes[id].rect;
  Feature f;
  for (;;) {
    const int got = source.Next(f);
    if (got < 0) return false;
    if (got == 0) return true;
    if (!Place(rect, f, buckets, counts, vertices)) return false;
  }
}

bool CShpConverter::Split(int id, Source& source, int depth, const std::string& stem) {
  // All four children are added before a recursion, so child ids are larger than the parent's,
  // which the loader requires before it follows them. The root 0 gets 1 to 4, and if node 1 is
  // split it gets 5 to 8.
  for (int q = 0; q < 4; ++q) {
    Node child{static_cast<int>(m_nodes.size()),
               Quarter(m_nodes[id].rect, q),
               0,
               0,
               std::string(),
               {-1, -1, -1, -1}};
    m_nodes[id].child[q] = child.id;
    m_nodes.push_back(child);
  }
  FILE* buckets[5] = {};
  std::string names[5];
  int counts[5] = {};
  int64_t vertices[5] = {};
  bool ok = true;
  for (int b = 0; b < 5 && ok; ++b) {
    names[b] = TempFile(stem + std::to_string(b) + ".dat");
    buckets[b] = platform::DeviceFopen(names[b].c_str(), "wb");
    ok = buckets[b] != nullptr;
  }
  if (ok) ok = Distribute(id, source, buckets, counts, vertices);
  // Closing flushes the buffered data, so a full disk may only show up here; it also has to happen
  // before the files are reopened or deleted.
  for (int b = 0; b < 5; ++b)
    if (buckets[b] && std::fclose(buckets[b]) != 0) ok = false;
  if (!ok) return false;
  for (int b = 0; b < 5; ++b)
    if (counts[b] == 0) RemoveFile(names[b]);
  Node& self = m_nodes[id];
  self.count = counts[4];
  self.vertices = vertices[4];
  self.file = counts[4] ? names[4] : std::string();
  // A node is listed ahead of its children, and a child that is split lists itself in its own
  // call. This sets the order of the blocks in the output.
  m_order.push_back(id);
  const int total = counts[0] + counts[1] + counts[2] + counts[3];
  for (int q = 0; q < 4; ++q) {
    // Looked up by index on each round, because the recursion below adds to m_nodes and can move
    // its elements.
    const int c = m_nodes[id].child[q];
    m_nodes[c].count = counts[q];
    m_nodes[c].vertices = vertices[q];
    m_nodes[c].file = counts[q] ? names[q] : std::string();
    // Splitting stops when both features and vertices are under the limit, at the depth limit, or
    // when one quarter took everything that left this node. With counts 0, 900, 0, 0 another split
    // may just repeat the same result.
    const bool leaf =
        (counts[q] < m_limit && vertices[q] < m_limit) || counts[q] == total || depth >= kMaxDepth;
    if (leaf) {
      m_order.push_back(c);
      continue;
    }
    // Copied, because the node's file name is cleared before the recursion, while the file is
    // still needed as input and must be deleted afterwards.
    const std::string input = names[q];
    FILE* in = platform::DeviceFopen(input.c_str(), "rb");
    if (!in) return false;
    FileSource src(in, m_shapeType, m_headerBytes - kTrailer);
    // The node's own features go to a file of its own; its input goes.
    m_nodes[c].file.clear();
    // The quarter's digit extends the stem, which keeps names unique: quarter 2 of the root reads
    // pdata2.dat and writes pdata20.dat to pdata24.dat.
    const bool split = Split(c, src, depth + 1, stem + std::to_string(q));
    // Closed and removed before the result is tested, so a failed split does not leave its input
    // open.
    std::fclose(in);
    RemoveFile(input);
    if (!split) return false;
  }
  return true;
}

// Builds one node's block: first the fixed-size headers of all features, then for each feature its
// text, points, Z, M, datum deltas and part sizes. The size is summed in advance and must match
// what the loop writes, as block is not enlarged.
bool CShpConverter::WriteBlock(FILE* out, const Node& node, uint32_t& rawSize, uint32_t& packedSize) {
  FILE* in = platform::DeviceFopen(node.file.c_str(), "rb");
  if (!in) return false;
  std::vector<Feature> features;
  Feature f;
  int got;
  const int slotBytes = m_headerBytes - kTrailer;
  while ((got = ReadFeature(in, f, m_shapeType, slotBytes)) == 1) features.push_back(f);
  std::fclose(in);
  if (got < 0 || static_cast<int>(features.size()) != node.count) return false;

  const bool z = HasZ(m_shapeType), m = HasM(m_shapeType);
  uint64_t size = static_cast<uint64_t>(m_headerBytes) * features.size();
  // Each point takes 8 bytes of coordinates and 4 of deltas, hence the 12. For type 3, a feature
  // with 5 text bytes, 2 points and 1 part adds 5 + 24 + 4 = 33 bytes to its header.
  for (const Feature& e : features)
    size += e.text.size() + 12ULL * e.x.size() + (z ? 4ULL * e.x.size() : 0) + (m ? 4ULL * e.x.size() : 0) +
            4ULL * e.parts.size();
  if (size > 0x7FFFFFF0ULL) return false;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  uint64_t at = static_cast<uint64_t>(m_headerBytes) * features.size();
  for (size_t i = 0; i < features.size(); ++i) {
    const Feature& e = features[i];
    uint8_t* h = &block[m_headerBytes * i];
    std::memcpy(h, e.slots.data(), e.slots.size());
    const uint64_t text = at;
    int slot = 0;
    for (uint32_t kind : m_fieldKinds) {
      // Turns the feature-relative offset into a block offset: if this feature's text starts at
      // 200, a slot offset of 2 becomes 202.
      if (kind == kText) PutU32(h + slot + 4, static_cast<uint32_t>(text + U32(h + slot + 4)));
      slot += SlotSize(kind);
    }
    std::memcpy(&block[at], e.text.data(), e.text.size());
    at += e.text.size();
    const size_t n = e.x.size();
    uint8_t* tr = h + m_headerBytes - kTrailer;
    PutU32(tr, static_cast<uint32_t>(n));
    PutU32(tr + 4, static_cast<uint32_t>(at));
    std::vector<ST_GEO_PTXY> pts(n);
    for (size_t k = 0; k < n; ++k) {
      pts[k] = ST_GEO_PTXY{Units(e.x[k]), Units(e.y[k])};
      PutU32(&block[at], static_cast<uint32_t>(pts[k].x));
      PutU32(&block[at + 4], static_cast<uint32_t>(pts[k].y));
      at += 8;
    }
    if (z)
      for (size_t k = 0; k < n; ++k, at += 4) PutF32(&block[at], e.z[k]);
    if (m)
      for (size_t k = 0; k < n; ++k, at += 4) PutF32(&block[at], e.m[k]);
    // The deltas are stored in each block whatever datum is wanted, since the loader decides when
    // it reads whether to add them.
    for (size_t k = 0; k < n; ++k, at += 4) {
      double ox, oy;
      // Computed from the truncated units rather than the original degrees, because the loader
      // adds the delta to exactly those units.
      ToChinaOffsetCoords(pts[k].x * 1e-5, pts[k].y * 1e-5, &ox, &oy);
      const int64_t dx = static_cast<int64_t>(Units(ox)) - pts[k].x;
      const int64_t dy = static_cast<int64_t>(Units(oy)) - pts[k].y;
      // Subtracted in 64 bits and then held within the signed 16-bit range, so a larger shift is
      // stored as the nearest limit instead of wrapping.
      PutU16(&block[at], static_cast<uint32_t>(std::clamp<int64_t>(dx, INT16_MIN, INT16_MAX)));
      PutU16(&block[at + 2], static_cast<uint32_t>(std::clamp<int64_t>(dy, INT16_MIN, INT16_MAX)));
    }
    PutU32(tr + 8, static_cast<uint32_t>(e.parts.size()));
    // The offset of the part sizes is taken before they are written; a feature without parts gets
    // the marker kNoParts instead.
    PutU32(tr + 12, e.parts.empty() ? kNoParts : static_cast<uint32_t>(at));
    for (int32_t p : e.parts) {
      PutU32(&block[at], static_cast<uint32_t>(p));
      at += 4;
    }
  }
  // LZO1X-999 may write more than it reads on data that does not compress.
  std::vector<uint8_t> packed(block.size() + block.size() / 16 + 64 + 3);
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint packedLength = packed.size();
  if (lzo1x_999_compress(block.data(), block.size(), packed.data(), &packedLength, work.data()) != LZO_E_OK)
    return false;
  rawSize = static_cast<uint32_t>(block.size());
  packedSize = static_cast<uint32_t>(packedLength);
  return PutAll(out, packed.data(), packedLength);
}

// Writes the head, a blank node table and the blocks, then returns to fill in the table, and puts
// the end mark last. A run that is cut short therefore leaves no finished file under the target
// name.
bool CShpConverter::WriteOutput() {
  const int nodeCount = static_cast<int>(m_nodes.size());
  const int fieldCount = static_cast<int>(m_fieldKinds.size());
  std::vector<uint8_t> head(kFieldsOffset + kFieldRecord * fieldCount);
  PutU16(&head[0], kMark);
  uint8_t* h = &head[kHeaderOffset];
  h[8] = 2;
  h[11] = 1;
  PutU16(h + 12, 0x0800);
  h[14] = 1;
  PutU16(h + 16, 16);
  h[18] = 1;
  h[19] = 1;  // LZO1X
  std::memcpy(h + 24, "SHPToData!", 10);
  PutU32(&head[kTypeBlockOffset], 2);
  PutU16(&head[kTypeBlockOffset + 4], 2);
  PutU16(&head[kShapeTypeOffset], static_cast<uint32_t>(m_shapeType));
  std::string names;
  for (int i = 0; i < fieldCount; ++i) {
    uint8_t* r = &head[kFieldsOffset + kFieldRecord * i];
    PutU32(r, m_fieldKinds[i]);
    PutU32(r + 4, static_cast<uint32_t>(m_fieldNames[i].size()));
    // Name offsets count from the start of the file: the names follow the last field record, each
    // directly behind the one before.
    PutU32(r + 8, static_cast<uint32_t>(kFieldsOffset + kFieldRecord * fieldCount + names.size()));
    names += m_fieldNames[i];
  }
  head.insert(head.end(), names.begin(), names.end());
  const uint64_t table = head.size();
  // Taken only after the names were inserted, as the insert can move the buffer and leave an
  // earlier pointer dangling.
  uint8_t* layer = &head[kLayerOffset];
  PutU32(layer, static_cast<uint32_t>(m_extent.left));
  PutU32(layer + 4, static_cast<uint32_t>(m_extent.top));
  PutU32(layer + 8, static_cast<uint32_t>(m_extent.right));
  PutU32(layer + 12, static_cast<uint32_t>(m_extent.bottom));
  PutU32(layer + 16, static_cast<uint32_t>(nodeCount));
  PutU32(layer + 20, static_cast<uint32_t>(fieldCount));
  PutU32(layer + 24, static_cast<uint32_t>(table));

  std::vector<uint8_t> entries(static_cast<size_t>(kNodeEntry) * nodeCount);
  uint64_t offset = table + entries.size();
  // Placed beside the target, so the final move stays within one folder, and given the work
  // folder's suffix to keep the name distinct.
  const std::string temp = TempFile(m_mbk + "." + m_work.substr(m_work.size() - 8) + ".part");
  FILE* out = platform::DeviceFopen(temp.c_str(), "wb");
  if (!out) return false;
  // The table goes out as zeros to reserve its place, because block sizes and offsets are known
  // only after compression.
  bool ok = PutAll(out, head.data(), head.size()) && PutAll(out, entries.data(), entries.size());
  for (int id : m_order) {
    if (!ok) break;
    const Node& node = m_nodes[id];
    uint32_t raw = 0, packed = 0;
    // Entries are placed by node id, while the blocks follow m_order, so the two orders may
    // differ.
    uint8_t* e = &entries[static_cast<size_t>(kNodeEntry) * id];
    PutU32(e, static_cast<uint32_t>(node.id));
    PutU32(e + 4, static_cast<uint32_t>(node.rect.left));
    PutU32(e + 8, static_cast<uint32_t>(node.rect.top));
    PutU32(e + 12, static_cast<uint32_t>(node.rect.right));
    PutU32(e + 16, static_cast<uint32_t>(node.rect.bottom));
    PutU32(e + 20, static_cast<uint32_t>(node.count));
    PutU32(e + 24, node.count ? static_cast<uint32_t>(offset) : kNoParts);
    for (int q = 0; q < 4; ++q) PutU32(e + 36 + 4 * q, static_cast<uint32_t>(node.child[q]));
    if (node.count) {
      ok = WriteBlock(out, node, raw, packed);
      // The working file is dropped as soon as its block is written, which frees disk space during
      // long conversions.
      RemoveFile(node.file);
      offset += packed;
      // Keeps offsets below 2^31, within the range of a signed 32-bit value.
      ok = ok && offset < 0x7FFFFFF0ULL;
    }
    PutU32(e + 28, raw);
    PutU32(e + 32, packed);
  }
  uint8_t mark[2];
  PutU16(mark, kMark);
  ok = ok && std::fseek(out, static_cast<long>(table), SEEK_SET) == 0 &&
       PutAll(out, entries.data(), entries.size()) && std::fseek(out, 0, SEEK_END) == 0 &&
       PutAll(out, mark, 2) && std::fflush(out) == 0 && !std::ferror(out);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) return false;
  // The target is replaced only now, with the finished and closed file; until this call an
  // existing .mbk stays untouched.
  if (!::MoveFileEx(platform::Cp936ToWide(temp).c_str(), platform::Cp936ToWide(m_mbk).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  // The temporary name no longer exists after the move, so it leaves the list the destructor works
  // through.
  m_files.erase(std::find(m_files.begin(), m_files.end(), temp));
  return true;
}

bool CShpConverter::Run() {
  const size_t n = m_shp.size();
  // The length test comes first because n - 4 would wrap on a shorter path. Only all-lower-case
  // and all-upper-case extensions pass.
  if (n <= 4 || (m_shp.compare(n - 4, 4, ".shp") != 0 && m_shp.compare(n - 4, 4, ".SHP") != 0)) return false;
  if (m_mbk.empty() || !LzoReady()) return false;
  if (!ReadSchema()) return false;
  if (!MakeWorkFolder()) return false;
  // The root must be node 0: Split starts there, and so does the loader's walk.
  m_nodes.push_back(Node{0, m_extent, 0, 0, std::string(), {-1, -1, -1, -1}});
  SAHooks hooks = DeviceHooks();
  const std::string base = m_shp.substr(0, n - 4);
  SHPHandle shp = SHPOpenLL(base.c_str(), "rb", &hooks);
  DBFHandle dbf = shp ? DBFOpenLL(base.c_str(), "rb", &hooks) : nullptr;
  bool ok = shp && dbf;
  if (ok) {
    ShapefileSource src(shp, dbf, m_fieldKinds, m_dbfFields, m_records, m_headerBytes - kTrailer);
    // Depth 0 with the stem pdata, so the first working files are pdata0.dat to pdata4.dat in the
    // work folder.
    ok = Split(0, src, 0, m_work + m_sep + "pdata");
  }
  if (dbf) DBFClose(dbf);
  if (shp) SHPClose(shp);
  return ok && WriteOutput();
}

int ConvertShpFile(char* shpPath, char* mbkPath) {
  if (!shpPath || !mbkPath) return -1;
  CShpConverter converter(shpPath, mbkPath);
  // The converter is destroyed on return, which clears the work folder on success and failure
  // alike. The result is 0 for success and -1 otherwise.
  return converter.Run() ? 0 : -1;
}

}  // namespace sde
