// Writes the fuzzer's seed corpus: small packages of every mode and stored form, written by the
// package writer, plus the damaged shapes the reader must survive. Usage: package_fuzz_seeds DIR
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "package/PackageWriter.h"
#include "package/RuntimeItems.h"

namespace {

using package::PackageWriter;

// Copies the string's characters one per byte, with no terminating NUL, so each item holds exactly
// the text given.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Builds the zero-filled host image that each seed's package is attached to; an image of 2 bytes
// or more starts with 'M','Z'.
std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> image(size, 0);
  if (size >= 2) image[0] = 'M', image[1] = 'Z';
  return image;
}

// A complete package of the given type, with content lists naming the given files.
void AddProject(PackageWriter& w, uint32_t type, const std::vector<std::string>& files) {
  w.AddNumber("APPDATA", "ProjectType", type);
  w.AddFlag("APPDATA", "CheckDx8", 0);
  w.AddFlag("APPDATA", "RunAfterInstall", 0);
  w.AddText("APPDATA", "InstallPath", "C:\\Games\\Demo");
  w.AddText("APPDATA", "ShortCutName", "Demo");
  w.AddText("APPDATA", "ProjectName", "Demo");
  w.AddText("APPDATA", "StartupDirectory", "C:\\Games");
  w.AddFlag("APPDATA", "WinampVersion", 2);
  w.AddFlag("APPDATA", "DoQuitCgr", 1);
  w.AddFlag("APPDATA", "DoSmallPreview", 0);
  w.AddZlib("APPDATA", itemnames::kViewer, Bytes("viewer"));
  for (const itemnames::RuntimeFile& file : itemnames::kRuntimeFiles) {
    // Only runtime files whose decode flag is set are stored, and they are stored in zlib form.
    if (file.decode) w.AddZlib("APPDATA", file.name, Bytes(std::string("lib ") + file.name));
  }
  w.AddBytes("APPDATA", itemnames::kStartProject, Bytes("TMKFstart"));
  w.AddZlib("APPDATA", itemnames::kUninstaller, Bytes("uninstaller"));
  w.AddZlib("APPDATA", itemnames::kScreensaver, Bytes("screensaver"));
  w.AddZlib("APPDATA", itemnames::kPlugin, Bytes("plug-in"));
  w.AddList("CHANNELINFO", "ChannelCount", "ChannelItemNameID", {"\\channels\\Sky.dll"});
  w.AddList("CHANNELINFO", "ChannelDLLCount", "ChannelDLLItemNameID", {"\\3rd\\d3dx9_25.dll"});
  w.AddList("FILEINFO", "FileCount", "ItemNameID", files);
  w.AddBytes("APPDATA", "\\channels\\Sky.dll", Bytes("TMKFsky"));
  w.AddBytes("APPDATA", "\\3rd\\d3dx9_25.dll", Bytes("TMKFd3dx"));
  // Each listed file gets a stored item whose content embeds its name, e.g. "content
  // \data\scene.txt".
  for (const std::string& name : files) w.AddBytes("APPDATA", name, Bytes("content " + name));
}

// One name is backslash-rooted and the other uses forward slashes, so both separator forms reach
// the reader.
const std::vector<std::string> kFiles = {"\\data\\scene.txt", "data/sub/notes.txt"};

// imageBytes sets the size of the host image passed to Build, and fill adds the seed's items and
// any overrides to the writer.
struct Seed {
  const char* name;
  size_t imageBytes;
  std::function<void(PackageWriter&)> fill;
};

// The table is built once, on the first call, and then shared by every later call.
const std::vector<Seed>& Seeds() {
  static const std::vector<Seed> seeds = {
      {"run", 16, [](PackageWriter& w) { AddProject(w, 1, kFiles); }},
      {"install", 16, [](PackageWriter& w) { AddProject(w, 2, kFiles); }},
      {"screensaver", 16, [](PackageWriter& w) { AddProject(w, 5, kFiles); }},
      {"plugin", 16, [](PackageWriter& w) { AddProject(w, 6, kFiles); }},
      {"empty", 16, [](PackageWriter&) {}},
      {"type-only", 16, [](PackageWriter& w) { w.AddNumber("APPDATA", "ProjectType", 1); }},
      {"lower-case-marker", 16,
       [](PackageWriter& w) {
         w.SetLowerCaseMarker(true);
         w.AddNumber("APPDATA", "ProjectType", 3);
       }},
      {"found-by-search", 600,
       [](PackageWriter& w) {
         AddProject(w, 1, kFiles);
         w.OverridePackageOffset(2);
       }},
      {"bytes-after-package", 16,
       [](PackageWriter& w) {
         AddProject(w, 1, kFiles);
         w.AppendAfterPackage(Bytes("trailing junk"));
       }},
      {"near-block-edge", 9960,
       [](PackageWriter& w) {
         w.AddNumber("APPDATA", "ProjectType", 1);
         w.OverridePackageOffset(0xFFFFFFFF);
       }},
      {"damaged", 16,
       [](PackageWriter& w) {
         AddProject(w, 1, kFiles);
         w.OverrideCrc(0, 0x12345678);
         w.FlipByte(11, 3);
       }},
      {"hostile-names", 16,
       [](PackageWriter& w) {
         // These names cover parent-directory steps, a drive path, a UNC share, a colon, reserved
         // device names, a trailing dot and a mixed-separator escape.
         const std::vector<std::string> names = {
             "..\\..\\evil.dll", "C:\\x",         "\\\\srv\\sh\\x", "file:ads",
             "CON.txt",          "sub\\COM1.dll", "dot.",           "a/../../b"};
         AddProject(w, 1, names);
       }},
  };
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    // A fresh writer per seed keeps settings such as the lower-case marker from carrying over to
    // the next seed.
    PackageWriter writer;
    seed.fill(writer);
    std::vector<uint8_t> file;
    // The run stops at the first seed that fails to build, so no seed after it is written.
    if (!writer.Build(Image(seed.imageBytes), &file)) {
      std::fprintf(stderr, "%s: %s\n", seed.name, writer.Error().c_str());
      return 1;
    }
    // For example, DIR "corpus" and seed "run" give the path "corpus/run.bin".
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".bin";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A stream that failed to open also fails here, because the write does nothing and the stream
    // stays in its failed state.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
