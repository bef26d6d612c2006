/*
 * CAdditionMap.h — the additional maps (the engine's terrain files) as the
 * screens and the module group see them: count, names, show switch, and
 * the index of a name.
 *
 * The engine's terrain list answers the questions through a table of
 * functions: by default the engine's own (VL_MapData_GetTerrainCount …),
 * which find no map until the engine has started.  Tests install fakes
 * with SetTerrainFunctions; a null table restores the engine's.  All
 * members run on the GUI thread.
 */
#ifndef NAVIGATION_CADDITIONMAP_H
#define NAVIGATION_CADDITIONMAP_H

/* The engine's terrain-file functions behind CAdditionMap, with the
 * engine's signatures; any entry may be null (the operation then finds no
 * map). */
struct ST_ADDITION_MAP_FUNCS {
  /* Number of terrain files found. */
  int (*GetCount)();
  /* Copies the code page 936 name of file `index` with its NUL into buffer
   * when it is shorter than size: 1, else 0. */
  int (*GetName)(int index, char* buffer, int size);
  /* Shows (1) or hides (0) file `index`; 0 when there is none. */
  int (*SetShow)(int index, int show);
  /* Index of the first file named exactly `name`: 1, else 0 with index
   * untouched. */
  int (*FindName)(const char* name, int& index);
};

class CAdditionMap {
 public:
  /* Installs the terrain functions (the table is copied); null restores
   * the engine's. */
  static void SetTerrainFunctions(const ST_ADDITION_MAP_FUNCS* funcs);

  /* Number of additional maps; 0 without the terrain functions. */
  static int GetMapCount();
  /* Copies map `index`'s name with its NUL into name; 0 when the index is
   * out of range, the buffer is missing or the name does not fit (its
   * length is not below size), else 1. */
  static int GetMapName(int index, char* name, int size);
  /* Shows or hides map `index`; 0 when out of range, else 1. */
  static int SetMapShow(int index, int show);
  /* Index of the map named exactly `name`; 1 when found, else 0 with
   * index untouched. */
  static int GetMapIndex(const char* name, int& index);
};

#endif  // NAVIGATION_CADDITIONMAP_H
