/*
 * CTurnListBuilder.h — the turn list of a calculated path: one
 * ST_TURN_INFO per manoeuvre the driver is told about, with its kind,
 * direction, exit number, road name, leg length, close-follow flag and
 * the far, mid and near prompt texts.
 *
 * CGIS_NetworkPath::CalcuatePathTurnList runs it after the path assembly.
 * Each manoeuvre point (guidance node or way-point mark) is classified
 * into three text keys (ManoeuvreKeys.h), its texts are looked up in the
 * data set's "data.v1" and in its English table "data.v1.en" and
 * completed with the road name or exit number (the English ones kept in
 * pEnText, beside the Chinese ones);
 * the distance placeholder "%s" of the far and mid texts stays for the
 * voice prompts.  Roundabouts and chains of linked roads are one entry
 * from the sequence start to its exit.
 *
 * Entries, their texts, sign texts and copies of voice records come from
 * the path's pool; lengths are metres; texts are wchar_t Unicode.
 *
 * Threads: runs on the route calculation's thread; the text table is read
 * once per build.
 */
#ifndef SDE_ROUTING_CTURNLISTBUILDER_H
#define SDE_ROUTING_CTURNLISTBUILDER_H

#include "sde/CGIS_NetworkPath.h"

namespace sde {

/* Builds the turn list of `path` with the prompt texts of `textFile`
 * (device path of a "data.v1", its English table the same path with ".en"
 * appended; null: slot 34 of the engine's data-file table).  Returns 1 with the pool array and its count; 0 without an
 * entry (list null, count 0), and then error 5 when the pool ran out. */
int BuildTurnList(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode& error,
                  const char* textFile);

/* The engine's own builder (the map data set's texts). */
int BuildPathTurnList(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode& error);

}  // namespace sde

#endif  // SDE_ROUTING_CTURNLISTBUILDER_H
