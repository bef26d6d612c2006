/*
 * _tagOUID.h — the identifier of a map object (a road, a feature, a traffic
 * link): one unsigned 32-bit value whose inner structure belongs to the kind
 * of object it names.  0xFFFFFFFF names no object.  Used by routing, search
 * and the traffic-message code.
 *
 * Threads: plain data.
 */
#ifndef SDE__TAGOUID_H
#define SDE__TAGOUID_H

#include <cstdint>

namespace sde {

struct _tagOUID {
  uint32_t nValue;

  _tagOUID() : nValue(0xFFFFFFFFu) {}
  void SetInvalid() { nValue = 0xFFFFFFFFu; }
  int IsValid() const { return nValue != 0xFFFFFFFFu ? 1 : 0; }
};

static_assert(sizeof(_tagOUID) == 4, "an object identifier is one 32-bit value");

}  // namespace sde

#endif  // SDE__TAGOUID_H
