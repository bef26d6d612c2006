/*
 * TimeZoneTable.h — the 26 time zones the "Time"/"Zone" setting indexes:
 * 0..13 are UTC+0..UTC+13, 14..25 are UTC−1..UTC−12, each with its names and
 * daylight-saving rule in the platform's zone record.
 *
 * Callers: CControlCenter::SetTimeZone; the time settings screen, whose
 * list names each zone's offset and summer rule, and the start-up's zone
 * reconciliation.  Constant data; any thread.
 */
#ifndef NAVIGATION_TIMEZONETABLE_H
#define NAVIGATION_TIMEZONETABLE_H

#include "platform/Types.h"

constexpr int kTimeZoneCount = 26;

/* The zone record of index 0..25 (bias in minutes, UTC = local + bias);
 * false for another index. */
bool GetTimeZoneRecord(int index, TIME_ZONE_INFORMATION& zone);

#endif  // NAVIGATION_TIMEZONETABLE_H
