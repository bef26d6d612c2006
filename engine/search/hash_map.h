/*
 * hash_map.h — sde::hash_map, the search's chained hash map: the engine's
 * one hash map body (sde::CMHashMap, CMHashMap.h) with the search's
 * settings, 17 buckets and entry blocks of 10, plus the two whole-map
 * operations the search needs on maps of result objects.
 *
 * Keys: 8-, 16- and 32-bit unsigned numbers and wide texts (CMString);
 * values: numbers, pointers, texts.  Memory and thread rules are those of
 * CMHashMap: engine heap, no lock.
 */
#ifndef ENGINE_SEARCH_HASH_MAP_H
#define ENGINE_SEARCH_HASH_MAP_H

#include "sde/CMHashMap.h"
#include "sde/vector.h"

namespace sde {

template <class TKey, class TValue>
class hash_map : public CMHashMap<TKey, TValue> {};

/* Empties a map whose values are objects owned by it (result objects):
 * deletes every value through its virtual destructor, then frees the
 * bucket table and the blocks. */
template <class TKey, class TObject>
void DeleteValuesAndRemoveAll(CMHashMap<TKey, TObject*>& map) {
  MPOSITION pos = map.GetStartPosition();
  while (pos) {
    TKey key;
    TObject* value = nullptr;
    map.GetNextAssoc(pos, key, value);
    delete value;
  }
  map.RemoveAll();
}

/* Appends every value of the map to `out` in iteration order; false when
 * the vector could not grow (the values appended so far stay). */
template <class TKey, class TValue>
bool CollectValues(const CMHashMap<TKey, TValue>& map, vector<TValue>& out) {
  MPOSITION pos = map.GetStartPosition();
  while (pos) {
    TKey key;
    TValue value;
    map.GetNextAssoc(pos, key, value);
    if (!out.push_back(value)) return false;
  }
  return true;
}

}  // namespace sde

#endif  // ENGINE_SEARCH_HASH_MAP_H
