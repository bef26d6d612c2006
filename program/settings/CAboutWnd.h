/*
 * CAboutWnd.h — the About screen (window type 41): device name, maker,
 * legal notice, serial number, program version, map data version and
 * system version, gathered once when the screen is made and painted as
 * text.  Any source may be missing; its line then stays empty (or shows
 * only its label) and the screen still opens.
 *
 * Sources: the program's version record (GetExeVersion); "AboutInfo.ini"
 * (UTF-16, found through the device-file locator) whose section "0804",
 * or "0409" with the English interface, may replace the device name
 * (key "Machine") and the maker ("Company"); "\APP\SN.txt"; the map-file
 * header (ReadMapVersion); the registry's Ident/Desc.  On a multi-system
 * receiver (module kind 2) "BD" follows the fourth character of the device
 * name (a shorter name stays as it is).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CABOUTWND_H
#define PROGRAM_SETTINGS_CABOUTWND_H

#include <array>
#include <cstddef>
#include <string>

#include "CBaseWnd.h"

class CMultiText;

class CAboutWnd : public CBaseWnd {
 public:
  /* Finds a per-device data file (program folder with the device's
   * prefix, else the common data path); installed by the start-up. */
  using DeviceFileFn = void (*)(const wchar_t* file, wchar_t* out, size_t capacity);
  static void SetDeviceFileLocator(DeviceFileFn fn);

  CAboutWnd(CUWnd* parent, int type);
  ~CAboutWnd() override;

  int Paint(HDC hdc) override;
  int Create(CWidget* owner, const RECT& rect) override;
  /* The title, then the lines in the order drawn. */
  void Describe(TWidgetTexts& out) override;

  /* Replaces name and maker from "AboutInfo.ini"; whether it loaded. */
  static bool ReadAboutInfo(std::wstring& name, std::wstring& maker);
  /* "BD" after the fourth character of a name of four or more. */
  static std::wstring WithBeidouMark(const std::wstring& name);

  const std::wstring& DeviceName() const { return m_name; }
  const std::wstring& Maker() const { return m_maker; }
  const std::wstring& LegalNotice() const { return m_legal; }
  const std::wstring& SerialLine() const { return m_serial; }
  const std::wstring& ProgramLine() const { return m_program; }
  const std::wstring& MapLine() const { return m_map; }
  const std::wstring& SystemLine() const { return m_system; }
  /* Top of each line in the last paint, in the order drawn. */
  const int* LineTops() const { return m_tops; }

 private:
  std::array<const std::wstring*, 7> Lines() const;

  CMultiText* m_pTitleBar = nullptr;
  bool m_bCreated = false;
  std::wstring m_system, m_map, m_program, m_maker, m_legal, m_name, m_serial;
  int m_tops[7] = {};
};

#endif  // PROGRAM_SETTINGS_CABOUTWND_H
