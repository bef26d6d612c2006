/*
 * AdminDivision.h — arithmetic on the six-digit administrative division
 * codes of the search data, and the character test of the initials search.
 *
 * A code is province (2 digits), city (2) and district (2): province id =
 * code / 10000, city id = code / 100, the full id of a city = city id × 100.
 * The municipalities 11, 12, 31 and 50 have one city, province × 100, that
 * holds all their districts.
 */
#ifndef SDE_ADMINDIVISION_H
#define SDE_ADMINDIVISION_H

#include <cstdint>

namespace sde {

/* True for the municipalities 11, 12, 31 and 50. */
bool IsZhixiaCity(uint8_t provId);
/* City id of a district code (province × 100 for the municipalities). */
uint16_t GetCityIdFromSubCityId(uint32_t code);
/* Whether code lies in area: an area below 10000 is no range; a province
 * area holds its codes, a city area its districts, a district only itself. */
bool CityInAreaRange(uint32_t code, uint32_t area);
uint8_t GetProvIdFromCityId(uint16_t cityId);
uint8_t GetProvIdFromCityFullID(uint32_t code);
uint32_t GetCityFullIdFromCityId(uint16_t cityId);
/* A city-level (or province-level) code: the last two digits are 00. */
bool IsAreaCity(uint32_t code);
/* A district-level code: the last two digits are not 00. */
bool IsSubCity(uint32_t code);
/* Icon of a town result; the same for every code. */
int32_t GetTownICon(uint32_t code);
/* True for a character below 256 that is not an ASCII letter, by the "C"
 * locale's rules whatever the process locale (128..255 are not letters). */
bool IsSpecailChar(wchar_t ch);

}  // namespace sde

#endif  // SDE_ADMINDIVISION_H
