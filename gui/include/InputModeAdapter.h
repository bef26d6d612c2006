/*
 * InputModeAdapter.h — what a character from the text entry's mode panel
 * does in each input mode.
 *
 * The engine adapter (pinyin, stroke, English prediction) feeds the
 * input-method facade and fills the candidate bar from it; the letter and
 * digit adapters write straight into the edit line.  A repeated tap (the
 * panel's repeat flag) takes the previous tap's letter back first, so
 * pressing key 2 three times quickly leaves "c".  Characters are wchar_t;
 * 8 is delete, 32 space, 0 nothing.  `CTextInput::OnChangeInput` makes the
 * adapter of the panel's mode.  GUI thread only.
 */
#ifndef GUI_INPUTMODEADAPTER_H
#define GUI_INPUTMODEADAPTER_H

class CCandidateBar;
class CInputEditLine;

class CInputModeAdapter {
 public:
  /* Makes itself the bar's adapter and sets the facade to facadeMode
   * (IME_MODE_*). */
  CInputModeAdapter(CCandidateBar* bar, CInputEditLine* edit, int facadeMode);
  virtual ~CInputModeAdapter();
  CInputModeAdapter(const CInputModeAdapter&) = delete;
  CInputModeAdapter& operator=(const CInputModeAdapter&) = delete;

  /* One character from the panel; repeat 1 when it replaces the last tap.
   * Returns 1. */
  virtual int OnKey(int ch, int repeat) = 0;
  /* A candidate was chosen: index (below 0: none) and its text. */
  virtual int OnCandidate(int index, const wchar_t* text);
  /* The composition and the first 60 candidates from the facade into the
   * bar, from the facade's first page. */
  void FillCandidates();
  /* The next 60 candidates (when the facade has more) appended to the bar,
   * which asks as its pages near the end of what it holds. */
  void MoreCandidates();
  /* Whether the facade has candidates the bar does not hold yet. */
  bool HasMoreCandidates() const { return m_bMore; }
  /* Drops the composition and its candidates, taking nothing: the entry
   * is left, and the next one starts without them. */
  virtual void EndComposition();

  /* The adapter of a mode (EnumInput), or null outside 0–5. */
  static CInputModeAdapter* Create(int mode, CCandidateBar* bar, CInputEditLine* edit, int fuzzy);

 protected:
  /* The facade queried its first page afresh (a key added or removed, a
   * reset): the page start it keeps is 0 again. */
  void Restarted() { m_nStart = 0; }
  /* Takes pages from the facade's current one on, until it has no more or
   * more than `limit` - 1 were taken. */
  void TakeCandidates(int limit);

  CCandidateBar* m_pCandidateBar;   // borrowed
  CInputEditLine* m_pEditLine;      // borrowed
  int m_nTaken = 0;                 // candidates taken into the bar
  int m_nStart = 0;                 // the facade's page start as last set
  bool m_bMore = false;             // the facade has candidates beyond those taken
};

/* Pinyin, stroke and English prediction: keys go to the facade.  A key the
 * facade refuses (the composition is full) changes nothing, the candidate
 * bar's page and current candidate included. */
class CEngineInputAdapter : public CInputModeAdapter {
 public:
  CEngineInputAdapter(CCandidateBar* bar, CInputEditLine* edit, int facadeMode)
      : CInputModeAdapter(bar, edit, facadeMode) {}
  int OnKey(int ch, int repeat) override;
  void EndComposition() override;

 private:
  bool m_bRefused = false;  // the last letter key was refused
};

/* abc (and ABC with upper set): letters straight into the edit line. */
class CLetterInputAdapter : public CInputModeAdapter {
 public:
  CLetterInputAdapter(CCandidateBar* bar, CInputEditLine* edit, bool upper)
      : CInputModeAdapter(bar, edit, 0), m_bUpper(upper) {}
  int OnKey(int ch, int repeat) override;

 private:
  bool m_bUpper;
  bool m_bRefused = false;  // the last tap's letter found no room
};

/* 123: digits straight into the edit line, repeats ignored. */
class CDigitInputAdapter : public CInputModeAdapter {
 public:
  CDigitInputAdapter(CCandidateBar* bar, CInputEditLine* edit) : CInputModeAdapter(bar, edit, 0) {}
  int OnKey(int ch, int repeat) override;
};

#endif  // GUI_INPUTMODEADAPTER_H
