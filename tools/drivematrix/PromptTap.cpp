/*
 * PromptTap.cpp — see PromptTap.h.
 */
#include "PromptTap.h"

namespace drivematrix {

// inner_ takes the port installed now before this one replaces it; in the other order every
// forwarded call would come back here without end.
PromptTap::PromptTap() : inner_(RoadEnginePort()) { SetRoadEnginePort(this); }

PromptTap::~PromptTap() { SetRoadEnginePort(inner_); }

std::vector<std::wstring> PromptTap::Take() {
  std::vector<std::wstring> out;
  out.swap(spoken_);
  return out;
}

void PromptTap::Speak(const wchar_t* text) {
  if (text && text[0]) spoken_.push_back(text);
}

}  // namespace drivematrix
