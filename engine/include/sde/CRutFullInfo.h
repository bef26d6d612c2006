/*
 * CRutFullInfo.h — a road object together with the road network's record
 * of the same road: what the full-information road queries hand out and
 * the map view keeps as the road under the cursor.
 *
 * The road object part comes first (the class is a CRutObject); the network
 * road is an owned copy on the engine heap, or null.  Three further values
 * are free for the holder's use and travel with Clone.
 *
 * Copies are deep and explicit (Clone): the object owns the network road,
 * so copy construction and assignment are not offered.  Free a full
 * information object through its own type (delete or DeleteFullInfo), not
 * as a CRutObject.
 *
 * Threads: no lock; one thread at a time uses an object.
 */
#ifndef SDE_CRUTFULLINFO_H
#define SDE_CRUTFULLINFO_H

#include <cstdint>

#include "sde/CRutObject.h"

namespace sde {

class CGIS_FeaRut;
class CNetRutForMatch;

class CRutFullInfo : public CRutObject {
 public:
  static const int kUserValues = 3;

  /* The road object part from `id`, no network road, the values zero. */
  explicit CRutFullInfo(_tagOUID id);
  /* Frees the network road copy, then the road object part. */
  ~CRutFullInfo();
  CRutFullInfo(const CRutFullInfo&) = delete;
  CRutFullInfo& operator=(const CRutFullInfo&) = delete;

  /* Points, name offset and short name (as the road text) of a road
   * geometry record; 1 on success, 0 when a copy fails. */
  int CopyFromFeaRut(const CGIS_FeaRut& road);
  /* Keeps a copy of the network road (an earlier copy is freed); 1 on
   * success, 0 when the copy fails (the object then has none). */
  int CopyFromNetRut(const CNetRutForMatch& road);
  /* The network road copy, or null. */
  CNetRutForMatch* GetNetRut() const { return m_pNetRut; }

  uint32_t GetUserValue(int i) const { return i >= 0 && i < kUserValues ? m_nUser[i] : 0; }
  void SetUserValue(int i, uint32_t value) {
    if (i >= 0 && i < kUserValues) m_nUser[i] = value;
  }

  /* A deep copy with the same id: road part, network road and values.
   * Null when an allocation fails or when there is no network road. */
  CRutFullInfo* Clone() const;
  /* Deletes an object made by the engine; null accepted. */
  static void DeleteFullInfo(CRutFullInfo* info);

 private:
  CNetRutForMatch* m_pNetRut;
  uint32_t m_nUser[kUserValues];
};

}  // namespace sde

#endif  // SDE_CRUTFULLINFO_H
