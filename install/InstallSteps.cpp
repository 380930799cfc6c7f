// The steps the folder, screensaver and plug-in installations share: the target folder and the
// progress window, the records written through the engine's saver, and a player's first and
// last steps.
#include <new>
#include <string>

#include "deploy/DeployJob.h"
#include "deploy/EngineInterface.h"
#include "install/ConfigurationRecord.h"
#include "install/RecordNames.h"
#include "install/UninstallRecord.h"
#include "package/RuntimeItems.h"
#include "ui/InstallOptionsDialog.h"
#include "ui/ProgressWindow.h"

bool DeployJob::ChooseTargetFolder(const char* projectName, const char* proposedPath) {
  InstallOptionsDialog dialog(_platform.dialogs, _platform.ui);
  dialog.SetTitle(projectName);
  if (dialog.Show(instance, ownerWindow, proposedPath) == 0) return false;

  progress = new (std::nothrow) ProgressWindow(_platform.dialogs);
  if (progress != nullptr) {
    progress->SetText("Installing...");
    progress->Create(instance, ownerWindow);
  }
  MoveBar(0.0f);

  // The dialog keeps at most 259 characters: they fit workDir.
  const std::string folder = dialog.Path();
  folder.copy(workDir, sizeof(workDir) - 1);
  workDir[folder.size()] = '\0';
  _platform.files.SetCurrentDir(workDir);
  return true;
}

void DeployJob::MoveBar(float fraction) {
  if (progress != nullptr) progress->SetProgress(fraction);
}

bool DeployJob::BeginPlayerInstall(uint8_t checkDx, const char* projectName,
                                   const char* proposedPath, const char* player) {
  if (checkDx != 0 && !CheckDirectX()) {
    Message(std::string("DirectX 9.0C or higher was not detected on this system\n\rDirectX 9.0C or "
                        "higher needs to be installed before the ") +
                player + " will work.",
            projectName, os::kMbIconWarning);
  }
  if (!ChooseTargetFolder(projectName, proposedPath)) return false;
  if (!ExtractRuntimeFiles() || !StartEngine()) return false;
  MoveBar(0.05f);
  // An installation without its uninstaller still goes on.
  ExtractItem(itemnames::kUninstaller, true);
  return true;
}

bool DeployJob::SaveConfigurationRecord(FileSaverChannel* saver, const char* fileName,
                                        bool withScreensaverOptions) {
  if (saver == nullptr || fileName == nullptr) return true;
  // The options are read from the package as the record reaches them; a missing one has its
  // message.
  struct PackageOptions final : ConfigurationOptions {
    explicit PackageOptions(DeployJob& job) : _job(job) {}
    bool Read(const char* setting, uint8_t* value) override {
      return _job.LoadSettings({{setting, value, 1}});
    }
    DeployJob& _job;
  } options(*this);
  const std::string path = std::string(workDir) + fileName;
  if (!WriteConfigurationRecord(
          saver, path,
          std::string(workDir) + itemnames::kBelowFolder<itemnames::kStartProject>.data(),
          withScreensaverOptions ? &options : nullptr)) {
    return false;
  }
  CountWrittenFile(path);
  // Listed even when it did not open, so that the uninstall record names it.
  RecordPath(createdFiles, path);
  return true;
}

void DeployJob::SaveUninstallRecord(FileSaverChannel* saver, const char* projectName259,
                                    bool endMarker) {
  if (saver == nullptr) return;
  const std::string path =
      std::string(workDir) + itemnames::kBelowFolder<records::kUninstallRecord>.data();
  WriteUninstallRecord(saver, path, createdFiles, createdDirs, projectName259, endMarker);
  CountWrittenFile(path);
}

bool DeployJob::SaveRecords(const char* projectName259, const char* configFileName,
                            bool withScreensaverOptions, bool endMarker) {
  // Reached only with the file loader open, so the factory is there.
  auto* saver =
      static_cast<FileSaverChannel*>(engine.Factory()->CreateChannel(kFileSaverClassId, 0, 0));
  if (saver == nullptr) return true;
  const bool configured = configFileName == nullptr ||
                          SaveConfigurationRecord(saver, configFileName, withScreensaverOptions);
  if (configured) SaveUninstallRecord(saver, projectName259, endMarker);
  saver->Release(1);
  return configured;
}

bool DeployJob::FinishPlayerInstall(const char* projectName, const char* configFileName,
                                    bool withScreensaverOptions) {
  if (!ExtractProjectFiles()) return false;
  // One saver writes both records; it is an engine object, so it goes before the engine.
  if (!SaveRecords(projectName, configFileName, withScreensaverOptions, true)) return false;
  engine.Release();

  WriteViewerRegistry();
  WriteUninstallRegistry();
  MoveBar(0.95f);
  if (progress != nullptr) progress->Destroy();  // the object goes with the job
  Message("Installation successfully completed!", projectName, os::kMbIconInformation);
  return true;
}
