// Loading and releasing the engine library and its objects.
#include "deploy/LoadedEngine.h"

#include "deploy/EngineInterface.h"

bool LoadedEngine::Start(const std::string& library, const char* controlExport, const char* workDir,
                         os::Instance instance, const char* windowClass, os::Window owner) {
  // Releasing first lets a repeated Start begin with nothing held and no earlier object left
  // loaded.
  Release();
  _module = _modules.Load(library);
  if (_module == nullptr) return false;
  auto getInstance =
      reinterpret_cast<GetEngineControlInstanceFn>(_modules.Symbol(_module, controlExport));
  if (getInstance == nullptr) return false;
  _control = getInstance();
  if (_control == nullptr) return false;
  _control->SetWorkDir(workDir);
  // An Initialize result of 0 is failure; the control stays held until Release.
  if (_control->Initialize(instance, windowClass, owner) == 0) return false;
  _factory = _control->GetChannelFactory();
  return true;
}

bool LoadedEngine::OpenFileLoader() {
  // A loader from an earlier call is released before it is replaced.
  if (_loader != nullptr) _loader->Release(1);
  _loader =
      _factory == nullptr
          ? nullptr
          : static_cast<FileLoaderChannel*>(_factory->CreateChannel(kFileLoaderClassId, 0, 0));
  return _loader != nullptr;
}

void LoadedEngine::Release() {
  // The loader and the factory are the control's objects, and the control lives in the library.
  if (_loader != nullptr) _loader->Release(1);
  // Each pointer is cleared so that a second Release, such as the destructor's, releases nothing
  // twice.
  _loader = nullptr;
  _factory = nullptr;
  if (_control != nullptr) _control->Release(1);
  _control = nullptr;
  if (_module != nullptr) _modules.Free(_module);
  _module = nullptr;
}
