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

void BackgroundWriter::Add(HANDLE file, const std::string& path, std::unique_ptr<uint8_t[]> data,
                           uint32_t count, bool* whole) {
  Job job;
  job.file = file;
  job.path = path;
  job.data = std::move(data);
  job.count = count;
  job.whole = whole;
  AcquireSRWLockExclusive(&_lock);
  if (_thread == nullptr) {
    // It calls only WriteFile, CloseHandle and DeleteFileA: a small stack is plenty.
    _thread =
        CreateThread(nullptr, kStackBytes, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  if (_thread == nullptr) {
    // No second thread: the caller's does the work, as if it had never been handed over.
    ReleaseSRWLockExclusive(&_lock);
    *whole = Write(job);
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

bool BackgroundWriter::Busy() {
  AcquireSRWLockShared(&_lock);
  const bool busy = _head != _tail;
  ReleaseSRWLockShared(&_lock);
  return busy;
}

void BackgroundWriter::Wait() {
  AcquireSRWLockExclusive(&_lock);
  while (_head != _tail) SleepConditionVariableSRW(&_room, &_lock, INFINITE, 0);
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
    // The slot stays taken until its job is done: Add never reuses it meanwhile.
    Job job = std::move(_jobs[_tail % kSlots]);
    ReleaseSRWLockExclusive(&_lock);
    const bool whole = Write(job);
    job.data.reset();
    AcquireSRWLockExclusive(&_lock);
    *job.whole = whole;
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
  // Safe by its path: a later file of the same name cannot have been made while this one was
  // open without sharing, and the queue closes them in order.
  if (!whole) DeleteFileA(job.path.c_str());
  return whole;
}

}  // namespace win32
