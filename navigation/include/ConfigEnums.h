/*
 * ConfigEnums.h — the value types of the enumerated settings.
 *
 * Callers: the settings facade (CControlCenter) and the screens that show
 * and change the settings.  Every one is stored as a plain integer in
 * "Config.xml"; the types only keep the settings apart at compile time.
 * The meaning of each value is given beside the type.  The enumerations
 * have a fixed underlying int, so every stored integer converts back.
 */
#ifndef NAVIGATION_CONFIGENUMS_H
#define NAVIGATION_CONFIGENUMS_H

enum enOnOFF : int { enOFF = 0, enON = 1 };
// With the multi-system receiver (module type 2): 0 GPS+BeiDou, 1
// GPS+GLONASS, 2 GPS, 3 BeiDou, 4 simulation, 5 receiver off.
enum enSystemGPSMode : int {};
enum enSystemExternPowerLose : int {};      // 0 power off, 1 keep running
enum enSystemBatteryType : int {};          // 0 nickel-metal-hydride, 1 alkaline
enum enSystemGPSDataLocate : int {};        // kept only
enum enSystemNaviType : int {};             // 0 straight line, 1 road
enum enSystemRoadNaviChose : int {};        // -1 fastest, 1 shortest (0 from older files: shortest)
enum enDisplayBacklightTime : int {};       // 0 always on, 1..4: 15, 30, 60, 120 s
enum enDisplayScreenOff : int {};           // 0 never, 1..3: 1, 2, 5 min
enum enInterfaceMode : int {};              // 0 NMEA output on, 1 off
enum enInterfaceBaud : int {};              // 0..5: 4800 .. 115200
enum enAlarmClose : int {};                 // 0 never, 1..6: 5, 10, 15, 30, 60, 120 s
enum enMapDirection : int {};               // 0 north up, 1 heading up
enum enMapDetail : int {};                  // 0 maximum, 1 normal, 2 minimum
enum enMapParticularDegree : int {};
enum enTimeFormate : int {};                // 0 12-hour, 1 24-hour
enum enTimeZone : int {};                   // 0..13 UTC+0..+13, 14..25 UTC-1..-12
enum enUnitHeight : int {};
enum enUnitDisSpeed : int {};
enum enUnitArea : int {};
enum enUnitAngle : int {};
enum enCordinateBase : int {};              // 0..3
enum enCordinateType : int {};              // 0 geographic, 1 projected grid
enum enCordinateEllipsoidType : int {};     // 0 WGS84 .. 4 user-defined
enum enCordinateProjectionType : int {};    // 0 Albers .. 9 user-defined UTM
enum enCordinateNorthBase : int {};         // 0 true, 1 magnetic, 2 user-defined
enum enInputLanguage : int {};
enum EnumRecTrack : int {};                 // 0 by distance, 1 by time, 2 either

#endif  // NAVIGATION_CONFIGENUMS_H
