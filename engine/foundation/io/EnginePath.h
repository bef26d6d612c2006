/*
 * EnginePath.h — the engine's path limits and the checked copies that put
 * paths into fixed buffers.
 *
 * Engine paths are code page 936 text of at most 259 characters; the
 * platform takes wide paths of at most 259 units.  Every helper refuses a
 * path that does not fit (returns false and leaves an empty buffer) instead
 * of cutting it, so a long path never opens a different, shorter one.
 *
 * Threads: pure functions.
 */
#ifndef SDE_FOUNDATION_ENGINEPATH_H
#define SDE_FOUNDATION_ENGINEPATH_H

#include <cstddef>

namespace sde {

/* Capacity of a path buffer including the NUL. */
constexpr size_t kMaxEnginePath = 260;

/* Code page 936 path to a wide path of at most kMaxEnginePath - 1 units. */
bool MbPathToWide(const char* path, wchar_t (&out)[kMaxEnginePath]);

/* Joins parts (null parts count as empty) into out; false when the result
 * needs more than kMaxEnginePath - 1 bytes. */
bool JoinEnginePath(char (&out)[kMaxEnginePath], const char* a, const char* b, const char* c = nullptr);

}  // namespace sde

#endif  // SDE_FOUNDATION_ENGINEPATH_H
