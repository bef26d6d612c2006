/*
 * CTurnListBuilder.cpp — see CTurnListBuilder.h.
 *
 * The list build walks the path once: an entry is built from the point
 * after the previous entry's end, its leg length gathers the lengths of
 * the nodes and marks up to its manoeuvre (for a counted exit, up to the
 * sequence start), and it joins the list when the walk reaches its end.
 */
#include "CTurnListBuilder.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "ManoeuvreKeys.h"
#include "PromptText.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/GeoLine.h"

namespace sde {

namespace {

bool IsMark(const CGIS_Pathpoint* p) {
  const tagENPATHPOINTTYPE t = p->GetPathpointType();
  return t == EN_PATHPT_START || t == EN_PATHPT_VIA || t == EN_PATHPT_DEST;
}
bool IsNode(const CGIS_Pathpoint* p) { return p->GetPathpointType() == EN_PATHPT_NODE; }
/* A node or an intermediate or destination mark: a point that carries a
 * manoeuvre and a length from the one before. */
bool IsStop(const CGIS_Pathpoint* p) {
  const tagENPATHPOINTTYPE t = p->GetPathpointType();
  return t == EN_PATHPT_NODE || t == EN_PATHPT_VIA || t == EN_PATHPT_DEST;
}
CGIS_PathpointNode* AsNode(CGIS_Pathpoint* p) { return static_cast<CGIS_PathpointNode*>(p); }
CGIS_PathpointMark* AsMark(CGIS_Pathpoint* p) { return static_cast<CGIS_PathpointMark*>(p); }

/* Exit text form from the keys: 1 for the families 15/16 (by exit
 * number), 2 for 17/18 (distance and exit number), else 0. */
int ExitForm(const ST_MANOEUVRE_KEYS& k) {
  auto any = [&](const char* a, const char* b, const char* c) {
    return !std::strcmp(k.szFar, a) || !std::strcmp(k.szMid, b) || !std::strcmp(k.szNear, c);
  };
  if (any("15-1-1", "15-2-1", "15-3-1") || any("16-1-1", "16-2-1", "16-3-1")) return 1;
  if (any("17-1-1", "17-2-1", "17-3-1") || any("18-1-1", "18-2-1", "18-3-1")) return 2;
  return 0;
}

bool IsArrival(const ST_MANOEUVRE_KEYS& k) {
  auto oneOf = [](const char* key, const char* a, const char* b) { return !std::strcmp(key, a) || !std::strcmp(key, b); };
  return oneOf(k.szFar, "24-1-1", "24-1-2") && oneOf(k.szMid, "24-2-1", "24-2-2") &&
         oneOf(k.szNear, "24-3-1", "24-3-2");
}

class CTurnListBuilder {
 public:
  CTurnListBuilder(CGIS_NetworkPath* path, const char* textFile)
      : m_pPath(path),
        m_pPool(path->GetPathMemoryManage()),
        m_pPoints(path->GetPathPointList()),
        m_nPoints(path->GetPathPointCount()),
        m_pTextFile(textFile) {}

  bool OutOfMemory() const { return m_bNoMemory; }

  /* The list build; false without an entry. */
  bool Run(ST_TURN_INFO**& list, int& count);

 private:
  CGIS_NetworkPath* m_pPath;
  CPathMemoryManage* m_pPool;
  CGIS_Pathpoint** m_pPoints;
  int m_nPoints;
  const char* m_pTextFile;
  CPromptTextTable m_tables[kPromptLanguages];
  bool m_bNoMemory = false;

  ST_VOICE_NODE* m_pNode = nullptr;
  ST_VOICE_RUT* m_pPrevRut = nullptr;
  ST_VOICE_RUT* m_pCurRut = nullptr;
  // Texts of the entry being built, before completion, in each language.
  std::wstring m_texts[kPromptLanguages][3];

  void ClearTexts() {
    for (auto& language : m_texts)
      for (std::wstring& t : language) t.clear();
  }

  ST_TURN_INFO* NewEntry() {
    ST_TURN_INFO* t = m_pPool ? m_pPool->AllocTurnInfo() : nullptr;
    if (!t) m_bNoMemory = true;
    return t;
  }
  wchar_t* PoolText(const std::wstring& text) {
    wchar_t* copy = static_cast<wchar_t*>(m_pPool->Alloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) {
      m_bNoMemory = true;
      return nullptr;
    }
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }
  wchar_t* PoolText(const wchar_t* text) { return text ? PoolText(std::wstring(text)) : nullptr; }
  ST_VOICE_NODE* VNode(CGIS_Pathpoint* p) {
    ST_VOICE_NODE* n = IsNode(p) ? AsNode(p)->GetVNodeInfo(m_pPool) : AsMark(p)->GetVNodeInfo(m_pPool);
    if (!n) m_bNoMemory = true;
    return n;
  }
  ST_VOICE_RUT* VRut(CGIS_Pathpoint* p) {
    ST_VOICE_RUT* r = IsNode(p) ? AsNode(p)->GetVRutInfo(m_pPool) : AsMark(p)->GetVRutInfo(m_pPool);
    if (!r) m_bNoMemory = true;
    return r;
  }
  const wchar_t* MarkName(CGIS_Pathpoint* p) {
    CGIS_WayPoint* wp = AsMark(p)->GetWayPoint();
    return wp ? wp->GetWPAnnoation() : nullptr;
  }

  void LookupTexts(const ST_MANOEUVRE_KEYS& keys) {
    for (int language = 0; language < kPromptLanguages; ++language) {
      CPromptTextTable& table = m_tables[language];
      if (!table.IsLoaded()) {
        if (!m_pTextFile)
          table.LoadFromMapData(language);
        else if (language == kPromptEnglish)
          table.Load(EnglishTablePath(m_pTextFile).c_str());
        else
          table.Load(m_pTextFile);
      }
      table.Lookup(keys.szFar, keys.szMid, keys.szNear, m_texts[language]);
    }
  }

  bool Build(int k, ST_TURN_INFO* entry);
  /* The destination rule; `arrivalOnly`: the mark gives its arrival
   * entry or none, whatever its roads. */
  bool BuildDestination(int k, ST_TURN_INFO* entry, bool arrivalOnly = false);
  void AddSide(int index);
  void Complete(ST_TURN_INFO* entry);
  /* The completed far, mid and near texts of one language; false when
   * the entry has none in it. */
  bool CompleteTexts(const ST_TURN_INFO* entry, int language, std::wstring out[3]);
  /* c and b of the list build: where the entry ends and where its leg
   * closes. */
  static void Ends(const ST_TURN_INFO* e, int& c, int& b) {
    c = e->byExitNum ? e->nEndIndex : e->nIndex;
    b = e->byExitNum ? e->nIndex : -1;
  }
};

/* The way point's side of the road at an arrival mark: the direction from
 * the first earlier point at another position to the mark.  When every
 * point before the mark sits at its position no side is added. */
void CTurnListBuilder::AddSide(int index) {
  CGIS_Pathpoint* mark = m_pPoints[index];
  if (!IsMark(mark)) return;
  CGIS_WayPoint* wp = AsMark(mark)->GetWayPoint();
  if (!wp) return;
  const ST_GEO_PTXY at = mark->GetPathpointPosition();
  int j = index - 1;
  while (j >= 0) {
    const ST_GEO_PTXY p = m_pPoints[j]->GetPathpointPosition();
    if (p.x != at.x || p.y != at.y) break;
    --j;
  }
  if (j < 0) return;
  const ST_GEO_PTXY from = m_pPoints[j]->GetPathpointPosition();
  const ST_GEO_PTXY target = wp->GetWPPosition();
  const int side = PointSide(from.x, from.y, at.x, at.y, target.x, target.y);
  if (side == 0) return;
  for (int language = 0; language < kPromptLanguages; ++language) {
    const PromptWords& words = PromptWordsOf(language);
    const wchar_t* suffix = side < 0 ? words.leftSide : words.rightSide;
    // Only to texts that exist: a side alone is no prompt.
    for (std::wstring& t : m_texts[language])
      if (!t.empty()) t += suffix;
  }
}

bool CTurnListBuilder::BuildDestination(int k, ST_TURN_INFO* entry, bool arrivalOnly) {
  CGIS_Pathpoint* mark = m_pPoints[k];
  m_pPrevRut = m_pCurRut;
  m_pNode = VNode(mark);
  m_pCurRut = VRut(mark);
  if (!m_pNode || !m_pCurRut) return false;
  ST_MANOEUVRE_KEYS keys;
  if (arrivalOnly) {
    // The arrival keys by the side code, as the classifier's last rule.
    if (m_pNode->byCode[6] != 25) return false;
    const int variant = m_pNode->byCode[7] == 27 ? 1 : 2;
    std::snprintf(keys.szFar, sizeof keys.szFar, "24-1-%d", variant);
    std::snprintf(keys.szMid, sizeof keys.szMid, "24-2-%d", variant);
    std::snprintf(keys.szNear, sizeof keys.szNear, "24-3-%d", variant);
  } else if (!ClassifyManoeuvre(m_pNode, m_pPrevRut, m_pCurRut, keys)) {
    return false;
  }
  LookupTexts(keys);
  entry->byDirection = m_pNode->byCode[1];
  entry->byKind = static_cast<uint8_t>(m_pNode->byCode[7] - 26);
  if (IsArrival(keys) && m_pNode->byCode[6] == 25) {
    entry->byKind = 5;
    AddSide(k);
  }
  entry->pRutName = PoolText(MarkName(mark));
  entry->nIndex = m_nPoints - 1;
  entry->byNodeClass = m_pNode->byCode[3];
  return true;
}

bool CTurnListBuilder::Build(int k, ST_TURN_INFO* entry) {
  ClearTexts();
  if (k < 0 || k >= m_nPoints) return false;
  CGIS_Pathpoint* first = m_pPoints[k];
  if (first->GetPathpointType() == EN_PATHPT_START) {
    m_pNode = nullptr;
    m_pPrevRut = nullptr;
    m_pCurRut = VRut(first);
    if (m_nPoints <= 2) m_pPrevRut = m_pCurRut;
  } else if (first->GetPathpointType() == EN_PATHPT_DEST) {
    return BuildDestination(k, entry);
  }

  for (int i = k; i < m_nPoints && !m_bNoMemory; ++i) {
    CGIS_Pathpoint* p = m_pPoints[i];
    if (!IsStop(p)) continue;
    if (IsNode(p) && AsNode(p)->GetVoiceValid() == 0) continue;
    m_pNode = VNode(p);
    m_pPrevRut = m_pCurRut;
    m_pCurRut = VRut(p);
    if (!m_pNode || !m_pCurRut) return false;

    // A roundabout or a chain of linked roads: one manoeuvre from here to
    // the point that leaves it.
    const int start = i;
    int largestOrder = 0;
    int counted = 0;
    const wchar_t* name = nullptr;
    bool sequence = false;
    if (m_pCurRut->byCode[1] == 9 || m_pNode->byCode[8] == 29) {
      sequence = true;
      if (IsNode(p)) largestOrder = AsNode(p)->GetRMOrder();
      int j = i + 1;
      for (; j < m_nPoints; ++j) {
        CGIS_Pathpoint* q = m_pPoints[j];
        if (!IsStop(q)) continue;
        m_pNode = VNode(q);
        m_pCurRut = VRut(q);
        if (!m_pNode || !m_pCurRut) return false;
        ++counted;
        if (IsNode(q) && AsNode(q)->GetRMOrder() > largestOrder) largestOrder = AsNode(q)->GetRMOrder();
        if (m_pCurRut->byCode[1] == 10 || m_pNode->byCode[6] == 25) break;
      }
      if (j >= m_nPoints) j = m_nPoints - 1;
      i = j;
      entry->nEndIndex = i;
      name = IsNode(m_pPoints[i]) ? AsNode(m_pPoints[i])->GetRutAnno() : MarkName(m_pPoints[i]);
    }
    p = m_pPoints[i];
    ST_VOICE_NODE* classified = m_pNode;
    ST_VOICE_NODE* copy = nullptr;
    if (counted > 0) {
      copy = m_pPool->AllocVoiceNode();
      if (!copy) {
        m_bNoMemory = true;
        return false;
      }
      *copy = *m_pNode;
      copy->byCode[1] = 255;
      copy->byCode[8] = 29;
      classified = copy;
    }
    if (!sequence) {
      if (IsNode(p)) {
        // A name the guidance skips (bit 4) gives way to the next node's.
        int j = i;
        while (j < m_nPoints && (!IsNode(m_pPoints[j]) || AsNode(m_pPoints[j])->IsRutType(4))) ++j;
        name = j < m_nPoints ? AsNode(m_pPoints[j])->GetRutAnno() : nullptr;
      } else {
        name = MarkName(p);
      }
    }

    ST_MANOEUVRE_KEYS keys;
    if (!ClassifyManoeuvre(classified, m_pPrevRut, m_pCurRut, keys)) {
      if (copy) m_pPool->FreeVoiceNode(copy);
      entry->nEndIndex = -1;
      continue;
    }
    LookupTexts(keys);
    entry->pRutName = PoolText(name);
    if (IsNode(p) && (m_pCurRut->byCode[4] & 1) && AsNode(p)->GetSignInfo())
      entry->pSignText = PoolText(AsNode(p)->GetSignInfo()->szText);

    entry->byDirection = m_pNode->byCode[1];
    entry->byKind = entry->byDirection == 1 ? 3 : static_cast<uint8_t>(m_pNode->byCode[7] - 26);
    if ((m_pNode->byCode[12] & 3) == 1) entry->byDirection = 6;
    if ((m_pNode->byCode[12] & 3) == 2) entry->byDirection = 7;
    entry->nIndex = i;
    entry->byNodeClass = m_pNode->byCode[3];

    const int form = ExitForm(keys);
    if (counted > 0 || form != 0) {
      entry->byKind = 4;
      entry->byExitForm = static_cast<uint8_t>(form);
      entry->byExitNum = static_cast<uint8_t>(largestOrder + 1);
      entry->nIndex = start;
      if (counted == 0) entry->nEndIndex = i;
    }
    if (copy) m_pPool->FreeVoiceNode(copy);

    if (IsArrival(keys)) {
      int m = entry->nIndex;
      while (m < m_nPoints && m_pPoints[m]->GetPathpointType() != EN_PATHPT_VIA &&
             m_pPoints[m]->GetPathpointType() != EN_PATHPT_DEST)
        ++m;
      if (m < m_nPoints) {
        entry->nIndex = m;
        AddSide(m);
      }
      entry->byKind = 5;
    }
    return !m_bNoMemory;
  }
  return false;
}

bool CTurnListBuilder::CompleteTexts(const ST_TURN_INFO* entry, int language, std::wstring out[3]) {
  std::wstring (&texts)[3] = m_texts[language];
  std::wstring& far = texts[0];
  std::wstring& mid = texts[1];
  std::wstring& nearText = texts[2];
  if (far.empty() || (mid.empty() && nearText.empty())) return false;
  const PromptWords& words = PromptWordsOf(language);

  std::wstring name;
  if (entry->pSignText) {
    name = entry->pSignText;
    const size_t slash = name.find(L'/');
    if (slash != std::wstring::npos) name.resize(slash);
  } else if (entry->pRutName && *entry->pRutName) {
    name = entry->pRutName;
  } else if (entry->byNodeClass == 16) {
    // No name to enter: the texts end before their part that enters it.
    for (std::wstring& t : texts) {
      const size_t at = t.find(words.enterRoad);
      if (at != std::wstring::npos) t.resize(at);
    }
  } else {
    name = words.anyRoad;
  }
  name = PromptLiteral(name.c_str());

  const std::wstring exitNumber = std::to_wstring(static_cast<int>(entry->byExitNum) - 1);
  switch (entry->byExitForm) {
    case 1:
      out[0] = SubstitutePrompt(far, {exitNumber});
      out[1] = SubstitutePrompt(mid, {exitNumber});
      out[2] = SubstitutePrompt(nearText, {exitNumber});
      break;
    case 2:
      out[0] = SubstitutePrompt(far, {L"%s", exitNumber});
      out[1] = SubstitutePrompt(mid, {L"%s", exitNumber});
      out[2] = SubstitutePrompt(nearText, {exitNumber});
      break;
    default:
      out[0] = SubstitutePrompt(far, {L"%s", name});
      out[1] = SubstitutePrompt(mid, {L"%s", name});
      out[2] = SubstitutePrompt(nearText, {name});
  }
  return true;
}

void CTurnListBuilder::Complete(ST_TURN_INFO* entry) {
  std::wstring texts[3];
  if (!CompleteTexts(entry, kPromptChinese, texts)) return;
  entry->pFarText = PoolText(texts[0]);
  entry->pMidText = PoolText(texts[1]);
  entry->pNearText = PoolText(texts[2]);
  // The English texts only beside Chinese ones: where the data set has no
  // English text the Chinese one stands in.
  if (!CompleteTexts(entry, kPromptEnglish, texts)) return;
  for (int slot = 0; slot < 3; ++slot) entry->pEnText[slot] = PoolText(texts[slot]);
}

bool CTurnListBuilder::Run(ST_TURN_INFO**& list, int& count) {
  list = nullptr;
  count = 0;
  if (!m_pPool || !m_pPoints || m_nPoints <= 0) {
    m_bNoMemory = !m_pPool;
    return false;
  }
  // Entries of the list: at most one per point, and the destination may
  // hold a sequence's end and the arrival.
  ST_TURN_INFO** entries = static_cast<ST_TURN_INFO**>(m_pPool->Alloc(sizeof(ST_TURN_INFO*) * (m_nPoints + 1)));
  if (!entries) {
    m_bNoMemory = true;
    return false;
  }

  ST_TURN_INFO* entry = NewEntry();
  if (!entry) return false;
  if (Build(0, entry)) Complete(entry);
  int c, b;
  Ends(entry, c, b);
  bool closed = false;
  for (int i = 0; i < m_nPoints && !m_bNoMemory; ++i) {
    CGIS_Pathpoint* p = m_pPoints[i];
    if (!closed && IsStop(p))
      entry->fLength += IsNode(p) ? AsNode(p)->GetLenToPreNode() : AsMark(p)->GetLenToPreNode();
    if (i == b) closed = true;
    if (i == c) {
      entries[count++] = entry;
      const bool tookDestination = i == m_nPoints - 1 && p->GetPathpointType() == EN_PATHPT_DEST &&
                                   entries[count - 1]->byKind != 5;
      entry = NewEntry();
      if (!entry) break;
      if (tookDestination) {
        // A roundabout or linked chain that ends at the destination took
        // its mark as the exit and announced the way there: the
        // destination still gets its arrival.
        ClearTexts();
        if (BuildDestination(i, entry, true)) {
          Complete(entry);
          entries[count++] = entry;
          entry = NewEntry();
          if (!entry) break;
        }
      } else if (i + 1 < m_nPoints && Build(i + 1, entry)) {
        Complete(entry);
      }
      Ends(entry, c, b);
      closed = false;
    }
  }
  if (entry) m_pPool->FreeTurnInfo(entry);
  if (m_bNoMemory) {
    count = 0;
    return false;
  }

  for (int n = 0; n < count; ++n) {
    ST_TURN_INFO* t = entries[n];
    CGIS_Pathpoint* at = t->nIndex >= 0 && t->nIndex < m_nPoints ? m_pPoints[t->nIndex] : nullptr;
    const float threshold = at && IsNode(at) && AsNode(at)->GetRType() == 0 ? 500.0f : 190.0f;
    if (t->fLength < threshold + 10.0f) t->byCloseFollow = 1;
  }
  if (count == 0) {
    m_pPool->Free(entries);
    return false;
  }
  list = entries;
  return true;
}

}  // namespace

int BuildTurnList(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode& error,
                  const char* textFile) {
  list = nullptr;
  count = 0;
  if (!path) return 0;
  CTurnListBuilder builder(path, textFile);
  if (builder.Run(list, count)) return 1;
  if (builder.OutOfMemory()) error = EN_ERR_MEMORY;
  return 0;
}

int BuildPathTurnList(CGIS_NetworkPath* path, ST_TURN_INFO**& list, int& count, EnSysErrorCode& error) {
  return BuildTurnList(path, list, count, error, nullptr);
}

}  // namespace sde
