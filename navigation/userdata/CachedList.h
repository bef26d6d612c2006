// Helpers for the managers' cached object lists (owned pointers).
#ifndef NAVIGATION_USERDATA_CACHEDLIST_H
#define NAVIGATION_USERDATA_CACHEDLIST_H

#include <vector>

namespace userdata {

// Deletes and removes the first cached object with this id, if any.
template <class T>
void EraseCachedById(std::vector<T*>& cache, int id) {
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if ((*it)->GetId() != id) continue;
    delete *it;
    cache.erase(it);
    return;
  }
}

}  // namespace userdata

#endif  // NAVIGATION_USERDATA_CACHEDLIST_H
