/*
 * CRecordDataMng.cpp — engine tool 10: the data-file table, the schema of
 * the current map data set and the record tables made from it.
 */
#include "sde/CRecordDataMng.h"

#include "sde/CAutoOSMutex.h"
#include "sde/CDataFileTable.h"
#include "sde/CMapDataMng.h"
#include "sde/CRecordSchema.h"
#include "sde/CSDEControler.h"

namespace sde {

namespace {

// Keeps the process-wide data-file table and the schema of the current data set, and hands out
// record tables that point into that schema. GetTable and GetFormatCode take the mutex and call
// FollowDataSet first, which reloads the schema when the generation reported by CMapDataMng has
// changed. Replaced schemas are kept until the destructor, because tables and sets given out
// earlier still hold raw pointers into them.
constexpr int kSchemaSlot = 1;  // data.ad

IGIS_Tool* MakeRecordDataMng(CSDEControler* controller) {
  CRecordDataMng* mng = new CRecordDataMng(controller);
  if (mng && !mng->Init()) {
    delete mng;
    return nullptr;
  }
  return mng;
}

}  // namespace

CRecordDataMng::~CRecordDataMng() {
  delete m_pSchema;
  for (int i = 0; i < m_nRetired; ++i) delete m_pRetired[i];
  EngineHeapFree(m_pRetired);
  // Withdraws the process-wide table (its destructor does) with the files.
  delete m_pFiles;
}

unsigned CRecordDataMng::DataGeneration() const {
  const CMapDataMng* data =
      m_pControl ? static_cast<CMapDataMng*>(m_pControl->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  return data ? data->GetDataGeneration() : 0;
}

BOOL CRecordDataMng::LoadSchema() {
  m_nFormat = 100;
  m_pSchema = new CRecordSchema();
  if (!m_pSchema) return FALSE;
  const CMapDataMng* data =
      m_pControl ? static_cast<CMapDataMng*>(m_pControl->GetSysTool(EN_TOOL_MAPDATA)) : nullptr;
  // Neither mode: the block stays −1 (national map mode's paths).
  m_nBlockMode = -1;
  if (data && data->IsBaseMapLoad() == 1) m_nBlockMode = -2;
  // Tested last, so national mode wins when both modes report 1.
  if (data && data->IsNationMapLoad() == 1) m_nBlockMode = -1;
  m_pFiles->SetCurrentBlock(m_nBlockMode);
  // Noted before the load, so a failed load is not repeated until the generation changes.
  m_nGeneration = data ? data->GetDataGeneration() : 0;
  if (!m_pSchema->Load(m_pFiles, kSchemaSlot)) {
    delete m_pSchema;
    m_pSchema = nullptr;
    return FALSE;
  }
  unsigned a = 0, b = 0;
  m_pSchema->GetVersion(a, b);
  m_nFormat = GetRecordFormatCode(a, b);
  return TRUE;
}

// Runs once per object, even after a failure. The file table is published by SetShared after the
// schema has loaded, not before.
BOOL CRecordDataMng::Init() {
  if (m_pFiles) return FALSE;
  m_pFiles = new CDataFileTable();
  if (!m_pFiles || !m_pFiles->IsValid()) return FALSE;
  if (!LoadSchema()) return FALSE;
  CDataFileTable::SetShared(m_pFiles);
  return TRUE;
}

void CRecordDataMng::FollowDataSet() {
  if (!m_pFiles || DataGeneration() == m_nGeneration) return;
  if (m_pSchema) {
    // The larger array is allocated before anything changes, so a failure here leaves the old
    // schema and generation in use.
    CRecordSchema** grown =
        static_cast<CRecordSchema**>(EngineHeapAlloc(sizeof(CRecordSchema*) * (m_nRetired + 1)));
    if (!grown) return;  // try again on the next request
    for (int i = 0; i < m_nRetired; ++i) grown[i] = m_pRetired[i];
    grown[m_nRetired++] = m_pSchema;
    EngineHeapFree(m_pRetired);
    m_pRetired = grown;
    m_pSchema = nullptr;
  }
  m_pFiles->CloseIdleFiles();
  LoadSchema();  // on failure no table can be opened until the set changes again
}

CRecordTable CRecordDataMng::GetTable(int tableId, int block) {
  CAutoOSMutex lock(&m_mutex);
  FollowDataSet();
  // A negative id is refused before the cast, which would turn -1 into a huge unsigned id. An
  // unknown id still gives a CRecordTable, whose Open then fails.
  ST_RECORD_TABLE* entry = m_pSchema && tableId >= 0 ? m_pSchema->FindTable(static_cast<unsigned>(tableId)) : nullptr;
  return CRecordTable(entry, block);
}

CRecordTable CRecordTableHold::TableOf(CRecordDataMng* records, int tableId, int block) {
  if (records) return records->GetTable(tableId, block);
  return CRecordTable(nullptr, block);
}

CRecordTableHold::CRecordTableHold(CRecordDataMng* records, int tableId, int block)
    : m_table(TableOf(records, tableId, block)), m_nTableId(tableId) {}

int CRecordDataMng::GetFormatCode() {
  CAutoOSMutex lock(&m_mutex);
  FollowDataSet();
  return m_pSchema ? m_nFormat : 100;
}

void RegisterRecordDataTool() { CSDEControler::RegisterToolFactory(EN_TOOL_RECORDDATA, MakeRecordDataMng); }

void UnregisterRecordDataTool() { CSDEControler::RegisterToolFactory(EN_TOOL_RECORDDATA, nullptr); }

}  // namespace sde
