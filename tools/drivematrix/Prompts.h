/*
 * Prompts.h — what a spoken prompt names, read from its text as a driver
 * hears it, and whether that agrees with what the header shows: the
 * manoeuvre its turn picture stands for, at the distance under it.
 *
 * A prompt is read up to its first joint (a close second manoeuvre said
 * with the first: "、然后" / ", then ", "、通过隧道后" / ", after the
 * tunnel, ") and up to the road it names ("驶入" / " onto "): what is left
 * says the manoeuvre and, for a far or mid prompt, its distance ("前方1.2公里
 * 后右转", "In 500 feet, turn right").  The guidance's own fixed prompts
 * (the start's "drive N to the destination", "arrived", "straight on until
 * the next prompt") name no manoeuvre.
 *
 * Agreement: the prompt's manoeuvre is the picture's (keep and bear left
 * or right also agree with straight on, which the picture shows where a
 * motorway is kept to one side); a distance said lies within the
 * rounding of the unit it is said in and a tenth of the header's distance
 * (at least 25 m) of it; a prompt without a distance is a near one, said
 * within 350 m (the widest near band is 300 m), and one saying "now"
 * within 30 m.
 *
 * Units: metres.  Threads: pure.
 */
#ifndef TOOLS_DRIVEMATRIX_PROMPTS_H
#define TOOLS_DRIVEMATRIX_PROMPTS_H

#include <string>

namespace drivematrix {

enum class Manoeuvre { None, Straight, Left, Right, UTurn, Roundabout, Arrive };
const char* ManoeuvreName(Manoeuvre m);

struct Prompt {
  Manoeuvre what = Manoeuvre::None;
  bool soft = false;   // keep or bear to a side
  bool now = false;    // "now": where the car is
  double metres = -1;  // the distance said; −1 none
  double step = 0;     // the rounding of the distance said, metres
};

/* What a prompt in either language names. */
Prompt ReadPrompt(const std::wstring& text);
/* The manoeuvre of a turn picture (the guidance's turn icon 0-12); None
 * for no picture (−1). */
Manoeuvre PictureManoeuvre(int mark);
/* Whether the prompt names the manoeuvre the picture `mark` shows (−1: no
 * picture shown); a prompt that names none agrees with anything. */
bool SameManoeuvre(const Prompt& prompt, int mark);
/* Whether the prompt's distance (or its being a near or "now" prompt)
 * agrees with the header's `shown` metres. */
bool InBand(const Prompt& prompt, double shown);

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_PROMPTS_H
