// The abstract track's two strings.
#include "ITrack.h"

ITrack::~ITrack() = default;

const std::string& ITrack::GetName() { return m_strName; }
