/*
 * TableTrig.h — the engine's table sine and cosine.
 *
 * Used where speed matters more than precision: rotated text (CSdeFont),
 * the map view's rotation, route arrows, area figures and the turn angles
 * of follow-track navigation.  One 256-entry
 * single-precision sine table covers a full turn, so the resolution is
 * 1/256 turn (1.40625°) and values are those of the nearest table angle.
 *
 * Angles are radians, any sign and size; a non-finite angle reads entry 0.
 *
 * Threads: the tables are built once, on first use or by InitTableTrig, under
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

/* The arc-sine table: 256 single-precision values, entry i = asin(-1 + i/128)
 * (entry 0 is -π/2, entry 128 is 0). */
const float* AsinTable();

}  // namespace sde

#endif  // SDE_TABLETRIG_H
