// Started processes, as the program asked for them; each answers "still active" for a while.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/fake/Faults.h"
#include "platform/fake/Journal.h"

namespace fake {

class FakeFiles;
class FakeSystem;

// A process start as the program asked for it.
struct StartedProcess {
  std::string application;
  std::string commandLine;
  std::string currentDir;
  std::string path;  // PATH as the process would inherit it
};

class FakeProcesses final : public os::Processes {
 public:
  FakeProcesses(FakeFiles& files, FakeSystem& system, Faults& faults, Journal& journal)
      : _files(files), _system(system), _faults(faults), _journal(journal) {}

  std::unique_ptr<os::Process> Start(const std::string& application,
                                     const std::string& commandLine) override;

  std::vector<StartedProcess> started;
  // How many exit-code queries a started process answers "still active" before it ends.
  int runningPolls = 3;
  uint32_t exitCode = 0;
  // What the started program does at its start (it may change files). A start that fails is a
  // fault of the plan ("Processes::Start").
  std::function<void(const StartedProcess&)> onStart;
  // Called when the process ends.
  std::function<void()> onExit;

 private:
  FakeFiles& _files;
  FakeSystem& _system;
  Faults& _faults;
  Journal& _journal;
};

}  // namespace fake
