/*
 * Starts simulated processes. Every request is recorded in started, with the current folder and
 * inherited PATH, even one that then fails through a fault or a missing program file. A successful
 * start runs onStart, journals the change and returns a process that answers still active for a
 * number of queries, then calls onExit once and reports its exit code.
 */
#include "platform/fake/FakeProcesses.h"

#include "platform/fake/FakeFiles.h"
#include "platform/fake/FakeSystem.h"

namespace fake {

namespace {

class FakeProcess final : public os::Process {
 public:
  FakeProcess(FakeProcesses& owner, FakeSystem& system, Faults& faults, int polls,
              uint32_t exitCode)
      : _owner(owner), _system(system), _faults(faults), _polls(polls), _exitCode(exitCode) {}
  bool ExitCode(uint32_t* code) override {
    if (uint32_t error = _faults.Check("Process::ExitCode")) {
      _system.SetLastError(error);
      return false;
    }
    // The decrement happens after the test, so with _polls at 3, queries one to three answer still
    // active and the fourth ends the process.
    if (_polls-- > 0) {
      *code = os::kStillActive;
      return true;
    }
    // Because of _ended, onExit runs only on the first query after the end; later queries keep
    // returning the exit code.
    if (!_ended && _owner.onExit) _owner.onExit();
    _ended = true;
    *code = _exitCode;
    return true;
  }

 private:
  FakeProcesses& _owner;
  FakeSystem& _system;
  Faults& _faults;
  int _polls;
  uint32_t _exitCode;
  bool _ended = false;
};

}  // namespace

std::unique_ptr<os::Process> FakeProcesses::Start(const std::string& application,
                                                  const std::string& commandLine) {
  StartedProcess process{application, commandLine, _files.CurrentDir(), ""};
  // If PATH is unset or its lookup fails, the recorded path stays empty.
  _system.GetEnv("PATH", &process.path);
  // The start is recorded before the fault check, so a start that fails is still visible to tests.
  started.push_back(process);
  if (uint32_t code = _faults.Check("Processes::Start")) return _system.SetLastError(code), nullptr;
  // The program file must exist: by its path, or relative to the current folder.
  std::string program = application;
  // With no application, the program is the command line up to its first blank: "setup.exe /q"
  // gives "setup.exe". Without a blank, find gives npos and the whole line is taken.
  if (program.empty()) program = commandLine.substr(0, commandLine.find(' '));
  if (!_files.Exists(program)) return _system.SetLastError(os::kErrFileNotFound), nullptr;
  if (onStart) onStart(process);
  _journal.Add(Journal::Kind::Change, "start " + (application.empty() ? commandLine : application));
  // The process copies runningPolls and exitCode as they are now, so changing them later affects
  // only later starts.
  return std::make_unique<FakeProcess>(*this, _system, _faults, runningPolls, exitCode);
}

}  // namespace fake
