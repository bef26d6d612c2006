/*
 * CMMapPtrToPoint.h — hash map from 32-bit unsigned keys to screen points
 * (tagMPOINT, two words).  The body, its layout, memory and thread rules
 * are those of sde::CMHashMap (CMHashMap.h).  Used by routing and the
 * search.
 */
#ifndef SDE_CMMAPPTRTOPOINT_H
#define SDE_CMMAPPTRTOPOINT_H

#include "sde/CMHashMap.h"
#include "sde/GeoTypes.h"

namespace sde {

extern template class CMHashMap<unsigned, tagMPOINT>;

class CMMapPtrToPoint : public CMHashMap<unsigned, tagMPOINT> {};

}  // namespace sde

#endif  // SDE_CMMAPPTRTOPOINT_H
