/*
 * ManoeuvreKeys.h — the classification of one manoeuvre into its three
 * prompt-text keys (far, mid, near), the names under which the turn list
 * finds its texts in the data set's prompt table "data.v1".
 *
 * Inputs are the voice codes the path assembly wrote: the thirteen bytes
 * of the manoeuvre point's voice node (c1 … c13 are byCode[0] … [12]) and
 * the five bytes of the voice road before it (p1 … p5) and after it
 * (r1 … r5).  A key is "A-n-C": family A, n = 1 far, 2 mid, 3 near, and
 * the variant C (decimal, or two hexadecimal digits in family 8).
 *
 * The classification writes back into the records on purpose: road code
 * 34 becomes 8 in both road records, direction 5 with a name change
 * becomes 4, and the manoeuvres that announce the road themselves clear
 * bit 0 of r5 (the sign flag), so that the entry keeps no sign text.
 *
 * Threads: pure apart from the records it is given.
 */
#ifndef SDE_ROUTING_MANOEUVREKEYS_H
#define SDE_ROUTING_MANOEUVREKEYS_H

#include "sde/CGIS_Pathpoint.h"

namespace sde {

struct ST_MANOEUVRE_KEYS {
  static const int kKeyLength = 32;  // "24-3-2", "8-1-ab": far shorter than this
  char szFar[kKeyLength];
  char szMid[kKeyLength];
  char szNear[kKeyLength];

  /* The family of the far key (the number before the first '-'), 0 when
   * there are no keys. */
  int Family() const;
};

/* Classifies the manoeuvre.  A null road record reads as all zero and is
 * left alone.  Returns 1 with all three keys set, else 0 with all three
 * empty (also for a null node). */
int ClassifyManoeuvre(ST_VOICE_NODE* node, ST_VOICE_RUT* prev, ST_VOICE_RUT* cur, ST_MANOEUVRE_KEYS& keys);

}  // namespace sde

#endif  // SDE_ROUTING_MANOEUVREKEYS_H
