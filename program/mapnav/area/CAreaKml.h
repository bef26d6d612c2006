/*
 * CAreaKml.h — the area record store over KML files on the memory card, and
 * the exchange that copies a record from the user database to the card.
 *
 * Callers: the saved-records screen (ExchangeWithCard).  Only Load (read a
 * file) and Save (write one) do anything; Count, List, Delete and DeleteAll
 * return 0.
 *
 * File, as written ("\<folder>\<name>.kml", UTF-8, lines end in LF,
 * indentation in tabs):
 *
 *   <?xml version="1.0" encoding="UTF-8"?>
 *   <kml xmlns="http://www.opengis.net/kml/2.2">
 *   <Document>
 *   	<Placemark>
 *   		<name>20260101120000</name>
 *   		<ExtendedData>
 *   			<Data name="count">          point count       "%d"
 *   				<value>3</value>
 *   			</Data>
 *   			… "length" ("%.2f" m), "area" ("%.2f" m²), "unit" (the area
 *   			unit setting, "%d"), "externd" (extent in map units,
 *   			"%d %d %d %d": minimum x, minimum y, maximum x, maximum y)
 *   		</ExtendedData>
 *   		<Polygon>
 *   			<outerBoundaryIs>
 *   				<LinearRing>
 *   					<coordinates>lon,lat,alt lon,lat,alt … first point again
 *   					</coordinates>
 *   ...closing tags
 *
 * Coordinates are the stored floats printed "%f,%f,%f " (degrees, metres).
 * The ring is closed (its first point repeated); "count" stays the number
 * of collected points, so a reader taking count tuples reads them back.
 *
 * Reading: at most 64 MiB, well-formed UTF-8, nested at most 64 elements;
 * the Placemark is the first one under kml/Document, also inside Folders.
 * Tuples are separated by whitespace, numbers within a tuple by commas (a
 * missing altitude reads 0).  A position outside ±180°/±90° or not finite
 * refuses the file (GetError names the Placemark).  Without "count" every tuple is read; a count
 * above 50 000 is refused.  The extent is recomputed; so are length and
 * area, but a file carrying both "length" and "area" shows those where its
 * points could have given them within their rounding
 * (CAreaPolygon::KeepSavedFigures): they were measured on the unrounded
 * positions, which the float points printed to six decimals no longer hold.
 *
 * Names: the record name becomes the file name through the track file-name
 * rule (sde::TrackFileStem), so no name leads out of the card folder; it is
 * written into the file as UTF-8 with XML escapes.
 *
 * Threads: Load and Save run on the store's worker (CAreaStore);
 * ExchangeWithCard on the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_AREA_CAREAKML_H
#define PROGRAM_MAPNAV_AREA_CAREAKML_H

#include <string>
#include <vector>

#include "CAreaStore.h"

class CAreaKml : public CAreaStore {
 public:
  static constexpr size_t kMaxFileBytes = 64u << 20;
  static constexpr int kMaxDepth = 64;
  static constexpr int kFolderChars = 264;

  /* The store, made on first use (folder not set). */
  static CAreaKml* Instance();
  static void Release();

  CAreaKml();
  ~CAreaKml() override;

  /* The card folder the files go to (the card root name, no separators);
   * at most 263 characters are kept. */
  void SetFolder(const wchar_t* folder);
  const wchar_t* GetFolder() const { return m_folder; }

  int Count() override { return 0; }
  int List(std::vector<std::wstring>&) override { return 0; }
  int Load(const wchar_t* path, CAreaPolygon* polygon) override { return ReadKml(path, polygon); }
  [[nodiscard]] int Save(const wchar_t* name, CAreaPolygon* polygon) override { return WriteKml(name, polygon); }
  [[nodiscard]] int Delete(const wchar_t*) override { return 0; }
  [[nodiscard]] int DeleteAll() override { return 0; }

  /* Writes "\<folder>\<name>.kml" (replaced atomically).  1 when written;
   * 0 for a polygon of fewer than 3 points, a refused name or a failed
   * write (no card, write-protected card). */
  [[nodiscard]] int WriteKml(const wchar_t* name, CAreaPolygon* polygon);
  /* Reads the file at a device path into an empty polygon; 1 when more
   * than one point was read, 0 for anything it cannot use. */
  int ReadKml(const wchar_t* path, CAreaPolygon* polygon);

  /* Device path of the file a record name is written to; empty when the
   * name is refused. */
  std::wstring FilePath(const wchar_t* name) const;

  /* Loads the record name from the user-data store and writes it as KML to
   * the card root, each half on a worker behind the progress box.  1 when
   * the file was written, else 0. */
  static int ExchangeWithCard(const wchar_t* name);

  /* Why the last ReadKml refused a file whose positions it could not use
   * (a longitude beyond ±180°, a latitude beyond ±90° or a number that is
   * not finite), naming the Placemark; empty otherwise.  Also written to
   * the trace log. */
  const std::string& GetError() const { return m_error; }

 private:
  static CAreaKml* s_instance;
  wchar_t m_folder[kFolderChars];
  std::string m_error;
};

#endif  // PROGRAM_MAPNAV_AREA_CAREAKML_H
