/*
 * CProgressBox.h — the modal box that shows the progress of a background
 * operation (loading or saving a large store): a dark veil over the
 * screen, a bar and "text NN.N %".  One box for the whole program.
 *
 * Use: start the worker, Show(source, text) (returns when the source
 * reports 1.0 at a tick of the 500 ms application timer), wait for the
 * worker, then Show(nullptr, nullptr).  The back key cannot cancel it.
 * Threads: Show and the box on the GUI thread; the worker only writes its
 * progress source.
 */
#ifndef PROGRAM_SHELL_CPROGRESSBOX_H
#define PROGRAM_SHELL_CPROGRESSBOX_H

#include <atomic>

#include "CBaseWnd.h"

/* What the box reads: the progress of an operation, 0.0 at the start and
 * 1.0 when done. */
class IProgressSource {
 public:
  virtual ~IProgressSource() = default;
  virtual double GetProgress() = 0;
};

/* A progress value a worker thread writes and the GUI thread reads. */
class CProgressValue : public IProgressSource {
 public:
  double GetProgress() override { return m_value.load(std::memory_order_acquire); }
  void Set(double v) { m_value.store(v, std::memory_order_release); }

 private:
  std::atomic<double> m_value{0.0};
};

class CProgressBox : public CBaseWnd {
 public:
  static constexpr int kMaxText = 260;

  /* With a source: runs the box modally until the source reports
   * completion and returns the dialog's result.  Without one: ends a box
   * that runs and returns 0 at once. */
  static int Show(IProgressSource* source, const wchar_t* text);
  /* The one box (made on first use). */
  static CProgressBox* Instance();

  void SetSource(IProgressSource* source, const wchar_t* text);
  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  CProgressBox() : CBaseWnd(nullptr, -1) {}
  double Fraction();

  wchar_t m_text[kMaxText + 1] = L"";
  IProgressSource* m_pSource = nullptr;
};

#endif  // PROGRAM_SHELL_CPROGRESSBOX_H
