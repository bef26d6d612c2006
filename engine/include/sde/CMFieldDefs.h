/*
 * CMFieldDefs.h — a fixed number of field slots: a data layer's schema or
 * one feature's values.  Every slot is owned; SetFieldCount makes empty
 * slots and AddField fills the first empty one.
 *
 * Memory: the engine heap.  Threads: no lock.
 */
#ifndef SDE_CMFIELDDEFS_H
#define SDE_CMFIELDDEFS_H

#include "sde/CMFieldDef.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMFieldDefs : public CMHeapObject {
 public:
  CMFieldDefs() : m_ppFields(nullptr), m_nLength(0) {}
  /* Deletes every field. */
  ~CMFieldDefs();
  CMFieldDefs(const CMFieldDefs&) = delete;
  CMFieldDefs& operator=(const CMFieldDefs&) = delete;

  /* Deletes every field and makes n empty slots (length 0 when n <= 0 or
   * memory runs out). */
  void SetFieldCount(int n);
  /* Stores the field in the first empty slot and takes it: 1.  0 when the
   * field is null or every slot is taken (the field stays the caller's). */
  int AddField(CMFieldDef* field);
  /* Slot i, or null outside 0..length - 1. */
  CMFieldDef* operator[](int i) const { return i >= 0 && i < m_nLength ? m_ppFields[i] : nullptr; }
  int GetFieldCount() const { return m_nLength; }
  CMFieldDef** GetFields() const { return m_ppFields; }
  /* Sum of the value sizes of the first n slots (empty slots count 0). */
  int GetSizeToField(int n) const;
  int GetFieldsSize() const { return GetSizeToField(m_nLength); }

 private:
  void Clear();

  CMFieldDef** m_ppFields;
  int m_nLength;
};

}  // namespace sde

#endif  // SDE_CMFIELDDEFS_H
