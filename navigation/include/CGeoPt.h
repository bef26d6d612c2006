/*
 * CGeoPt.h — the user's points as engine map features: a plain geographic
 * point (CGeoPt) and the two further point kinds, a point of interest (CPoi)
 * and a city point (CCityPt).  Waypoints and alarm points are in CWayPt.h.
 *
 * Callers: the user-data stores and managers, the user-data layers, the
 * GNSS data hub, the alarm-point manager and the point screens.
 *
 * A point keeps its position twice: the geographic position in degrees
 * (latitude north and longitude east positive, double precision, as measured
 * or entered) and the engine map point (sde::ST_GEO_PTXY, 1e-5 degree
 * integers), which the engine draws.  SetGpsPos keeps the two in step;
 * SetLatiLongi changes only the degrees.  Icons: the resource icon is the
 * picture's resource id (CIconManage), the engine map icon its map id.
 *
 * Memory: points come from the engine heap (their base's operator new) and
 * are freed through the virtual destructor.  A copy owns its own name,
 * description and font; nothing is shared with the source.
 *
 * Threads: GUI thread; nothing is locked.
 */
#ifndef NAVIGATION_CGEOPT_H
#define NAVIGATION_CGEOPT_H

#include <string>

#include "TFields.h"
#include "sde/CGIS_BaseFea.h"

/* Point kind answered by GetType. */
enum ePtType { PT_POINT = 0, PT_WAYPOINT = 1, PT_POI = 2, PT_CITY = 3 };

class CGeoPt : public sde::CGIS_BaseFeaPoint, public CFieldSet {
 public:
  /* Resource icon given to points whose icon is in no icon group: the first
   * icon of the first group. */
  static constexpr int kDefaultResIcon = 323;

  CGeoPt();
  ~CGeoPt() override;
  /* An independent copy: what assignment copies plus the alarm radius, the
   * POI output type and the output information; resource icon and height
   * start at 0. */
  CGeoPt(const CGeoPt& other);
  /* Copies id, description, name, the font when the source has one (else
   * the target keeps its own), the degrees as stored, the map point and the
   * map icon; not the resource icon, height, alarm radius, POI output type
   * or fields. */
  CGeoPt& operator=(const CGeoPt& other);
  /* Same id, name, degrees and map point. */
  bool operator==(const CGeoPt& other) const;

  int GetPoiAlarmRadius() override { return sde::CGIS_BaseFeaPoint::GetPoiAlarmRadius(); }
  void SetPoiAlarmRadius(int radius) override { sde::CGIS_BaseFeaPoint::SetPoiAlarmRadius(radius); }
  virtual int GetType() { return PT_POINT; }

  /* Stores the resource icon and sets the map icon from it. */
  void SetResIcon(int id);
  /* The stored resource icon; one found in no icon group becomes
   * kDefaultResIcon first. */
  int GetResIcon();
  /* What GetResIcon would return, without storing it. */
  int KnownResIcon() const;

  /* Degrees only; the map point is unchanged. */
  void SetLatiLongi(double latitude, double longitude);
  /* Degrees and the map point (degrees × 100000 cut toward zero), shifted
   * into the offset map datum first when convert is set.  Without the
   * offset library the unconverted map point is set; a position whose map
   * units do not fit an int keeps the previous map point. */
  void SetGpsPos(double latitude, double longitude, bool convert);
  void SetGpsPos(double latitude, double longitude, double height, bool convert);
  void GetGpsPos(double& latitude, double& longitude) const;
  void GetGpsPos(double& latitude, double& longitude, double& height) const;

  /* Writes this point into a plain engine point: id, description, name,
   * font when this point has one, alarm radius, map point and map icon. */
  void CloneMapPt(sde::CGIS_BaseFeaPoint* target);

 protected:
  int m_resIcon;
  double m_latitude;
  double m_longitude;
  double m_height;
};

/* A point of interest: its address, telephone number and category. */
class CPoi : public CGeoPt {
 public:
  CPoi();
  ~CPoi() override;
  CPoi(const CPoi& other);
  CPoi& operator=(const CPoi& other);

  int GetType() override { return PT_POI; }

  const std::wstring& GetAddress() const { return m_address; }
  void SetAddress(const std::wstring& text) { m_address = text; }
  const std::wstring& GetTelephone() const { return m_telephone; }
  void SetTelephone(const std::wstring& text) { m_telephone = text; }
  int GetCategory() const { return m_category; }
  void SetCategory(int category) { m_category = category; }

 private:
  std::wstring m_address;
  std::wstring m_telephone;
  int m_category;
};

/* A city point: its area code and its name in code page 936. */
class CCityPt : public CGeoPt {
 public:
  CCityPt();
  ~CCityPt() override;
  CCityPt(const CCityPt& other);
  CCityPt& operator=(const CCityPt& other);

  int GetType() override { return PT_CITY; }

  short GetAreaCode() const { return m_areaCode; }
  void SetAreaCode(short code) { m_areaCode = code; }
  const std::string& GetCityName() const { return m_cityName; }
  void SetCityName(const std::string& name) { m_cityName = name; }

 private:
  short m_areaCode;
  std::string m_cityName;
};

#endif  // NAVIGATION_CGEOPT_H
