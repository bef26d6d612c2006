/*
 * CDirArrowIcon.cpp — see CDirArrowIcon.h.
 */
#include "view/basemap/CDirArrowIcon.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rendering_buffer.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <cmath>
#include <cstring>

#include "sde/CGIS_LoadForMapIcon.h"
#include "sde/CMImage.h"
#include "sde/CSDEControler.h"

namespace sde {

namespace {

// Draws an arrow image turned to a given angle. Draw runs the steps in order: Load fetches the
// stored image once and clones it, Turn rebuilds the clone when the angle has moved enough, and
// the clone goes to the icon routine. Each turn starts from the stored image, so blur does not add
// up.
const double kPi = 3.14159265358979323846;

/* A bottom-up view of an RGBA image: row 0 is the last in memory (AGG
 * takes the start of the memory and finds it from the negative pitch). */
void AttachBottomUp(agg::rendering_buffer& buf, const CMImage& image) {
  const int w = image.GetImgWidth(), h = image.GetImgHeight();
  buf.attach(image.GetImgBuf(), w, h, -4 * w);
}

}  // namespace

CDirArrowIcon::~CDirArrowIcon() {
  delete m_pTurned;
  delete m_pSource;
}

bool CDirArrowIcon::Load() {
  if (m_bLoaded) return true;
  CSDEControler* control = CSDEControler::GetSDEControl();
  return LoadFrom(control ? control->GetCfgPath() : nullptr);
}

// The loaded flag is set even when the image came out empty, so an absent file is not looked for
// again. After a failed clone the flag stays clear and the next call reuses the source object.
bool CDirArrowIcon::LoadFrom(const char* folder) {
  if (m_bLoaded) return true;
  if (!m_pSource) {
    m_pSource = new CMImage;
    if (!m_pSource) return false;
  }
  // Decoded as RGBA whatever the file holds; a missing file leaves the
  // image empty.
  m_pSource->SetImgComp(4);
  if (folder) m_pSource->LoadFromFile(folder, "/dir/1");
  m_pTurned = m_pSource->Clone();
  if (!m_pTurned) return false;
  m_bLoaded = true;
  return true;
}

void CDirArrowIcon::Turn(double angle) {
  // The comparison is with the last turn, not the last call, so small steps add up: after a turn
  // to 30, 30.8 is ignored but 31.2 turns the copy.
  if (std::fabs(angle - m_dAngle) <= 1) return;
  m_dAngle = angle;
  ++m_nTurns;
  *m_pTurned = m_pSource;
  if (std::fabs(angle - 90) <= 1) return;
  const int w = m_pSource->GetImgWidth(), h = m_pSource->GetImgHeight();
  if (!m_pTurned->GetImgBuf() || w <= 0 || h <= 0) return;
  std::memset(m_pTurned->GetImgBuf(), 0, static_cast<size_t>(w) * h * 4);

  agg::rendering_buffer src, dst;
  AttachBottomUp(src, *m_pSource);
  AttachBottomUp(dst, *m_pTurned);
  agg::trans_affine mtx;
  mtx *= agg::trans_affine_translation(-(w / 2), -(h / 2));
  // The stored image stands for 90 degrees, so that much is taken off: an angle of 180 turns it by
  // 90.
  mtx *= agg::trans_affine_rotation(angle * kPi / 180 - kPi / 2);
  mtx *= agg::trans_affine_translation(w / 2, h / 2);
  // Spans run over target pixels and ask for the source point of each, so the matrix must map
  // target to source.
  mtx.invert();
  typedef agg::pixfmt_rgba32 PixFmt;
  typedef agg::span_interpolator_linear<> Interpolator;
  PixFmt pf(src);
  Interpolator interpolator(mtx);
  agg::span_image_filter_rgba_bilinear_clip<PixFmt, Interpolator> sg(pf, agg::rgba8(0, 0, 0, 0),
                                                                     interpolator);
  agg::span_allocator<agg::rgba8> spans;
  sg.prepare();
  agg::rgba8* span = spans.allocate(w);
  for (int y = 0; y < h; ++y) {
    sg.generate(span, 0, y, w);
    unsigned char* row = dst.row_ptr(y);
    for (int x = 0; x < w; ++x) {
      row[4 * x + 0] = span[x].r;
      row[4 * x + 1] = span[x].g;
      row[4 * x + 2] = span[x].b;
      row[4 * x + 3] = span[x].a;
    }
  }
}

bool CDirArrowIcon::Draw(tagUIDRAW* target, int x, int y, double angle) {
  if (!Load()) return false;
  Turn(angle);
  if (!m_pTurned->GetImgBuf()) return false;
  return CGIS_LoadForMapIcon::DrawIcon32Bmp(target, x, y, m_pTurned) != 0;
}

}  // namespace sde
