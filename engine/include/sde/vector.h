/*
 * vector.h — sde::vector<T>, the engine's growable array on the engine heap.
 *
 * Holds pointers, numbers, track points, bytes and sde::CMString values.
 * Trivially copyable elements are copied bitwise; others (texts) are copied
 * and destroyed one by one.  Storage grows by a step: a positive step
 * reserves that many more elements (8 by default); -2 doubles the capacity,
 * -1 grows it by half (falling back to 8 when such a reservation fails).
 * Construction from a range and assignment allocate exactly the needed
 * storage.  The destructor destroys the elements and frees the storage,
 * never what pointer elements point to.
 *
 * Out of memory: push_back, insert, reserve and resize leave the vector
 * unchanged and return false (insert: null); a copy that cannot get storage
 * is empty.
 *
 * Threads: none of its own.
 */
#ifndef SDE_VECTOR_H
#define SDE_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "sde/EngineHeap.h"

namespace sde {

template <class T>
class vector {
  static constexpr bool kBitwise = std::is_trivially_copyable<T>::value;

 public:
  typedef T value_type;
  typedef T* iterator;
  typedef const T* const_iterator;

  vector() = default;
  /* n value-initialised elements (zero, empty text); empty when memory runs out. */
  explicit vector(size_t n) { resize(n, T()); }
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

  /* Replaces the contents by a copy of [first, last), in storage of exactly
   * that size.  A range that starts at the vector's own storage changes
   * nothing.  False when memory runs out (the vector is then empty). */
  bool assign(const T* first, const T* last) {
    if (first == m_start && m_start) return true;
    Release();
    CopyFrom(first, last);
    return size() == static_cast<size_t>(first && last > first ? last - first : 0);
  }

  /* Appends a copy of `value`; false when no room could be made. */
  bool push_back(const T& value) {
    if (m_end == m_limit) {
      const T copy = value;  // value may live in the storage being moved
      if (!Grow()) return false;
      ::new (static_cast<void*>(m_end)) T(copy);
      ++m_end;
      return true;
    }
    ::new (static_cast<void*>(m_end)) T(value);
    ++m_end;
    return true;
  }

  /* Inserts a copy of `value` before `pos` (begin() … end()), moving the
   * rest up; the new element's position, or null when no room could be
   * made or pos lies outside. */
  iterator insert(iterator pos, const T& value) {
    if (pos < m_start || pos > m_end) return nullptr;
    const size_t index = static_cast<size_t>(pos - m_start);
    if (!push_back(value)) return nullptr;
    // Rotate the appended copy down to its place.
    for (size_t i = size() - 1; i > index; --i) Swap(m_start[i], m_start[i - 1]);
    return m_start + index;
  }

  /* Destroys the element at `pos` and moves the rest down; the position of
   * the element that followed it. */
  iterator erase(iterator pos) {
    if (pos < m_start || pos >= m_end) return m_end;
    for (T* p = pos; p + 1 < m_end; ++p) Swap(p[0], p[1]);
    pop_back();
    return pos;
  }

  void pop_back() {
    if (m_end != m_start) {
      --m_end;
      m_end->~T();
    }
  }
  /* Destroys all elements (from the end); keeps the storage. */
  void clear() {
    while (m_end != m_start) pop_back();
  }

  /* Makes room for n more elements than the vector holds; nothing happens
   * when the capacity suffices.  False when memory runs out. */
  bool reserve(size_t n) {
    if (n > SIZE_MAX / sizeof(T) - size()) return false;
    return size() + n <= capacity() || Reallocate(size() + n);
  }

  /* n elements: the first min(n, size) kept, new ones copies of `fill`. */
  bool resize(size_t n, const T& fill) {
    while (size() > n) pop_back();
    if (size() < n) {
      const T copy = fill;
      if (n > capacity() && !Reallocate(n)) return false;
      while (size() < n) {
        ::new (static_cast<void*>(m_end)) T(copy);
        ++m_end;
      }
    }
    return true;
  }

  /* Index of the first element equal to `value`; size() when absent. */
  size_t index_of(const T& value) const {
    for (const T* p = m_start; p != m_end; ++p)
      if (*p == value) return static_cast<size_t>(p - m_start);
    return size();
  }

 private:
  static void Swap(T& a, T& b) {
    if constexpr (kBitwise) {
      const T t = a;
      a = b;
      b = t;
    } else {
      T t(a);
      a = b;
      b = t;
    }
  }

  void Release() {
    clear();
    EngineHeapFree(m_start);
    m_start = m_end = m_limit = nullptr;
  }

  void CopyFrom(const T* first, const T* last) {
    m_step = 8;
    const size_t n = (first && last > first) ? static_cast<size_t>(last - first) : 0;
    if (n == 0 || !Reallocate(n)) return;
    if constexpr (kBitwise) {
      std::memcpy(static_cast<void*>(m_start), first, n * sizeof(T));
      m_end = m_start + n;
    } else {
      for (const T* p = first; p != last; ++p, ++m_end) ::new (static_cast<void*>(m_end)) T(*p);
    }
  }

  bool Reallocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) return false;
    T* storage = static_cast<T*>(EngineHeapAlloc(n * sizeof(T)));
    if (!storage) return false;
    const size_t count = size();
    if constexpr (kBitwise) {
      if (count) std::memcpy(static_cast<void*>(storage), m_start, count * sizeof(T));
    } else {
      for (size_t i = 0; i < count; ++i) {
        ::new (static_cast<void*>(storage + i)) T(m_start[i]);
        m_start[i].~T();
      }
    }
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
