/*
 * TableTrig.h — the engine's table sine and cosine.
 *
 * Used where speed matters more than precision: rotated text (CSdeFont),
 * the map view's rotation, route arrows and area figures.  One 256-entry
 * single-precision sine table covers a full turn, so the resolution is
 * 1/256 turn (1.40625°) and values are those of the nearest table angle.
 *
 * Angles are radians, any sign and size; a non-finite angle reads entry 0.
 *
 * Threads: the table is built once, on first use or by InitTableTrig, under
 * the C++ run time's static-initialisation guard; afterwards it is only read,
 * so every function may be called from any thread.
 */
#ifndef SDE_TABLETRIG_H
#define SDE_TABLETRIG_H

namespace sde {

/* Builds the table now (the engine controller calls it at start-up so the
 * first frame does not pay for it).  Later calls do nothing. */
void InitTableTrig();

/* Table sine and cosine: the angle in single precision × 256/2π, rounded to
 * the nearest integer (ties to even); its low 8 bits index the table (for
 * the cosine after adding 64, a quarter turn). */
double TableSin(double radians);
double TableCos(double radians);

}  // namespace sde

#endif  // SDE_TABLETRIG_H
