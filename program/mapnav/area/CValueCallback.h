/*
 * CValueCallback.h — asking another object for one number: the area code's
 * callback object.
 *
 * Callers: the area polygon asks the area map for the ground distance of
 * one screen pixel (its thinning threshold); the area record stores hand a
 * callback over their progress to the progress box (CAreaStore).
 *
 * Units: whatever the function returns (metres for the pixel distance, a
 * fraction 0.0 to 1.0 for progress).
 *
 * Threads: Invoke runs on the caller's thread; the target must outlive the
 * callback.
 */
#ifndef PROGRAM_MAPNAV_AREA_CVALUECALLBACK_H
#define PROGRAM_MAPNAV_AREA_CVALUECALLBACK_H

#include <stdexcept>

/* Thrown by Invoke when the callback has no target. */
class CallbackException : public std::runtime_error {
 public:
  CallbackException() : std::runtime_error("value callback without a target") {}
};

class CValueCallback {
 public:
  virtual ~CValueCallback() = default;
  virtual double Invoke() = 0;
};

/* A target and a plain function of it. */
template <typename T>
class CValueCallbackOf : public CValueCallback {
 public:
  using Function = double (*)(T* target);

  CValueCallbackOf(T* target, Function function) : m_target(target), m_function(function) {}

  /* The function's value for the target; CallbackException without a
   * target (or without a function). */
  double Invoke() override {
    if (!m_target || !m_function) throw CallbackException();
    return m_function(m_target);
  }

 private:
  T* m_target;
  Function m_function;
};

#endif  // PROGRAM_MAPNAV_AREA_CVALUECALLBACK_H
