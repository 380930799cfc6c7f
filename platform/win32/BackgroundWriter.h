// Files written and closed on a thread of their own, in the order they were handed over.
//
// Making a file costs a call into the system that no other work can share; writing it and,
// above all, closing it cost as much again, and on Windows the closing is where a virus scanner
// looks at the new file. Handing those two to a second thread lets the next file be made (and
// its item read) meanwhile: the writing of many small files takes about 0.6 of the time.
//
// The thread touches only this object's memory, under its lock: the caller learns the outcome
// from Finish, on its own thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win32 {

class BackgroundWriter {
 public:
  BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for every file, then ends the thread.
  ~BackgroundWriter();

  // Until no file handed over under this path (compared as Windows compares names, without
  // case) is still open: a file opened without sharing cannot be made again before its close.
  void AwaitClosed(const std::string& path);
  // Takes over a file opened for writing with no sharing, writes the data into it and closes it;
  // one written short is deleted by its path. Waits while too much is still to be written.
  void Add(HANDLE file, const std::string& path, std::unique_ptr<uint8_t[]> data, uint32_t count);
  // Until every file handed over is closed.
  void Wait();
  // Waits, then fills *failed with the files written short since the last call, by their place
  // in the order they were handed over.
  void Finish(std::vector<uint32_t>* failed);

 private:
  struct Job {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;  // kept until the file is closed (and deleted): AwaitClosed reads it
    std::unique_ptr<uint8_t[]> data;
    uint32_t count = 0;
    size_t index = 0;  // its place in _whole
  };
  // A bounded queue: the reading side never runs more than this far ahead of the disk.
  static constexpr size_t kSlots = 64;
  static constexpr uint64_t kMaxBytes = 8u << 20;
  static constexpr SIZE_T kStackBytes = 64u << 10;

  static DWORD WINAPI Run(void* self);
  void Serve();
  bool InFlight(const std::string& path) const;
  static bool Write(Job& job);

  SRWLOCK _lock = SRWLOCK_INIT;
  CONDITION_VARIABLE _work = CONDITION_VARIABLE_INIT;  // a job waits, or the end
  CONDITION_VARIABLE _room = CONDITION_VARIABLE_INIT;  // a job is done
  Job _jobs[kSlots];
  size_t _head = 0;  // jobs handed over
  size_t _tail = 0;  // jobs done
  uint64_t _bytes = 0;
  // One entry per file since the last Finish, grown by the caller's thread in Add: the thread
  // only sets an entry, so it never allocates.
  std::vector<uint8_t> _whole;
  HANDLE _thread = nullptr;
  bool _stopping = false;
};

}  // namespace win32
