/*
 * CBarometerWnd.h — the barometer screen (window type 48): the pressure
 * history of the barometer service as a bar graph of pressure or
 * barometric height over time, eight time scales and eight value scales,
 * a cursor with a read-out of one sample, and the latest reading.  Its
 * menu starts and stops data collection, switches the graph's mode, opens
 * the barometer calibration and clears the history.  Not made without a
 * barometer service.
 *
 * The graph spans the 200 pixel columns before its end time T; paging
 * never moves T past now.  Left and right move the cursor (the step grows
 * by one per repeated move up to 8 and falls back to 1 on release); Up or
 * Down enter the scale mode (arrows change the scales, Return leaves it);
 * F1 and F2 change the time scale.  While recording, the 500 ms tick
 * refreshes the latest reading and the 17th tick after the last cursor
 * key hides the cursor.  Mode and scales are written back to the
 * settings when the screen goes.
 *
 * Units: times 100 ns since 1601, local; pressures Pa; heights metres
 * (shown in feet with the factor 3.28083 when the height unit is feet).
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CBAROMETERWND_H
#define PROGRAM_OUTDOOR_SCREENS_CBAROMETERWND_H

#include <cstdint>
#include <string>
#include <vector>

#include "BaroDB.h"
#include "CBaseWnd.h"

class CMultiText;

class CBarometerWnd : public CBaseWnd {
 public:
  enum : int { kModePressure = 679, kModeHeight = 680 };
  static constexpr int kScales = 8;
  static const int kSecondsPerPixel[kScales];
  static const int kPaPerPixel[kScales];
  static const double kMetresPerPixel[kScales];
  static constexpr int kLeft = 20, kRight = 220, kTop = 90, kBottom = 290, kAxis = 190;
  static constexpr float kFeetFactor = 3.28083f;

  /* One sample's bar: its column and its value offset above the axis. */
  struct Bar {
    int x;
    int width;
    int v;
  };
  /* The bars of samples (oldest first) walked from the newest down, the
   * newest ending at column 220 and time end; the result newest first. */
  static std::vector<Bar> Walk(const std::vector<const tagBaroSample*>& samples, int64_t end, int timeIndex,
                               int valueIndex, int mode, float factor);
  /* The label of one grid cell on each axis. */
  static std::wstring TimeCellLabel(int timeIndex);
  static std::wstring ValueCellLabel(int mode, int valueIndex, bool feet);

  CBarometerWnd(CUWnd* parent, int type);
  ~CBarometerWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnNotify(TNotifyMessage* msg) override;
  int CreateMenu() override;
  void OnMenuCommand(unsigned int command) override;

  void MoveCursorLeft();
  void MoveCursorRight();
  /* finer: one scale down, else one up; nothing past the ends. */
  void ChangeTimeScale(bool finer);
  void OnTick();
  /* The commands of the menu, in order. */
  std::vector<int> MenuCommands() const;

  int GetMode() const { return m_nMode; }
  int GetTimeIndex() const { return m_nTimeIndex; }
  int GetValueIndex() const { return m_nValueIndex; }
  int64_t GetEnd() const { return m_tEnd; }
  int GetCursor() const { return m_nCursor; }
  int GetCursorStep() const { return m_nStep; }
  int IsCursorShown() const { return m_bCursor; }
  int IsScaleMode() const { return m_bScaleMode; }
  int GetSampleCount() const { return static_cast<int>(m_samples.size()); }
  const std::vector<const tagBaroSample*>& GetSamples() const { return m_samples; }

 private:
  void LoadSamples();
  void Reload(int64_t end);
  void RefreshLatest(bool stamp);
  int SecondsPerPixel() const { return kSecondsPerPixel[m_nTimeIndex]; }
  void DrawBars(HDC hdc);
  void DrawGrid(HDC hdc);
  void DrawDoubleArrow(HDC hdc, int a, int b, int c, int d);
  void DrawTimeAxisLabel(HDC hdc);
  void DrawValueAxisLabel(HDC hdc);
  void DrawCursor(HDC hdc);
  void DrawCursorInfo(HDC hdc);
  void DrawStatus(HDC hdc);
  void DrawScaleSliders(HDC hdc);
  std::wstring StampText(int64_t time, bool seconds) const;

  int m_nMode = kModePressure;
  int m_nTimeIndex = 0;
  int m_nValueIndex = 0;
  int64_t m_tEnd = 0;
  std::vector<const tagBaroSample*> m_samples;
  int m_nCursor = -1;
  int m_nStep = 1;
  int m_bCursor = 0;
  int m_nHide = 0;
  int m_bScaleMode = 0;
  int m_bFullRedraw = 1;
  int m_bRecording = 1;
  tagBaroSample m_latest{};
  int m_nShownSecond = -1;
  float m_fFactor = 1.0f;
  bool m_bFeet = false;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hMemBmp = nullptr;
  HGDIOBJ m_hOldBmp = nullptr;
  HBITMAP m_hPanel = nullptr;
  CMultiText* m_pTitleBar = nullptr;
  int m_bCreated = 0;
};

/* A quarter turn of a 24-bit block (direction 1 or -1: width and height
 * exchanged, one way or the other); any other direction mirrors the rows.
 * A new block of width x height x 3 bytes (new[]; the caller deletes it),
 * null on failure. */
uint8_t* RotateRgb24(const uint8_t* pixels, int direction, int width, int height);

#endif  // PROGRAM_OUTDOOR_SCREENS_CBAROMETERWND_H
