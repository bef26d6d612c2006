/*
 * AdminDivision.cpp — see sde/AdminDivision.h.
 */
#include "sde/AdminDivision.h"

namespace sde {

// Works on six-digit division codes by splitting them into pairs of digits: province, city,
// sub-city. Four province codes are treated as cities in themselves, and GetCityIdFromSubCityId
// folds all their sub-cities into one city id.
bool IsZhixiaCity(uint8_t provId) {
  return provId == 11 || provId == 12 || provId == 31 || provId == 50;
}

uint16_t GetCityIdFromSubCityId(uint32_t code) {
  const uint32_t city = code / 100;
  const uint32_t prov = city / 100;
  // 310115 gives 3100, while 440106 gives 4401.
  if (prov <= 0xFF && IsZhixiaCity(static_cast<uint8_t>(prov))) return static_cast<uint16_t>(prov * 100);
  return static_cast<uint16_t>(city);
}

bool CityInAreaRange(uint32_t code, uint32_t area) {
  // An area below 10000 has no province digits and so takes in every code; 440000 takes in its
  // province, 440100 its city.
  if (area < 10000) return true;
  if (code / 10000 != area / 10000) return false;
  if (area % 10000 == 0) return true;
  if (code / 100 != area / 100) return false;
  if (area % 100 == 0) return true;
  return code == area;
}

uint8_t GetProvIdFromCityId(uint16_t cityId) { return static_cast<uint8_t>(cityId / 100); }

uint8_t GetProvIdFromCityFullID(uint32_t code) { return static_cast<uint8_t>(code / 10000); }

uint32_t GetCityFullIdFromCityId(uint16_t cityId) { return static_cast<uint32_t>(cityId) * 100; }

bool IsAreaCity(uint32_t code) { return code % 100 == 0; }

bool IsSubCity(uint32_t code) { return code % 100 != 0; }

int32_t GetTownICon(uint32_t code) {
  (void)code;
  return 0x012D0000;
}

bool IsSpecailChar(wchar_t ch) {
  if (ch < 0 || ch >= 256) return false;
  const bool letter = (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
  return !letter;
}

}  // namespace sde
