// Path hull halves of the line simplifier.
#include "CPathHull.h"

#include <cstddef>

// Each push takes one slot on either side of the centre, so there must be room both ways: 10
// points give 35 slots with the centre at 17.
void CPathHull::Reserve(int pointCount) {
  m_elt.assign(3 * static_cast<size_t>(pointCount) + 1 + 4, -1);
  m_history.clear();
  m_history.reserve(static_cast<size_t>(pointCount) + 1);
  m_bot = m_top = static_cast<int>(m_elt.size() / 2);
}

void CPathHull::Init(int a, int b) {
  const int centre = static_cast<int>(m_elt.size() / 2);
  m_history.clear();
  m_elt[centre] = a;
  m_elt[centre - 1] = b;
  m_elt[centre + 1] = b;
  m_bot = centre - 1;
  m_top = centre + 1;
  m_history.push_back(b);
}

void CPathHull::Push(int p) {
  m_history.push_back(p);
  m_elt[--m_bot] = p;
  m_elt[++m_top] = p;
}

void CPathHull::RollBack(int p) {
  // If p was never recorded, even the entry from Init is popped and bottom meets top at the
  // centre, which reads as an empty hull.
  while (!m_history.empty() && m_history.back() != p) {
    m_history.pop_back();
    ++m_bot;
    --m_top;
  }
}

void CPathHull::Clear() {
  m_history.clear();
  m_bot = m_top = static_cast<int>(m_elt.size() / 2);
}
