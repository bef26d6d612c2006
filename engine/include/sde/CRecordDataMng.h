/*
 * CRecordDataMng.h — engine tool 10: the record system of the loaded map
 * data set (the data-file table and the schema of "data.ad"), handing out
 * record tables by table id, and the data-format code of the search data.
 *
 * The controller makes it on the first request of tool 10; when Init fails
 * (no or damaged data.ad, no memory) the tool is deleted and the next
 * request tries again.  Its data-file table is the process-wide one while
 * it lives; destroying the tool withdraws it.
 *
 * The schema follows the map data set: when tool 5 has rebuilt its tables
 * since the schema was read (SetMapPath, the refresh), the next GetTable or
 * GetFormatCode closes the idle data files and reads the new set's data.ad.
 * Schemas read before stay allocated until the tool goes, so tables and
 * sets made from them keep valid entries.
 *
 * Threads: GetTable and GetFormatCode from any thread (the reload is
 * serialised by the tool's mutex).
 */
#ifndef SDE_CRECORDDATAMNG_H
#define SDE_CRECORDDATAMNG_H
#include "sde/COSMutex.h"
#include "sde/CRecordTable.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CDataFileTable;
class CRecordSchema;
class CSDEControler;

class CRecordDataMng : public IGIS_Tool {
 public:
  explicit CRecordDataMng(CSDEControler* controller) : m_pControl(controller) {}
  ~CRecordDataMng() override;

  BOOL Init();
  /* A closed table of the schema's table with that id (a null entry when
   * there is none) in `block` (−1, −2 or 0..99). */
  CRecordTable GetTable(int tableId, int block);
  /* 0: version 2.3, 1: version 3.0, 100: any other (or no schema). */
  int GetFormatCode();
  int GetBlockMode() const { return m_nBlockMode; }
  CRecordSchema* GetSchema() const { return m_pSchema; }

 private:
  /* Reads data.ad of the current data set into a new schema. */
  BOOL LoadSchema();
  void FollowDataSet();
  unsigned DataGeneration() const;

  CSDEControler* m_pControl;
  CRecordSchema* m_pSchema = nullptr;
  CDataFileTable* m_pFiles = nullptr;
  int m_nFormat = 100;
  int m_nBlockMode = -1;
  unsigned m_nGeneration = 0;
  COSMutex m_mutex;
  // Schemas of earlier data sets, kept for the tables still using them.
  CRecordSchema** m_pRetired = nullptr;
  int m_nRetired = 0;
};

void RegisterRecordDataTool();
void UnregisterRecordDataTool();

}  // namespace sde

#endif  // SDE_CRECORDDATAMNG_H
