/*
 * TFields.h — named, typed attribute values that user points and lines carry
 * beside their fixed data: one value (TField), the abstract collection
 * (IFields) and the collection keyed by name (TFields), plus CFieldSet, the
 * accessor family that CGeoPt and CGeoLine offer over their own collection.
 *
 * Units and encodings: names and texts are wide strings (Unicode); names are
 * ordered by plain code-unit comparison.  A value keeps a text part and a
 * numeric part side by side; each setter fills only the part of its kind
 * and readers never convert between kinds (an integer is not readable as
 * text, a text is not parsed into a number).
 *
 * Memory: the collection owns its fields; a returned pointer stays valid
 * until that field is replaced or the collection is destroyed.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_TFIELDS_H
#define NAVIGATION_TFIELDS_H

#include <map>
#include <string>

enum eFieldType {
  FIELD_TEXT = 0,
  FIELD_INT = 1,
  FIELD_FLOAT = 2,
  FIELD_DOUBLE = 3,
  FIELD_BOOL = 4,  // held in the 32-bit integer
  FIELD_SHORT = 5
};

class TField {
 public:
  /* A field untouched by any setter is a text field with an empty text and
   * zeroed numeric storage. */
  TField();
  explicit TField(const wchar_t* name);
  virtual ~TField() = default;
  TField(const TField&) = default;
  TField& operator=(const TField&) = default;

  std::wstring GetFieldName() const { return m_name; }
  void SetFieldName(const std::wstring& name) { m_name = name; }
  eFieldType GetFieldType() const { return m_type; }
  void SetFieldType(eFieldType type) { m_type = type; }

  /* Each setter sets the type and fills only the storage of its kind; a
   * null text stores an empty one. */
  void StringAsValue(const wchar_t* text);
  void IntAsValue(int value);
  void FloatAsValue(float value);
  void DoubleAsValue(double value);
  void BoolAsValue(int value);
  void ShortAsValue(short value);

  /* The member of the reader's own kind, whatever the type says. */
  std::wstring ValueAsString() const { return m_value.text; }
  /* Valid until the text changes. */
  const wchar_t* ValueAsPtr() const { return m_value.text.c_str(); }
  int ValueAsInt() const { return m_value.num.i; }
  short ValueAsShort() const { return m_value.num.s; }
  double ValueAsDouble() const { return m_value.num.d; }
  int ValueAsBool() const { return m_value.num.i; }
  float ValueAsFloat() const { return m_value.num.f; }

 private:
  struct Value {
    std::wstring text;
    union {
      int i;
      short s;
      float f;
      double d;
    } num;
  };

  std::wstring m_name;
  eFieldType m_type;
  Value m_value;
};

class IFields {
 public:
  virtual ~IFields() = default;
  virtual TField* operator[](int index) = 0;
  virtual void SetField(TField& field) = 0;
  virtual int FieldCount() = 0;
  virtual TField* GetFieldByName(const std::wstring& name) = 0;
};

class TFields : public IFields {
 public:
  /* The index-th field in name order (from 0); null outside 0..count−1. */
  TField* operator[](int index) override;
  /* Stores a copy under the field's name, replacing a field of that name. */
  void SetField(TField& field) override;
  int FieldCount() override { return static_cast<int>(m_fields.size()); }
  /* The field of that name, or null; adds nothing. */
  TField* GetFieldByName(const std::wstring& name) override;
  virtual TField* operator[](const std::wstring& name);

  /* The named field's value through the TField reader of the same name.  A
   * missing name is added as an untouched field and its value returned. */
  std::wstring ValueAsString(const wchar_t* name);
  int ValueAsInt(const wchar_t* name);
  short ValueAsShort(const wchar_t* name);
  double ValueAsDouble(const wchar_t* name);
  int ValueAsBool(const wchar_t* name);
  float ValueAsFloat(const wchar_t* name);

 private:
  TField& Slot(const wchar_t* name);

  std::map<std::wstring, TField> m_fields;
};

/* The field accessors of points and lines over the collection they own.
 * Readers never add an entry; a missing name gives the fixed values null,
 * "NULL", −1 or −1.0. */
class CFieldSet {
 public:
  TField* GetField(const wchar_t* name);
  /* Stores an untouched field of that name (replacing one). */
  void AddField(const wchar_t* name);
  void SetFieldInt(const wchar_t* name, int value);
  void SetFieldString(const wchar_t* name, const wchar_t* value);
  void SetFieldShort(const wchar_t* name, short value);
  void SetFieldDouble(const wchar_t* name, double value);
  void SetFieldBool(const wchar_t* name, int value);
  void SetFieldFloat(const wchar_t* name, float value);

  const wchar_t* FieldAsPtr(const wchar_t* name);
  std::wstring FieldAsString(const wchar_t* name);
  int FieldAsInt(const wchar_t* name);
  short FieldAsShort(const wchar_t* name);
  double FieldAsDouble(const wchar_t* name);
  int FieldAsBool(const wchar_t* name);
  float FieldAsFloat(const wchar_t* name);

  TFields& Fields() { return m_fields; }

 protected:
  CFieldSet() = default;
  ~CFieldSet() = default;
  /* Points and lines never copy their fields. */
  CFieldSet(const CFieldSet&) {}
  CFieldSet& operator=(const CFieldSet&) { return *this; }

 private:
  TField* Find(const wchar_t* name);

  TFields m_fields;
};

#endif  // NAVIGATION_TFIELDS_H
