/*
 * CAreaStore.cpp — see CAreaStore.h.
 */
#include "CAreaStore.h"

#include <memory>

#include "CProgressBox.h"
#include "UApplication.h"
#include "platform/Clock.h"

namespace {

// The progress box reads a progress source; the stores hand out value
// callbacks.
class CallbackProgress : public IProgressSource {
 public:
  explicit CallbackProgress(CValueCallback* callback) : m_callback(callback) {}
  double GetProgress() override { return m_callback->Invoke(); }

 private:
  CValueCallback* m_callback;
};

double ProgressOf(CAreaStore* store) { return store->GetProgress(); }

}  // namespace

CAreaStore::CAreaStore() : m_progress(0.0), m_result(0), m_hThread(INVALID_HANDLE_VALUE), m_pData(nullptr) {}

CAreaStore::~CAreaStore() { JoinWorker(); }

CValueCallback* CAreaStore::MakeProgressSource() {
  return new CValueCallbackOf<CAreaStore>(this, &ProgressOf);
}

int CAreaStore::StartLoad(const wchar_t* name, CAreaPolygon* polygon) { return Start(false, name, polygon); }

int CAreaStore::StartSave(const wchar_t* name, CAreaPolygon* polygon) { return Start(true, name, polygon); }

int CAreaStore::Start(bool save, const wchar_t* name, CAreaPolygon* polygon) {
  if (!name || !polygon || HasWorker()) return 0;
  m_name = name;
  SetProgress(0.0);
  m_result = 0;
  m_pData = polygon;
  // A key script's clock stands while the record is read or written, so the
  // script never looks at the screen behind the progress box, on any load.
  platform::clock::Hold();
  HANDLE thread = CreateThread(nullptr, 0, save ? &SaveThread : &LoadThread, this, 0, nullptr);
  if (!thread) {
    platform::clock::Release();
    SetProgress(1.0);
    return 0;
  }
  m_hThread = thread;
  return 1;
}

DWORD WINAPI CAreaStore::LoadThread(LPVOID store) {
  const platform::clock::HoldTaken held;
  Sleep(1);
  auto* self = static_cast<CAreaStore*>(store);
  self->Load(self->m_name.c_str(), self->m_pData);
  return 1;
}

DWORD WINAPI CAreaStore::SaveThread(LPVOID store) {
  const platform::clock::HoldTaken held;
  Sleep(1);
  auto* self = static_cast<CAreaStore*>(store);
  return self->Save(self->m_name.c_str(), self->m_pData) ? 1 : 0;  // also the result flag
}

void CAreaStore::JoinWorker() {
  if (!HasWorker()) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = INVALID_HANDLE_VALUE;
}

int CAreaStore::RunWorker(bool save, const wchar_t* name, CAreaPolygon* polygon, const wchar_t* text) {
  std::unique_ptr<CValueCallback> source(MakeProgressSource());
  CallbackProgress progress(source.get());
  if (!Start(save, name, polygon)) return 0;
  // Without the program's frame there is no message loop to run the box on.
  const bool box = GetMainFrame() != nullptr;
  if (box) CProgressBox::Show(&progress, text);
  JoinWorker();
  if (box) CProgressBox::Show(nullptr, nullptr);
  return m_result;
}
