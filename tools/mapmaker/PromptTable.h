// PromptTable.h — the prompt-text table "data.v1" of a national set: one
// line "<key>:<text>" (code page 936, '\n' ends a line) for every text key
// the engine's manoeuvre classifier can produce, far (A-1-C), mid (A-2-C)
// and near (A-3-C); our own texts.
//
// Placeholders as the turn list fills them: in a by-name text the far and
// mid texts hold the distance "%s" and then the name "%s" (the name part
// written "驶入 %s", which the engine cuts off when there is no name), the
// near text only the name; the counted exits of families 15 and 16 hold
// the exit "%d" only, those of 17 and 18 the distance "%s" and the exit
// "%d" in the far and mid texts.
//
// The English table "data.v1.en" has the same keys and placeholders, the
// name part written " onto %s"; the engine picks the table of the
// interface's language at each prompt.
#ifndef MAPMAKER_PROMPTTABLE_H
#define MAPMAKER_PROMPTTABLE_H

#include <string>
#include <utility>
#include <vector>

#include "Writers.h"

namespace mapmaker {

// Every key with its text, in table order (by family, variant, far/mid/near),
// in Chinese or in English.
std::vector<std::pair<std::string, std::wstring>> PromptTableLines(bool english = false);
// The file: the lines encoded in code page 936.
Bytes WritePromptTable(bool english = false);

}  // namespace mapmaker

#endif  // MAPMAKER_PROMPTTABLE_H
