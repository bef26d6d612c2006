/*
 * vector.h — sde::vector<T>, the engine's growable array on the engine heap.
 *
 * Holds trivially copyable elements (pointers, ints, track points) and
 * copies them bitwise.  Storage grows by a step: a positive step reserves
 * that many more elements (8 by default); -2 doubles the capacity, -1 grows
 * it by half (falling back to 8 when such a reservation fails).  Construction
 * from a range and assignment allocate exactly the needed storage.  The
 * destructor frees the storage, never what pointer elements point to.
 *
 * Out of memory: push_back leaves the vector unchanged and returns false;
 * a copy that cannot get storage is empty.
 *
 * Threads: none of its own.
 */
#ifndef SDE_VECTOR_H
#define SDE_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sde/EngineHeap.h"

namespace sde {

template <class T>
class vector {
  static_assert(std::is_trivially_copyable<T>::value, "sde::vector copies its elements bitwise");

 public:
  typedef T value_type;
  typedef T* iterator;
  typedef const T* const_iterator;

  vector() = default;
  vector(const T* first, const T* last) { CopyFrom(first, last); }
  vector(const vector& other) { CopyFrom(other.m_start, other.m_end); }
  vector& operator=(const vector& other) {
    if (this != &other) {
      Release();
      CopyFrom(other.m_start, other.m_end);
    }
    return *this;
  }
  ~vector() { Release(); }

  size_t size() const { return static_cast<size_t>(m_end - m_start); }
  size_t capacity() const { return static_cast<size_t>(m_limit - m_start); }
  bool empty() const { return m_start == m_end; }
  T* data() { return m_start; }
  const T* data() const { return m_start; }
  iterator begin() { return m_start; }
  iterator end() { return m_end; }
  const_iterator begin() const { return m_start; }
  const_iterator end() const { return m_end; }
  T& operator[](size_t i) { return m_start[i]; }
  const T& operator[](size_t i) const { return m_start[i]; }
  T& back() { return m_end[-1]; }
  const T& back() const { return m_end[-1]; }

  /* Growth step (see the header comment); 0 counts as 8. */
  void set_step(int step) { m_step = step; }
  int step() const { return m_step; }

  /* Appends a copy of `value`; false when no room could be made. */
  bool push_back(const T& value) {
    if (m_end == m_limit) {
      const T copy = value;  // value may live in the storage being moved
      if (!Grow()) return false;
      *m_end++ = copy;
      return true;
    }
    *m_end++ = value;
    return true;
  }

  void pop_back() {
    if (m_end != m_start) --m_end;
  }
  /* Removes all elements; keeps the storage. */
  void clear() { m_end = m_start; }

  /* Makes room for at least n elements; false when memory runs out. */
  bool reserve(size_t n) { return n <= capacity() || Reallocate(n); }

 private:
  void Release() {
    EngineHeapFree(m_start);
    m_start = m_end = m_limit = nullptr;
  }

  void CopyFrom(const T* first, const T* last) {
    m_step = 8;
    const size_t n = (first && last > first) ? static_cast<size_t>(last - first) : 0;
    if (n == 0 || !Reallocate(n)) return;
    std::memcpy(static_cast<void*>(m_start), first, n * sizeof(T));
    m_end = m_start + n;
  }

  bool Reallocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) return false;
    T* storage = static_cast<T*>(EngineHeapAlloc(n * sizeof(T)));
    if (!storage) return false;
    const size_t count = size();
    if (count) std::memcpy(static_cast<void*>(storage), m_start, count * sizeof(T));
    EngineHeapFree(m_start);
    m_start = storage;
    m_end = storage + count;
    m_limit = storage + n;
    return true;
  }

  bool Grow() {
    const size_t count = size();
    size_t more = m_step > 0 ? static_cast<size_t>(m_step) : 8;
    if (m_step == -2 && count) more = count;
    if (m_step == -1 && count / 2) more = count / 2;
    if (Reallocate(count + more)) return true;
    return more != 8 && Reallocate(count + 8);
  }

  T* m_start = nullptr;
  T* m_end = nullptr;
  T* m_limit = nullptr;
  int m_step = 8;
};

}  // namespace sde

#endif  // SDE_VECTOR_H
