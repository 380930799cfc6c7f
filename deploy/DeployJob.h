// The deployment job through which every mode works: its reader, work folder, engine and the
// lists of every file and folder it created.
//
// The class is defined across several files; this header is its map. By what they are for:
//   job set-up       deploy/DeployJob.cpp      constructor, destructor, SetOwner, LoadItem,
//                                              LoadSettings, Message, MakeWorkDir, ClaimWorkDir
//   extraction       deploy/Extraction.cpp     ExtractItem, ExtractRuntimeFiles,
//                                              CreateFoldersOnTheWay, WriteWholeFile,
//                                              WriteFileBehind, SettleWrites
//                    deploy/EngineStart.cpp    ExtractChannels, ExtractContentFiles,
//                                              ExtractProjectFiles and their list readers
//   engine           deploy/EngineStart.cpp    ExtendPath, StartEngine (the library and its
//                                              objects are held by deploy/LoadedEngine)
//   run mode         deploy/RunMode.cpp        RunMode, LaunchViewer
//                    deploy/DirectXCheck.cpp   CheckDirectX, IsDirectX9cPresent
//   installations    install/FolderInstall.cpp       InstallMode
//                    install/ScreensaverInstall.cpp  ScreensaverMode, CopyScreensaver
//                    install/VisPluginInstall.cpp    VisPluginMode
//                    install/InstallSteps.cpp        the steps they share: ChooseTargetFolder,
//                                                    MoveBar, BeginPlayerInstall,
//                                                    FinishPlayerInstall
//                    install/PlayerCopy.cpp          CopyToPlayerFolder
//   records, links   install/Shortcuts.cpp     CreateShortcut, WriteViewerRegistry,
//                                              WriteUninstallRegistry, CountWrittenFile,
//                                              ReadProjectName
//                    install/InstallSteps.cpp  SaveConfigurationRecord, SaveUninstallRecord,
//                                              SaveRecords (the record formats themselves:
//                                              install/ConfigurationRecord, UninstallRecord)
//   clean-up         deploy/RunMode.cpp        Cleanup, DeleteTree, RetryRemovals
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/PointerArray.h"
#include "deploy/KnownFolders.h"
#include "deploy/LoadedEngine.h"
#include "platform/Platform.h"

class PackageReader;
class ProgressWindow;
class FileSaverChannel;

class DeployJob {
 public:
  // Builds the job's own reader, which opens the program's file and reads the index at once.
  // [DeployJob.cpp]
  explicit DeployJob(os::Platform& platform);
  DeployJob(const DeployJob&) = delete;
  DeployJob& operator=(const DeployJob&) = delete;
  // Releases the engine, destroys the progress window and the reader, then releases every
  // recorded path. [DeployJob.cpp]
  virtual ~DeployJob();

  // The virtual operations, in their fixed slot order.

  // Keeps the instance and the hidden owner window the job's windows and engine use.
  // [DeployJob.cpp]
  virtual void SetOwner(os::Instance instance, os::Window ownerWindow);
  // Picks and creates the run-mode work folder "Orvane<n>" in the temporary folder and holds it
  // for the job's life through the lock file "Orvane<n>.lock" beside it. A temporary folder that
  // is missing, cannot be written to or cannot be named in the ANSI code page is reported with a
  // message; every candidate held by other runs fails silently. [DeployJob.cpp]
  virtual bool MakeWorkDir();
  // Reads an item through the reader (null category: "APPDATA"). Without a buffer, itemData and
  // itemSize describe the reader's copy afterwards. Shows nothing of its own. [DeployJob.cpp]
  virtual bool LoadItem(const char* name, void* buffer, uint32_t length, const char* category);
  // Run in place: DirectX check, work folder, viewer, runtime files, engine, channels and
  // content, then the viewer runs with the engine unloaded, then everything goes. [RunMode.cpp]
  virtual bool RunMode();
  // Extracts the engine, its channels, the C runtime and the start project, in that order; the
  // first that fails is reported as an installation error. [Extraction.cpp]
  virtual bool ExtractRuntimeFiles();
  // Writes one "APPDATA" item to workDir\name, creating and recording the folders on the way.
  // decode: inflate the zlib form (or, once the file loader exists, pass it through the loader).
  // [Extraction.cpp]
  virtual bool ExtractItem(const char* name, bool decode);
  // Extends PATH, loads workDir\zenthra.dll and starts its control for the owner window. Silent;
  // a failure leaves what was loaded held by the engine until it is released. [EngineStart.cpp]
  virtual bool StartEngine();
  // Extracts the channel items, then the channel libraries (moving the bar from 0.3).
  // [EngineStart.cpp]
  virtual bool ExtractChannels();
  // Extracts the content files as stored (moving the bar from 0.6). [EngineStart.cpp]
  virtual bool ExtractContentFiles();
  // Starts the viewer by its full path in workDir; with wait, until it ends. [RunMode.cpp]
  virtual void LaunchViewer(bool wait);
  // Removes the viewer's cache through a fresh engine, releases it, then every created file and
  // folder and the work folder, retrying what is held for a moment. [RunMode.cpp]
  virtual void Cleanup();
  // Non-zero IsDirectX9cPresent. [DirectXCheck.cpp]
  virtual bool CheckDirectX();
  // 1 when the registry's DirectX version is 9.0c or later, else 0. [DirectXCheck.cpp]
  virtual int IsDirectX9cPresent();
  // Installation into a chosen folder with Start-menu links, uninstall record and registry
  // entry; then the viewer starts or the user is told where to find it. [FolderInstall.cpp]
  virtual bool InstallMode();
  // Writes a shell link working in workDir; paths over the classic limit are refused with
  // E_INVALIDARG rather than cut. The written link counts towards the size. [Shortcuts.cpp]
  virtual int32_t CreateShortcut(const char* target, const char* linkPath, const char* description,
                                 const char* arguments);
  // The viewers' key for the project, naming workDir. [Shortcuts.cpp]
  virtual void WriteViewerRegistry();
  // The project's Uninstall entry: name, quoted uninstaller command, icon, folder, size.
  // [Shortcuts.cpp]
  virtual void WriteUninstallRegistry();
  // Installation as a screensaver: the kit's player copied into the system folder.
  // [ScreensaverInstall.cpp]
  virtual bool ScreensaverMode();
  // Extracts the kit's screensaver and copies it to <system>\<ProjectName>.scr.
  // [ScreensaverInstall.cpp]
  virtual void CopyScreensaver();
  // Installation as a media-player plug-in: the kit's plug-in copied into the player's
  // Plugins folder. [VisPluginInstall.cpp]
  virtual bool VisPluginMode();
  // Deletes what lies below folder under a path naming "cache", through the engine's
  // directory lister; links are removed, never followed. [RunMode.cpp]
  virtual void DeleteTree(const char* folder);
  // Puts workDir\channels and workDir\3rd in front of PATH, once. [EngineStart.cpp]
  virtual void ExtendPath();

  // Records and links. [install/InstallSteps.cpp, install/Shortcuts.cpp]

  // Adds the size of a file the installation made by other means than the extraction (a record,
  // a link, a copy) to the bytes it reports as its size; a file that is not there adds nothing.
  // [Shortcuts.cpp]
  void CountWrittenFile(const std::string& path);
  // Writes workDir + fileName as the players' configuration record through the saver, its
  // screensaver options read from the package when asked for. Then the record counts and is
  // listed, whether or not it opened. False only when an option setting is missing: its
  // message is shown and the record is neither listed nor counted. [InstallSteps.cpp]
  bool SaveConfigurationRecord(FileSaverChannel* saver, const char* fileName,
                               bool withScreensaverOptions);
  // Writes workDir\uninstall.nfo from the job's lists through the saver; it counts towards the
  // size. [InstallSteps.cpp]
  void SaveUninstallRecord(FileSaverChannel* saver, const char* projectName259, bool endMarker);

  // The message of a temporary folder in which no work folder can be made: the two texts with
  // the folder between them.
  static constexpr char kNoWorkFolder[] = "No work folder can be made in the temporary folder\n\n";
  static constexpr char kNoWorkFolderAdvice[] =
      "\n\nPlease make sure that the folder named by TEMP and TMP exists and can be written to.";

  // Longest path the job builds in its 400-byte buffers.
  static constexpr size_t kMaxWorkPath = 399;

  os::Instance instance = nullptr;
  char workDir[400] = {};
  const uint8_t* itemData = nullptr;
  uint32_t itemSize = 0;
  // The engine library and its objects, from StartEngine until released.
  LoadedEngine engine;
  os::Window ownerWindow = nullptr;
  PointerArray createdFiles;  // heap copies of paths, owned by the job
  PointerArray createdDirs;   // heap copies of paths ending with a backslash, owned by the job
  ProgressWindow* progress = nullptr;
  PackageReader* reader = nullptr;

 protected:
  // Job set-up. [DeployJob.cpp]

  void Message(const std::string& text, const std::string& caption, uint32_t style);
  // One setting of the package to read; without a text of its own, a missing one is reported
  // as "Can't find project type <name>".
  struct Setting {
    const char* name;
    void* buffer;
    uint32_t length;
    const char* missingText = nullptr;
  };
  // Reads the settings in order; the first that is missing is reported and ends the reading.
  bool LoadSettings(std::initializer_list<Setting> settings);
  // What a work folder candidate turned out to be.
  enum class Claim { Taken, Busy, Impossible };
  Claim ClaimWorkDir(const std::string& candidate);

  // Extraction. [Extraction.cpp, EngineStart.cpp]

  // False when a folder on the way below workDir is a junction or link (or cannot be told
  // from one): a file written there would land outside the work folder.
  bool CreateFoldersOnTheWay(const std::string& target);
  bool WriteWholeFile(const std::string& path, const uint8_t* data, uint32_t count);
  // While the content list is extracted, its files are made at once and written behind (see
  // Files::WriteBehind); SettleWrites waits for them and records, in their order, each that was
  // written whole.
  bool WriteFileBehind(const std::string& path, const uint8_t* data, uint32_t count);
  void SettleWrites();
  bool ReadCount(const char* name, const char* category, int32_t* count);
  bool ReadListName(const char* prefix, int32_t index, const char* category, char (&name)[400]);
  void ReportListProgress(double base, int32_t index, int32_t count);
  // Opens the engine's file loader ("Can't init fileloader" without one), then extracts the
  // channels and the content files. [EngineStart.cpp]
  bool ExtractProjectFiles();

  // Installation steps the modes share. [install/InstallSteps.cpp]

  // Asks for the target folder, proposing proposedPath, in a dialog titled for projectName;
  // then opens the progress window and makes the folder chosen workDir and the current folder.
  // False when the user cancels.
  bool ChooseTargetFolder(const char* projectName, const char* proposedPath);
  // Moves the progress bar, when there is one.
  void MoveBar(float fraction);
  // A player installation's first steps once its settings are read: the warning (captioned
  // with projectName) that the player program named by player will need DirectX 9.0c when the
  // package asks for the check and it fails, the target folder, the runtime files, the engine
  // and the uninstaller. False when the user cancels or the files or the engine fail.
  bool BeginPlayerInstall(uint8_t checkDx, const char* projectName, const char* proposedPath,
                          const char* player);
  // Writes, through one saver of the engine's, the configuration record fileName (none when
  // null) and then the uninstall record. False when the configuration record fails; the engine
  // stays loaded either way, since the saver was its object.
  bool SaveRecords(const char* projectName259, const char* configFileName,
                   bool withScreensaverOptions, bool endMarker);
  // A player installation's last steps once its program is copied: the project's files, the
  // configuration record configFileName and the uninstall record, the engine released, both
  // registry records, the bar full, the window gone and the success message. False when the
  // files or the configuration record fail.
  bool FinishPlayerInstall(const char* projectName, const char* configFileName,
                           bool withScreensaverOptions);

  // Records and links. [install/Shortcuts.cpp, install/PlayerCopy.cpp]

  // Reads "ProjectName" (259 bytes) up to its NUL; shows the missing-setting box on failure.
  bool ReadProjectName(std::string* name);
  // Copies source to folderAndPrefix + projectName + extension for a player program and records
  // the target whether or not the copy succeeded. A failed copy, a project name that is not one
  // plain file name, or a path beyond the classic limit shows the error number, then
  // failureText, both captioned with the target. Nothing is written outside the folder.
  // [PlayerCopy.cpp]
  void CopyToPlayerFolder(const std::string& source, const std::string& folderAndPrefix,
                          const std::string& projectName, const char* extension,
                          const char* failureText);

  // Clean-up. [RunMode.cpp]

  // One pass over the removals that failed with a sharing violation or access denied (paths
  // of folders end with a backslash), in their order. What goes, or fails for good, leaves the
  // list.
  void RetryRemovals(PointerArray& held);

  os::Platform& _platform;
  // Bytes of every file this job wrote, which the uninstall entry reports as the size.
  uint64_t _bytesWritten = 0;
  // Folders this job created or found present, with ASCII letters folded: each is tried once. The
  // flag tells whether files may be written below it.
  KnownFolders _knownFolders;
  // Open for as long as the job holds its run-mode work folder; the system deletes it on close.
  std::unique_ptr<os::File> _workDirLock;
  // On only during ExtractContentFiles. The files written behind since the last SettleWrites,
  // in their order: each a BehindFile the job owns.
  bool _writeBehind = false;
  PointerArray _behind;
};

// True when path is a folder and not a junction or link: only such a folder is reused, written
// into or emptied, since a link may lead anywhere (a path the system cannot describe counts as
// a link). [DeployJob.cpp]
bool IsPlainFolder(os::Files& files, const std::string& path);

// Appends a heap copy of path to a job list. [DeployJob.cpp]
void RecordPath(PointerArray& list, const std::string& path);
// Releases every path a job list holds and empties it. [DeployJob.cpp]
void ReleasePaths(PointerArray& list);
