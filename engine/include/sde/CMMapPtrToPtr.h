/*
 * CMMapPtrToPtr.h — hash map from 32-bit unsigned keys to one-word values
 * (pointers, or integers stored in the pointer).  The body, its layout,
 * memory and thread rules are those of sde::CMHashMap (CMHashMap.h).
 * Used by the display styles, the picture and icon loaders, the data
 * layers (block number -> feature list), routing and the search.
 */
#ifndef SDE_CMMAPPTRTOPTR_H
#define SDE_CMMAPPTRTOPTR_H

#include "sde/CMHashMap.h"

namespace sde {

extern template class CMHashMap<unsigned, void*>;

class CMMapPtrToPtr : public CMHashMap<unsigned, void*> {};

}  // namespace sde

#endif  // SDE_CMMAPPTRTOPTR_H
