/*
 * MSetString.h — replaces an owned string field by a copy of another text.
 * Every name, description, comment and annotation field of the features,
 * user maps, layers and data layers is set through it, and the route and
 * label code uses it too.
 *
 * The old string (if any) is freed with EngineHeapFree and the field set to
 * null; a non-null source is copied into a new engine-heap block of
 * (length + 1) characters.  When that block cannot be had the field stays
 * null.  The source may be the field's own string.
 *
 * Threads: re-entrant; the caller owns the field.
 */
#ifndef SDE_MSETSTRING_H
#define SDE_MSETSTRING_H

namespace sde {

void MSetString(wchar_t*& field, const wchar_t* text);
void MSetString(char*& field, const char* text);

}  // namespace sde

#endif  // SDE_MSETSTRING_H
