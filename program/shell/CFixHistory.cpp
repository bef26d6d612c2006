/*
 * CFixHistory.cpp — see CFixHistory.h.
 */
#include "CFixHistory.h"

#include <cstring>

#include "CoordTransform.h"

// Judges from up to five successive fixes whether the device moves, and holds a position while it
// stands. AddFix compares the new fix with the earlier ones before shifting them, then files it in
// slot 1; slot 0 is rewritten only at the step from moving to standing. m_slotMoving keeps the
// latest answers, newest first.
void CopyFix(const GPSInfo& source, GPSInfo& destination) {
  if (&source != &destination) std::memcpy(&destination, &source, sizeof(GPSInfo));
}

CFixHistory::CFixHistory() { std::memset(m_slots, 0, sizeof m_slots); }

int CFixHistory::AddFix(const ST_DisplayFix& fix, bool receiverCourse) {
  if (!fix.valid) {
    m_nCount = 0;
    return m_bMoving;
  }
  m_nCount = m_nCount + 1 > kSlots ? kSlots : m_nCount + 1;
  const GPSInfo& now = fix.info;
  if (m_nCount == 1) {
    m_bMoving = 1;
    for (int& f : m_slotMoving) f = 1;
  } else {
    double x0 = now.longitude, y0 = now.latitude;
    ProjectToLocalGrid(x0, y0);
    bool moving = now.speed > 0.1f;
    double previous = -1.0;
    for (int i = 1; i < m_nCount && moving; ++i) {
      double x = m_slots[i].longitude, y = m_slots[i].latitude;
      ProjectToLocalGrid(x, y);
      double d = 0, bearing = 0;
      PlanarDistAngle(x0, y0, x, y, d, bearing);
      // Distances 5, 12, 20 to ever older fixes mean moving; 5, 12, 12 do not. Starting at -1 lets
      // the first distance pass even at 0.
      moving = d > previous;
      previous = d;
    }
    if (moving && receiverCourse && m_nCount == kSlots) {
      bool frozen = true;
      for (int i = 1; i < kSlots; ++i) frozen = frozen && m_slots[i].course == now.course;
      bool stoodLately = false;
      for (int i = 0; i < 4; ++i) stoodLately = stoodLately || !m_slotMoving[i];
      // This answer is recorded too, so the rule keeps applying while the courses stay equal.
      if (frozen && stoodLately) moving = false;
    }
    const int wasMoving = m_bMoving;
    for (int i = kSlots - 1; i >= 2; --i) {
      if (i - 1 < m_nCount) {
        m_slots[i] = m_slots[i - 1];
        m_slotMoving[i] = m_slotMoving[i - 1];
      }
    }
    m_slotMoving[1] = m_slotMoving[0];
    if (!moving && wasMoving) {
      // Hold the last moving position.
      m_slots[0] = now;
      // Slot 1 still holds the previous fix here; the new one is written there afterwards.
      m_slots[0].latitude = m_slots[1].latitude;
      m_slots[0].longitude = m_slots[1].longitude;
      m_slots[0].altitude = m_slots[1].altitude;
      m_slots[0].course = m_slots[1].course;
    }
    m_bMoving = moving ? 1 : 0;
  }
  m_slotMoving[0] = m_bMoving;
  m_slots[1] = now;
  return m_bMoving;
}
