/*
 * CMMapPtrToPoint.cpp — the one instance of the hash-map body for screen
 * point values, exported from the engine library.
 */
#include "sde/CMMapPtrToPoint.h"

namespace sde {

template class CMHashMap<unsigned, tagMPOINT>;

}  // namespace sde
