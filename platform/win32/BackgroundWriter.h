// Files written and closed on a thread of their own, in the order they were handed over.
//
// Making a file costs a call into the system that no other work can share; writing it and,
// above all, closing it cost as much again, and on Windows the closing is where a virus scanner
// looks at the new file. Handing those two to a second thread lets the next file be made (and
// its item read) meanwhile: the writing of many small files takes about 0.6 of the time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace win32 {

class BackgroundWriter {
 public:
  BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for every file, then ends the thread.
  ~BackgroundWriter();

  // Takes over a file opened for writing with no sharing, writes the data into it and closes it;
  // one written short is deleted by its path. *whole tells which, once Wait has returned. Waits
  // while too much is still to be written.
  void Add(HANDLE file, const std::string& path, std::unique_ptr<uint8_t[]> data, uint32_t count,
           bool* whole);
  // True while a file handed over is still open.
  bool Busy();
  // Until every file handed over is closed.
  void Wait();

 private:
  struct Job {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;
    std::unique_ptr<uint8_t[]> data;
    uint32_t count = 0;
    bool* whole = nullptr;
  };
  // A bounded queue: the reading side never runs more than this far ahead of the disk.
  static constexpr size_t kSlots = 64;
  static constexpr uint64_t kMaxBytes = 8u << 20;
  static constexpr SIZE_T kStackBytes = 64u << 10;

  static DWORD WINAPI Run(void* self);
  void Serve();
  static bool Write(Job& job);

  SRWLOCK _lock = SRWLOCK_INIT;
  CONDITION_VARIABLE _work = CONDITION_VARIABLE_INIT;  // a job waits, or the end
  CONDITION_VARIABLE _room = CONDITION_VARIABLE_INIT;  // a job is done
  Job _jobs[kSlots];
  size_t _head = 0;  // jobs handed over
  size_t _tail = 0;  // jobs done
  uint64_t _bytes = 0;
  HANDLE _thread = nullptr;
  bool _stopping = false;
};

}  // namespace win32
