// The writing thread of the Win32 backend.
#include "platform/win32/BackgroundWriter.h"

namespace win32 {

BackgroundWriter::BackgroundWriter() = default;

BackgroundWriter::~BackgroundWriter() {
  Wait();
  if (_thread == nullptr) return;
  AcquireSRWLockExclusive(&_lock);
  _stopping = true;
  ReleaseSRWLockExclusive(&_lock);
  WakeConditionVariable(&_work);
  WaitForSingleObject(_thread, INFINITE);
  CloseHandle(_thread);
}

bool BackgroundWriter::InFlight(const std::string& path) const {
  for (size_t i = _tail; i != _head; ++i) {
    if (lstrcmpiA(_jobs[i % kSlots].path.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

void BackgroundWriter::AwaitClosed(const std::string& path) {
  AcquireSRWLockExclusive(&_lock);
  while (InFlight(path)) SleepConditionVariableSRW(&_room, &_lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&_lock);
}

void BackgroundWriter::Add(HANDLE file, const std::string& path, std::unique_ptr<uint8_t[]> data,
                           uint32_t count) {
  Job job;
  job.file = file;
  job.path = path;
  job.data = std::move(data);
  job.count = count;
  AcquireSRWLockExclusive(&_lock);
  job.index = _whole.size();
  _whole.push_back(0);
  if (_thread == nullptr) {
    // It calls only WriteFile, CloseHandle and DeleteFileA: a small stack is plenty.
    _thread =
        CreateThread(nullptr, kStackBytes, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (_thread == nullptr) {
    // No second thread: the caller's does the work, as if it had never been handed over.
    ReleaseSRWLockExclusive(&_lock);
    const bool whole = Write(job);
    AcquireSRWLockExclusive(&_lock);
    _whole[job.index] = whole ? 1 : 0;
    ReleaseSRWLockExclusive(&_lock);
    return;
  }
  // One job alone may be larger than the bound; it then waits for an empty queue.
  while (_head - _tail == kSlots || (_head != _tail && _bytes + count > kMaxBytes)) {
    SleepConditionVariableSRW(&_room, &_lock, INFINITE, 0);
  }
  _jobs[_head % kSlots] = std::move(job);
  ++_head;
  _bytes += count;
  ReleaseSRWLockExclusive(&_lock);
  WakeConditionVariable(&_work);
}

void BackgroundWriter::Wait() {
  AcquireSRWLockExclusive(&_lock);
  while (_head != _tail) SleepConditionVariableSRW(&_room, &_lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&_lock);
}

void BackgroundWriter::Finish(std::vector<uint32_t>* failed) {
  failed->clear();
  AcquireSRWLockExclusive(&_lock);
  while (_head != _tail) SleepConditionVariableSRW(&_room, &_lock, INFINITE, 0);
  for (size_t i = 0; i < _whole.size(); ++i) {
    if (_whole[i] == 0) failed->push_back(static_cast<uint32_t>(i));
  }
  _whole.clear();
  ReleaseSRWLockExclusive(&_lock);
}

DWORD WINAPI BackgroundWriter::Run(void* self) {
  static_cast<BackgroundWriter*>(self)->Serve();
  return 0;
}

void BackgroundWriter::Serve() {
  AcquireSRWLockExclusive(&_lock);
  for (;;) {
    while (_head == _tail && !_stopping) SleepConditionVariableSRW(&_work, &_lock, INFINITE, 0);
    if (_head == _tail) break;
    // Worked on in its slot, which Add does not reuse before _tail moves past it: its path
    // stays where AwaitClosed looks until the file is closed, or deleted.
    Job& job = _jobs[_tail % kSlots];
    ReleaseSRWLockExclusive(&_lock);
    const bool whole = Write(job);
    job.data.reset();
    AcquireSRWLockExclusive(&_lock);
    _whole[job.index] = whole ? 1 : 0;
    job.path.clear();
    _bytes -= job.count;
    ++_tail;
    WakeAllConditionVariable(&_room);
  }
  ReleaseSRWLockExclusive(&_lock);
}

bool BackgroundWriter::Write(Job& job) {
  DWORD done = 0;
  const bool whole =
      WriteFile(job.file, job.data.get(), job.count, &done, nullptr) != FALSE && done == job.count;
  CloseHandle(job.file);
  job.file = INVALID_HANDLE_VALUE;
  // Safe by its path: no later file of the same name is made before this job is done.
  if (!whole) DeleteFileA(job.path.c_str());
  return whole;
}

}  // namespace win32
