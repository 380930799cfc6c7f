// The engine library and the objects it hands out, held together so that they are given back
// in the one order the engine survives: the file loader, then the control, then the library.
#pragma once

#include <string>

#include "platform/Platform.h"

class EngineControl;
class ChannelFactory;
class FileLoaderChannel;

class LoadedEngine {
 public:
  explicit LoadedEngine(os::Modules& modules) : _modules(modules) {}
  LoadedEngine(const LoadedEngine&) = delete;
  LoadedEngine& operator=(const LoadedEngine&) = delete;
  ~LoadedEngine() { Release(); }

  // Loads the library by its full path, takes its control from the export controlExport, hands
  // it the work folder, initializes it for the owner window and asks for its channel factory. False
  // at the first step that fails; whatever was loaded by then stays held until Release. Anything
  // held before is released first.
  bool Start(const std::string& library, const char* controlExport, const char* workDir,
             os::Instance instance, const char* windowClass, os::Window owner);
  // Asks the factory for the file loader; false without a factory or when it hands out none.
  bool OpenFileLoader();
  // Releases the file loader, then the control, and unloads the library; each only if held.
  void Release();

  os::Module Module() const { return _module; }
  EngineControl* Control() const { return _control; }
  // Null until the control handed one out; may stay null.
  ChannelFactory* Factory() const { return _factory; }
  // Null until OpenFileLoader succeeded: extraction then writes items as they are stored.
  FileLoaderChannel* Loader() const { return _loader; }

 private:
  os::Modules& _modules;
  os::Module _module = nullptr;
  EngineControl* _control = nullptr;
  ChannelFactory* _factory = nullptr;
  FileLoaderChannel* _loader = nullptr;
};
