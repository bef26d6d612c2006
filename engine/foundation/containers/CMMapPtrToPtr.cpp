/*
 * CMMapPtrToPtr.cpp — the one instance of the hash-map body for one-word
 * values, exported from the engine library.
 */
#include "sde/CMMapPtrToPtr.h"

namespace sde {

template class CMHashMap<unsigned, void*>;

}  // namespace sde
