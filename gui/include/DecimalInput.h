/*
 * DecimalInput.h — conversions between decimal degrees and sexagesimal
 * parts, used by the coordinate entry and by the program's displays.
 * Exported with C linkage.  Any thread.
 */
#ifndef GUI_DECIMALINPUT_H
#define GUI_DECIMALINPUT_H

extern "C" {
/* d = degrees truncated toward zero, m = |degrees - d| * 60.  Degrees that
 * are not finite or do not fit an int give d = 0, m = 0. */
__attribute__((visibility("default"))) void Double2DM(double degrees, int* d, double* m);
/* d as Double2DM; t = |degrees - d| * 60, m = t truncated, s = (t - m) * 60. */
__attribute__((visibility("default"))) void Double2DMS(double degrees, int* d, int* m, double* s);
/* out = d + k * m / 60, k = -1 for d < 1, else +1.  0 (out untouched) unless
 * 0 <= m < 60. */
__attribute__((visibility("default"))) int DM2Double(int d, double m, double* out);
/* out = d + k * m / 60 + k * s / 3600 with k as DM2Double.  0 (out
 * untouched) unless 0 <= m <= 59 and 0 <= s < 60. */
__attribute__((visibility("default"))) int DMS2Double(int d, int m, double s, double* out);
}

#endif  // GUI_DECIMALINPUT_H
