/*
 * CGIS_LoadForViewConfig.h — the style file "mapcfg.dat" (loader kind 5)
 * and the scale table.
 *
 * The style file is XML (read whole, parsed with RapidXml's default flags;
 * the root's name is not looked at):
 *
 *   <Scale count="N" values="v1,v2,..."/>            decimal count, floats
 *   <DayName bg="hex">                               background colour
 *     <Map id="dspMap">                              one group per display map
 *       <Layer id="n" | "n*m">                       ids n..m of that map
 *         <Pen border line count widths style/>      hex, hex, hex k, k widths
 *                                                    (absent when k = 0), style
 *         <Brush fill/>                              hex
 *         <Font text outline size style/>            hex, hex, dec, dec
 *   <DetailName>
 *     <Map id="dspMap">
 *       <Layer LayerID="n|n*m" [DataLevel="0..7"] GStart="s" gEnd aStart aEnd/>
 *
 * Only "Scale", "LayerID", "DataLevel" and "GStart" are looked up by name;
 * every other attribute is taken by position and every other element by
 * order.  The day and detail elements are named by the caller (1 to 32
 * characters; other names skip that element).
 *
 * Limits, so that a style file cannot overrun the tables it fills: at most
 * 50 scale values (pens and overlays describe 50 levels) and 50 widths per
 * pen; a scale table is the positive values read (at least one), else the
 * default 24 values; a range n*m is cut to the layer ids of the display
 * map; numbers saturate at their field's largest value; nesting deeper
 * than 64 elements is refused before parsing.
 *
 * The scale table is read from the first style file the engine run loads
 * (whatever that load's outcome) and changes afterwards only through
 * SetMapScale.  Until a table is held the getters install the default one.
 *
 * Errors: 2 file missing or unreadable, 3 not a well-formed style file,
 * 5 out of memory, 12 a named element or a required attribute missing,
 * 14 no path, or no root or name.  Entries applied before a failure stay.
 *
 * Threads: GUI thread.
 */
#ifndef SDE_CGIS_LOADFORVIEWCONFIG_H
#define SDE_CGIS_LOADFORVIEWCONFIG_H

#include "sde/IGIS_BaseMap.h"
#include "sde/IGIS_Tool.h"
#include "sde/vector.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}

namespace sde {

class CMapDataMng;
class CGIS_MapSetting;

class CGIS_LoadForViewConfig : public IGIS_Tool {
 public:
  static const int kMaxScales = 50;
  static const int kDefaultScaleCount = 24;
  static const unsigned long kDefaultBkColor = 0xD0F0F0;

  explicit CGIS_LoadForViewConfig(CMapDataMng* owner);
  ~CGIS_LoadForViewConfig() override;

  /* Loads the data set's mapcfg.dat (slot 42): the scale table (first load
   * only), the day element and the detail element.  1 on success. */
  int SetMapDisplayStyleXML(const char* dayName, const char* detailName, EnSysErrorCode& error);
  /* The same with a style file given by its engine path. */
  int SetMapCfgByPath(const char* path, const char* dayName, const char* detailName, EnSysErrorCode& error);

  unsigned char GetScaleCount();
  float* GetMapScale();
  /* Replaces the table with min(count, 50) values; ignored for count 0 or
   * no values. */
  void SetMapScale(unsigned char count, const float* values);
  unsigned long GetBkColor() const { return m_nBkColor; }
  void SetBkColor(unsigned long colour) { m_nBkColor = colour; }

 private:
  typedef rapidxml::xml_node<char> Node;

  int LoadFile(const char* path, const char* dayName, const char* detailName, EnSysErrorCode& error);
  int InitMapScaleXML(Node* root, const char* name, EnSysErrorCode& error);
  int InitMapDayXML(Node* root, const char* name, EnSysErrorCode& error);
  int InitMapDetailXML(Node* root, const char* name, EnSysErrorCode& error);
  bool InstallDefaultScales();
  CGIS_MapSetting* Setting() const;

  CMapDataMng* m_pOwner;
  unsigned char m_nScaleCount;
  float* m_pScales;
  unsigned long m_nBkColor;
};

/* Empties `bytes` and fills it with the whole file and a NUL byte; left
 * empty when the file cannot be opened or read.  1 when filled. */
int LoadTextFile(vector<unsigned char>& bytes, const char* path);

}  // namespace sde

#endif  // SDE_CGIS_LOADFORVIEWCONFIG_H
