/*
 * InputModeAdapter.cpp — see InputModeAdapter.h.
 */
#include "InputModeAdapter.h"

#include <string>

#include "ImeFacade.h"
#include "TextInput.h"
#include "UApplication.h"

namespace {
// The candidate bar takes pages until more than this many candidates.
constexpr int kMaxCandidates = 59;
// A composition longer than this takes no more keys.
constexpr size_t kMaxComposition = 255;
}  // namespace

CInputModeAdapter::CInputModeAdapter(CCandidateBar* bar, CInputEditLine* edit, int facadeMode)
    : m_pCandidateBar(bar), m_pEditLine(edit) {
  if (m_pCandidateBar) m_pCandidateBar->SetAdapter(this);
  ImeInit();
  ImeReset();
  ImeSetCandidateOption(1);
  ImeSetOption(0);
  ImeSetMode(facadeMode);
  // A mode whose dictionary is missing or damaged says so in the bar.
  if (m_pCandidateBar) {
    IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
    const bool english = frame && frame->GetLanguageID() == 1;
    m_pCandidateBar->SetNotice(ImeModeAvailable() ? nullptr
                               : english          ? L"dictionary unavailable"
                                                  : L"\u8BCD\u5E93\u4E0D\u53EF\u7528");
  }
}

CInputModeAdapter::~CInputModeAdapter() {
  if (m_pCandidateBar) m_pCandidateBar->SetAdapter(nullptr);
}

CInputModeAdapter* CInputModeAdapter::Create(int mode, CCandidateBar* bar, CInputEditLine* edit, int fuzzy) {
  switch (mode) {
    case INPUT_PINYIN: {
      CInputModeAdapter* a = new CEngineInputAdapter(bar, edit, IME_MODE_PINYIN);
      ImeSetFuzzy(fuzzy);
      return a;
    }
    case INPUT_STROKE:
      return new CEngineInputAdapter(bar, edit, IME_MODE_STROKE);
    case INPUT_DIGITS:
      return new CDigitInputAdapter(bar, edit);
    case INPUT_UPPER:
      return new CLetterInputAdapter(bar, edit, true);
    case INPUT_LOWER:
      return new CLetterInputAdapter(bar, edit, false);
    case INPUT_ENGLISH:
      return new CEngineInputAdapter(bar, edit, IME_MODE_ENGLISH);
    default:
      return nullptr;
  }
}

void CInputModeAdapter::FillCandidates() {
  std::wstring text;
  if (ImeGetComposition(&text) == 0 && m_pCandidateBar) m_pCandidateBar->SetComposition(text.c_str());
  // Pages taken earlier left the facade on a later page.
  if (m_nStart != 0) ImeSetCandidateStart(0);
  m_nStart = 0;
  m_nTaken = 0;
  m_bMore = true;
  TakeCandidates(kMaxCandidates + 1);
}

void CInputModeAdapter::MoreCandidates() {
  if (!m_bMore) return;
  TakeCandidates(kMaxCandidates + 1);
  if (m_pCandidateBar) m_pCandidateBar->Invalidate(1);
}

void CInputModeAdapter::TakeCandidates(int limit) {
  std::wstring text;
  int taken = 0;
  while (m_bMore) {
    const int count = ImeGetCandidateCount();
    if (count <= 0) {
      m_bMore = false;
      break;
    }
    for (int i = 0; i < count; ++i)
      if (ImeGetCandidate(i, &text) == 0 && m_pCandidateBar) m_pCandidateBar->AddCandidate(text.c_str());
    m_nTaken += count;
    taken += count;
    // The next page is queried now, so the bar knows whether it has more.
    ImeSetCandidateStart(m_nTaken);
    m_nStart = m_nTaken;
    if (!ImeHasMoreCandidates(m_nTaken)) m_bMore = false;
    if (taken >= limit) break;
  }
}

int CInputModeAdapter::OnCandidate(int index, const wchar_t* text) {
  if (index < 0) return 0;
  if (text && m_pEditLine) m_pEditLine->Insert(text);
  if (text) ImeLearn(text);
  ImeReset();
  Restarted();
  FillCandidates();
  if (m_pEditLine) m_pEditLine->Invalidate(1);
  if (m_pCandidateBar) m_pCandidateBar->Invalidate(1);
  return 1;
}

void CInputModeAdapter::EndComposition() {
  ImeReset();
  Restarted();
  m_nTaken = 0;
  m_bMore = false;
  if (m_pCandidateBar) m_pCandidateBar->SetComposition(nullptr);
}

void CEngineInputAdapter::EndComposition() {
  CInputModeAdapter::EndComposition();
  m_bRefused = false;
}

int CEngineInputAdapter::OnKey(int ch, int repeat) {
  if (ch == 0) return 1;
  const size_t n = m_pCandidateBar ? m_pCandidateBar->GetComposition().size() : 0;
  if (ch == 8) {
    if (n == 0) {
      m_pEditLine->Delete(1);
      m_pEditLine->Invalidate(1);
    } else if (n == 1) {
      ImeReset();
    } else {
      ImeBackspace();
    }
    Restarted();
    m_bRefused = false;
    FillCandidates();
  } else if (ch == ' ') {
    if (n == 0) {
      m_pEditLine->Insert(L" ");
      m_pEditLine->Invalidate(1);
    }
  } else {
    bool changed = false;
    // A repeated tap replaces the previous tap's key, unless that key was
    // refused: then there is nothing of it to take back.
    if (repeat == 1 && ImeHasInput() == 0 && !m_bRefused) {
      if (n <= 1)
        ImeReset();
      else
        ImeBackspace();
      changed = true;
    }
    std::wstring composition;
    m_bRefused = true;
    if (ImeGetComposition(&composition) == 0 && composition.size() <= kMaxComposition &&
        ImeAddKey(uint16_t(ch)) == 0) {
      changed = true;
      m_bRefused = false;
    }
    // A refused key (the composition is full) leaves the bar as it is: its
    // page and current candidate stay.
    if (!changed) return 1;
    Restarted();
    FillCandidates();
  }
  if (m_pCandidateBar) m_pCandidateBar->Invalidate(1);
  return 1;
}

int CLetterInputAdapter::OnKey(int ch, int repeat) {
  if (ch == 0) return 1;
  if (ch == 8) {
    m_pEditLine->Delete(1);
    m_bRefused = false;
  } else if (ch == ' ') {
    m_bRefused = !m_pEditLine->Insert(L" ");
  } else {
    // A repeated tap replaces the previous tap's letter, unless the line
    // refused that one: then the letter before it is not the tap's.
    if (repeat == 1 && !m_bRefused) m_pEditLine->Delete(1);
    const wchar_t text[2] = {wchar_t(m_bUpper && ch >= 'a' && ch <= 'z' ? ch - 32 : ch), 0};
    m_bRefused = !m_pEditLine->Insert(text);
  }
  m_pEditLine->Invalidate(1);
  return 1;
}

int CDigitInputAdapter::OnKey(int ch, int) {
  if (ch == 0) return 1;
  if (ch == 8) {
    m_pEditLine->Delete(1);
  } else {
    const wchar_t text[2] = {wchar_t(ch), 0};
    m_pEditLine->Insert(text);
  }
  m_pEditLine->Invalidate(1);
  return 1;
}
