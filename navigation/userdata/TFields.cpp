/*
 * TFields.cpp — attribute values, their collection and the accessors of
 * points and lines.
 */
#include "TFields.h"

#include <cstring>
#include <iterator>

namespace {

// A null name or text becomes the empty string, since a std::wstring must not be built from a null
// pointer. A null and an empty name therefore reach the same field.
std::wstring NameOf(const wchar_t* name) { return name ? std::wstring(name) : std::wstring(); }

}  // namespace

// The whole numeric part is zeroed, so a field that was never given a value has no indeterminate
// bytes to read.
TField::TField() : m_type(FIELD_TEXT) { std::memset(&m_value.num, 0, sizeof m_value.num); }

TField::TField(const wchar_t* name) : TField() { m_name = NameOf(name); }

// Each setter writes the type and only the part of m_value that goes with it. What an earlier
// value left in the text or the numbers stays there, so m_type decides which part counts.
void TField::StringAsValue(const wchar_t* text) {
  m_type = FIELD_TEXT;
  m_value.text = NameOf(text);
}

void TField::IntAsValue(int value) {
  m_type = FIELD_INT;
  m_value.num.i = value;
}

void TField::FloatAsValue(float value) {
  m_type = FIELD_FLOAT;
  m_value.num.f = value;
}

void TField::DoubleAsValue(double value) {
  m_type = FIELD_DOUBLE;
  m_value.num.d = value;
}

// Shares num.i with IntAsValue and keeps the number as given: 5 stays 5, not 1. Only m_type tells
// the two apart.
void TField::BoolAsValue(int value) {
  m_type = FIELD_BOOL;
  m_value.num.i = value;
}

void TField::ShortAsValue(short value) {
  m_type = FIELD_SHORT;
  m_value.num.s = value;
}

// ---- TFields -------------------------------------------------------------------

TField* TFields::operator[](int index) {
  // The range is checked first because advancing past the end is undefined. The index counts in
  // the container's iteration order, one step at a time, and a later insertion can shift it.
  if (index < 0 || index >= FieldCount()) return nullptr;
  auto it = m_fields.begin();
  std::advance(it, index);
  return &it->second;
}

// Stores a copy under the field's own name; a field already there loses both its value and its
// type.
void TFields::SetField(TField& field) { m_fields[field.GetFieldName()] = field; }

TField* TFields::GetFieldByName(const std::wstring& name) {
  auto it = m_fields.find(name);
  return it == m_fields.end() ? nullptr : &it->second;
}

TField* TFields::operator[](const std::wstring& name) { return GetFieldByName(name); }

// Inserts an empty text field when the name is unknown, so the ValueAs readers below change the
// collection: ValueAsInt(L"x") on an empty one leaves a field "x", which GetFieldByName then
// finds.
TField& TFields::Slot(const wchar_t* name) {
  const std::wstring key = NameOf(name);
  auto it = m_fields.find(key);
  if (it == m_fields.end()) it = m_fields.emplace(key, TField(key.c_str())).first;
  return it->second;
}

std::wstring TFields::ValueAsString(const wchar_t* name) { return Slot(name).ValueAsString(); }
int TFields::ValueAsInt(const wchar_t* name) { return Slot(name).ValueAsInt(); }
short TFields::ValueAsShort(const wchar_t* name) { return Slot(name).ValueAsShort(); }
double TFields::ValueAsDouble(const wchar_t* name) { return Slot(name).ValueAsDouble(); }
int TFields::ValueAsBool(const wchar_t* name) { return Slot(name).ValueAsBool(); }
float TFields::ValueAsFloat(const wchar_t* name) { return Slot(name).ValueAsFloat(); }

// ---- CFieldSet -----------------------------------------------------------------

TField* CFieldSet::Find(const wchar_t* name) { return m_fields[NameOf(name)]; }

TField* CFieldSet::GetField(const wchar_t* name) { return m_fields.GetFieldByName(NameOf(name)); }

// A field already under this name is replaced by an empty text field, so its value is lost.
void CFieldSet::AddField(const wchar_t* name) {
  TField field(name);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldInt(const wchar_t* name, int value) {
  TField field(name);
  field.IntAsValue(value);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldString(const wchar_t* name, const wchar_t* value) {
  TField field(name);
  field.StringAsValue(value);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldShort(const wchar_t* name, short value) {
  TField field(name);
  field.ShortAsValue(value);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldDouble(const wchar_t* name, double value) {
  TField field(name);
  field.DoubleAsValue(value);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldBool(const wchar_t* name, int value) {
  TField field(name);
  field.BoolAsValue(value);
  m_fields.SetField(field);
}

void CFieldSet::SetFieldFloat(const wchar_t* name, float value) {
  TField field(name);
  field.FloatAsValue(value);
  m_fields.SetField(field);
}

const wchar_t* CFieldSet::FieldAsPtr(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsPtr() : nullptr;
}

// The text NULL stands for a missing field and reads the same as a stored "NULL"; GetField tells
// them apart.
std::wstring CFieldSet::FieldAsString(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsString() : std::wstring(L"NULL");
}

int CFieldSet::FieldAsInt(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsInt() : -1;
}

short CFieldSet::FieldAsShort(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsShort() : static_cast<short>(-1);
}

double CFieldSet::FieldAsDouble(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsDouble() : -1.0;
}

// A missing field gives -1, which is nonzero, so a bare truth test would take it as true.
int CFieldSet::FieldAsBool(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsBool() : -1;
}

float CFieldSet::FieldAsFloat(const wchar_t* name) {
  TField* f = Find(name);
  return f ? f->ValueAsFloat() : -1.0f;
}
