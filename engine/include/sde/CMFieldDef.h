/*
 * CMFieldDef.h — one attribute field of a data layer's schema, and, in the
 * typed subclasses, one feature's value of it.  Made by
 * CMDataLayer::CreateField; held in CMFieldDefs by the layer (the schema)
 * and by each feature (its values).  The shape-data reader fills them
 * (value sizes below are the bytes a value takes in a shape-data record).
 *
 *   type 0 CMFieldDef         no value           size 0
 *   type 1 CMIntegerFieldDef  int                size 4
 *   type 2 CMNumFieldDef      double             size 8
 *   type 3 CMLogicalFieldDef  char               size 1
 *   type 4 CMStringFieldDef   owned char*        size 8
 *
 * A new value object takes its class default (static, process-wide).
 * Text is multi-byte (code page 936).  Memory: the engine heap.
 * Threads: no lock; the class defaults are set while no layer is loaded.
 */
#ifndef SDE_CMFIELDDEF_H
#define SDE_CMFIELDDEF_H

#include "sde/EngineHeap.h"

namespace sde {

enum enMFieldType { MFIELD_NONE = 0, MFIELD_INTEGER = 1, MFIELD_NUMERIC = 2, MFIELD_LOGICAL = 3, MFIELD_STRING = 4 };

class CMFieldDef : public CMHeapObject {
 public:
  CMFieldDef();
  virtual ~CMFieldDef();
  CMFieldDef(const CMFieldDef&) = delete;
  CMFieldDef& operator=(const CMFieldDef&) = delete;

  int GetFieldType() const { return m_nType; }
  void SetFieldType(int type) { m_nType = type; }
  /* Owned copy; null clears. */
  char* GetFieldName() const { return m_pName; }
  void SetFieldName(const char* name);
  int GetVisible() const { return m_nVisible; }
  void SetVisible(int visible) { m_nVisible = visible; }

  /* Bytes a value of the type occupies in a record; 0 for other types. */
  static int GetValueSize(int type);

 protected:
  int m_nType;
  char* m_pName;
  int m_nVisible;
};

class CMIntegerFieldDef : public CMFieldDef {
 public:
  CMIntegerFieldDef();
  int GetFieldValue() const { return m_nValue; }
  void SetFieldValue(int v) { m_nValue = v; }
  static int GetDefault() { return m_nDefault; }
  static void SetDefault(int v) { m_nDefault = v; }

  static int m_nDefault;

 private:
  int m_nValue;
};

class CMNumFieldDef : public CMFieldDef {
 public:
  CMNumFieldDef();
  double GetFieldValue() const { return m_dbValue; }
  void SetFieldValue(double v) { m_dbValue = v; }
  static double GetDefault() { return m_dbDefault; }
  static void SetDefault(double v) { m_dbDefault = v; }

  static double m_dbDefault;

 private:
  double m_dbValue;
};

class CMLogicalFieldDef : public CMFieldDef {
 public:
  CMLogicalFieldDef();
  char GetFieldValue() const { return m_cValue; }
  void SetFieldValue(char v) { m_cValue = v; }
  static char GetDefault() { return m_nDefault; }
  static void SetDefault(char v) { m_nDefault = v; }

  static char m_nDefault;

 private:
  char m_cValue;
};

class CMStringFieldDef : public CMFieldDef {
 public:
  CMStringFieldDef();
  ~CMStringFieldDef() override;
  /* The owned value, null when unset (or when memory ran out). */
  char* GetFieldValue() const { return m_pValue; }
  void SetFieldValue(const char* v);
  /* The 64-character default buffer; SetDefault keeps at most 63
   * characters of the text (null ignored). */
  static const char* GetDefault() { return m_pDefault; }
  static void SetDefault(const char* v);

  static char m_pDefault[64];

 private:
  char* m_pValue;
};

}  // namespace sde

#endif  // SDE_CMFIELDDEF_H
