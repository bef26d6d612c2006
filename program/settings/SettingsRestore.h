/*
 * SettingsRestore.h — the factory values of every settings group, the
 * restore entry that the settings screens share in their menu, the
 * confirmation question, and the whole-device reset.
 *
 * Each group restore writes its factory values through the CControlCenter
 * setters and ends with SaveConfig; its result is that save's (0 written,
 * -1 not), 0 without a settings facade.  A Config.xml the settings
 * store could not load is never overwritten (the store refuses every
 * write), so a restore then changes nothing on disk.  No restore touches
 * the user database, the search history, the track folders or the
 * live-track log.
 *
 * What a restore needs beyond the settings (the question boxes, the main
 * frame's language and restart message, the navigation session, the
 * receiver, the NMEA forwarding, the window manager) goes through
 * IRestorePorts, so tests can record it.
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_SETTINGSRESTORE_H
#define PROGRAM_SETTINGS_SETTINGSRESTORE_H

#include <functional>
#include <string>
#include <vector>

#include "CWndMng.h"

class CUWnd;
class INaviSession;

/* Command id (and string id) of the settings screens' one menu entry. */
constexpr int kRestoreCommand = 763;
/* Message that ends the program with the code in lParam (1: restart). */
constexpr unsigned kRestartMessage = 1086;

class IRestorePorts {
 public:
  virtual ~IRestorePorts() = default;
  /* A question with OK and Cancel, no time-out, of resource strings
   * (title 0: none): the button pressed (1 OK, 8 Cancel, 0 no box). */
  virtual int Ask(int titleId, int textId) = 0;
  /* The language id the program runs in (the main frame's). */
  virtual int RunningLanguage() = 0;
  /* Posts message 1086 with wParam 0 and lParam 1 to the main frame. */
  virtual void PostRestart() = 0;
  virtual INaviSession& Navigation() = 0;
  /* The receiver library's GPSStart, SetSbas and SetLocationSystemMask. */
  virtual void StartReceiver() = 0;
  virtual void SetSbas(int on) = 0;
  virtual void SetLocationSystemMask(int mask) = 0;
  /* Receiver kind found at start-up (2: a multi-system receiver). */
  virtual int ModuleKind() = 0;
  /* Re-applies the NMEA forwarding from the stored interface settings. */
  virtual void ApplyNmeaOutput() = 0;
  /* The program's window manager, or null. */
  virtual CWndMng* WndMng() = 0;
};

/* A resource-pack string (at most 127 characters; empty when the pack
 * lacks it), for the screens that build their own texts. */
std::wstring SettingsString(int id);

/* Installs the ports (null: the program's own). */
void SetRestorePorts(IRestorePorts* ports);
IRestorePorts& RestorePorts();
/* The program's ports apply the NMEA forwarding through this (the
 * start-up's routine, installed by the program); none: nothing happens. */
void SetNmeaOutputHook(std::function<void()> hook);

/* The settings screens' CreateMenu: one entry "restore default settings"
 * (command 763), invalidates the screen; 1. */
int CreateRestoreDefaultsMenu(CUWnd* screen);
/* Asks whether to restore the default settings; 1 when confirmed. */
int ConfirmRestoreDefaults();

int RestoreDisplayDefaults();
/* Also re-applies the NMEA forwarding after the save. */
int RestoreInterfaceDefaults();
int RestoreAlarmDefaults();
/* Zone index 8 also moves the program clock's zone. */
int RestoreTimeDefaults();
int RestoreMapDefaults();
int RestoreCompassSwitchDefaults();
/* The four coordinate bases 3, 2, 1, 0; base 0 is active afterwards. */
int RestoreCoordinateDefaults();
int RestoreUnitDefaults();
int RestoreSoundDefaults();
int RestoreInputDefaults();
int RestoreBarometerDefaults();
/* The page cycle: the main menu, then the GNSS status page; 1. */
int RestorePageOrderDefaults();
/* The factory page cycle on a page list, not stored: every page but the
 * main menu and the GNSS status page leaves the cycle, the main menu
 * before the status page. */
void ResetPageCycle(std::vector<CWndMng::Entry>& pages);
/* The system group with its language and recalculation questions and the
 * receiver restart; saves and returns the save's result when save is
 * nonzero, else 0. */
int RestoreSystemDefaults(int save);
/* The whole-device reset: every group but the map and compass-switch
 * groups, then one save; that save's result. */
int RestoreAllDefaults();

/* The group restore of a settings screen's window type (the settings
 * menu's is the whole-device reset); null for a type without one. */
using RestoreFn = int (*)();
RestoreFn RestoreOfWndType(int type);

#endif  // PROGRAM_SETTINGS_SETTINGSRESTORE_H
