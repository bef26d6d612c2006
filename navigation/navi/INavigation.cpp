/*
 * INavigation.cpp — the navigators' common state: data block, state word,
 * destination type.
 */
#include "INavigation.h"

INavigation::INavigation(EnNaviType type)
    : m_data(), m_startTime(0), m_destType(NAVI_DEST_NONE), m_state(), m_type(type) {
  m_state.Set(NAVI_STATE_IDLE);
  ResetNaviData();
}

INavigation::~INavigation() = default;

void INavigation::ResetNaviData() {
  m_data = __CNaviData();
  m_data.TurnMark = -1;
  m_state.Invalidate();  // the value stays readable through GetNaviState
}
