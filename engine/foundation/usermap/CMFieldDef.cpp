/*
 * CMFieldDef.cpp — attribute fields and their class defaults.
 */
#include "sde/CMFieldDef.h"

#include <cstring>

#include "sde/MSetString.h"

namespace sde {

// Class-wide defaults, read once by each constructor. Changing one affects fields created later,
// not those that already exist.
int CMIntegerFieldDef::m_nDefault = 0;
double CMNumFieldDef::m_dbDefault = 0.0;
char CMLogicalFieldDef::m_nDefault = 'y';
char CMStringFieldDef::m_pDefault[64] = {0};

// The integer type is only a starting value; each derived constructor overwrites it with the code
// that other code switches on before casting.
CMFieldDef::CMFieldDef() : m_nType(MFIELD_INTEGER), m_pName(nullptr), m_nVisible(0) {}

CMFieldDef::~CMFieldDef() { MSetString(m_pName, nullptr); }

void CMFieldDef::SetFieldName(const char* name) { MSetString(m_pName, name); }

int CMFieldDef::GetValueSize(int type) {
  switch (type) {
    case MFIELD_INTEGER:
      return 4;
    case MFIELD_NUMERIC:
      return 8;
    case MFIELD_LOGICAL:
      return 1;
    case MFIELD_STRING:
      // A string counts as a fixed 8 whatever its text length, so sums over several fields do not
      // depend on their contents.
      return 8;
    default:
      return 0;
  }
}

CMIntegerFieldDef::CMIntegerFieldDef() : m_nValue(m_nDefault) { m_nType = MFIELD_INTEGER; }

CMNumFieldDef::CMNumFieldDef() : m_dbValue(m_dbDefault) { m_nType = MFIELD_NUMERIC; }

CMLogicalFieldDef::CMLogicalFieldDef() : m_cValue(m_nDefault) { m_nType = MFIELD_LOGICAL; }

CMStringFieldDef::CMStringFieldDef() : m_pValue(nullptr) {
  m_nType = MFIELD_STRING;
  MSetString(m_pValue, m_pDefault);
}

CMStringFieldDef::~CMStringFieldDef() { MSetString(m_pValue, nullptr); }

void CMStringFieldDef::SetFieldValue(const char* v) { MSetString(m_pValue, v); }

void CMStringFieldDef::SetDefault(const char* v) {
  if (!v) return;
  std::strncpy(m_pDefault, v, sizeof m_pDefault - 1);
  // strncpy adds no terminator when the source fills the space. A 70-character default is cut to
  // 63 characters and ended here.
  m_pDefault[sizeof m_pDefault - 1] = '\0';
}

}  // namespace sde
