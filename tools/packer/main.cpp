// packer: builds packages for the launcher from a manifest or a project folder, and lists,
// verifies and extracts them.
#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/packer/Commands.h"
#include "tools/packer/PackFolder.h"

namespace {

// Returned for parse errors, so a usage mistake can be told apart from what the commands
// themselves return.
constexpr int kUsageError = 2;

// The publisher's icon and version fields, the same on build and pack-folder.
void AddIdentityOptions(CLI::App* command, packer::PublisherIdentity* identity) {
  // The icon's existence is checked at parse time. The other fields are free text, and the version
  // strings are only checked when the version resource is made.
  command->add_option("--icon", identity->icon, "Icon (.ico) for the program written")
      ->check(CLI::ExistingFile);
  command->add_option("--product-name", identity->productName, "Version resource: ProductName");
  command->add_option("--company", identity->company, "Version resource: CompanyName");
  command->add_option("--file-version", identity->fileVersion,
                      "Version resource: file version, e.g. 1.2.0.0");
  command->add_option("--product-version", identity->productVersion,
                      "Version resource: product version (default: the file version)");
  command->add_option("--description", identity->description, "Version resource: FileDescription");
  command->add_option("--copyright", identity->copyright, "Version resource: LegalCopyright");
}

void AddSignOption(CLI::App* command, std::string* signCommand) {
  // The command is stored as given. The {in} and {out} placeholders are not checked here.
  command->add_option("--sign-command", *signCommand,
                      "Run on every program and library in the package before it is stored; "
                      "{in} is the file to sign, {out} where the signed file goes (without "
                      "{out}: signed in place)");
}

}  // namespace

// Each subcommand writes into its own options struct or local variables. After parsing, the one
// subcommand that ran is found by testing each in turn, and its command function's return value
// becomes the exit code.
int main(int argc, char** argv) {
  CLI::App app{"packer: builds, lists, verifies and extracts launcher packages"};
  // None or more than one subcommand is a parse error and exits with kUsageError.
  app.require_subcommand(1);
  // Options are spelt the same everywhere; on Windows CLI11 would take "/path" for an option.
  // Set before the subcommands are added, which copy it.
  app.allow_windows_style_options(false);
  // Like --help, the version flag goes through the ParseError path below with code 0.
  app.set_version_flag("--version", std::string("packer ") + ORV_VERSION);

  packer::BuildOptions build;
  CLI::App* buildCommand =
      app.add_subcommand("build", "Append the package a manifest describes to a launcher");
  buildCommand->add_option("--manifest", build.manifest, "Manifest (JSON)")->required();
  buildCommand
      ->add_option("--launcher", build.launcher,
                   "Launcher image, or a folder with launcher.exe and launcher-admin.exe")
      ->required();
  buildCommand->add_option("--output", build.output, "Executable to write")->required();
  buildCommand->add_option("--base-dir", build.baseDir,
                           "Folder that file paths are relative to (default: the manifest's)");
  AddIdentityOptions(buildCommand, &build.identity);
  AddSignOption(buildCommand, &build.signCommand);

  std::string listPath;
  CLI::App* listCommand = app.add_subcommand("list", "Print the package index");
  listCommand->add_option("package", listPath, "Executable with a package")->required();

  std::string verifyPath;
  bool strict = false;
  CLI::App* verifyCommand =
      app.add_subcommand("verify", "Check placement, index, CRC-32 and stored forms");
  verifyCommand->add_option("package", verifyPath, "Executable with a package")->required();
  // strictOption is kept so --require-signed-items can depend on it. That flag without --strict is
  // rejected at parse time.
  CLI::Option* strictOption = verifyCommand->add_flag("--strict", strict, "Fail on warnings too");
  bool requireSignedItems = false;
  verifyCommand
      ->add_flag("--require-signed-items", requireSignedItems,
                 "Programs in the package without a signature are warnings (with --strict)")
      ->needs(strictOption);

  packer::ExtractOptions extract;
  CLI::App* extractCommand = app.add_subcommand("extract", "Write the package's files to a folder");
  extractCommand->add_option("package", extract.package, "Executable with a package")->required();
  extractCommand->add_option("--output", extract.outputDir, "Folder to write to")->required();
  extractCommand->add_flag("--raw", extract.raw, "Keep stored bytes (no inflating or decoding)");

  packer::PackFolderOptions pack;
  // These are parsed into locals rather than into pack, so PackFolderOptions keeps its own
  // defaults unless an option is actually given.
  std::string name, installPath, shortcut, startupDir;
  // The 0 is never used unless --winamp-version was given, in which case it is overwritten.
  int winampVersion = 0;
  CLI::App* packCommand = app.add_subcommand(
      "pack-folder", "Append a package made from a project folder, the kit and settings");
  packCommand->add_option("--project", pack.project, "Project folder")->required();
  packCommand->add_option("--kit", pack.kit, "Folder with the kit's programs")->required();
  packCommand
      ->add_option("--launcher", pack.launcher,
                   "Launcher image, or a folder with launcher.exe and launcher-admin.exe")
      ->required();
  packCommand->add_option("--output", pack.output, "Executable to write")->required();
  // Any other type is rejected at parse time, before PackFolder runs.
  packCommand->add_option("--type", pack.type, "run, folder, screensaver or plugin")
      ->required()
      ->check(CLI::IsMember({"run", "folder", "screensaver", "plugin"}));
  packCommand->add_option("--start", pack.start,
                          "Start project, relative to the project folder (default: start.orv)");
  CLI::Option* nameOption =
      packCommand->add_option("--name", name, "ProjectName (default: the project folder's name)");
  CLI::Option* installPathOption = packCommand->add_option(
      "--install-path", installPath, "InstallPath (default: C:\\Program Files\\<name>)");
  CLI::Option* shortcutOption =
      packCommand->add_option("--shortcut", shortcut, "ShortCutName (default: \\<name>\\<name>)");
  CLI::Option* startupDirOption = packCommand->add_option(
      "--startup-dir", startupDir, "StartupDirectory (default: C:\\Program Files\\<name>)");
  CLI::Option* winampOption =
      packCommand->add_option("--winamp-version", winampVersion, "WinampVersion (default: 5)")
          ->check(CLI::Range(0, 255));
  packCommand->add_flag("--check-dx8", pack.checkDx8, "CheckDx8: check for DirectX 9.0c");
  packCommand->add_flag("--run-after-install", pack.runAfterInstall,
                        "RunAfterInstall: start the project when installed");
  packCommand->add_flag("--quit-cgr", pack.quitCgr, "DoQuitCgr");
  packCommand->add_flag("--small-preview", pack.smallPreview, "DoSmallPreview");
  packCommand->add_option("--manifest-out", pack.manifestOut,
                          "Also write the equivalent manifest for the build command");
  AddIdentityOptions(packCommand, &pack.identity);
  AddSignOption(packCommand, &pack.signCommand);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help arrives here as a "success" that prints the help and exits 0.
    const int code = app.exit(e);
    // Any non-zero CLI11 code, such as for an unknown option or a missing required value, becomes
    // 2.
    return code == 0 ? 0 : kUsageError;
  }

  // Exactly one subcommand ran, so when none of the first four matched, it was pack-folder.
  if (*buildCommand) return packer::Build(build, std::cout, std::cerr);
  if (*listCommand) return packer::List(listPath, std::cout, std::cerr);
  if (*verifyCommand) {
    return packer::Verify(verifyPath, strict, std::cout, std::cerr, requireSignedItems);
  }
  if (*extractCommand) return packer::Extract(extract, std::cout, std::cerr);
  // Only options the user actually passed override the defaults, so an explicit empty --name still
  // replaces the folder's name.
  if (*nameOption) pack.name = name;
  if (*installPathOption) pack.installPath = installPath;
  if (*shortcutOption) pack.shortcut = shortcut;
  if (*startupDirOption) pack.startupDir = startupDir;
  if (*winampOption) pack.winampVersion = winampVersion;
  return packer::PackFolder(pack, std::cout, std::cerr);
}
