// A complete run-in-place package for the deployment tests, with knobs to leave parts out.
#pragma once

#include <string>
#include <vector>

#include "package/RuntimeItems.h"
#include "tests/unit/support/TestPackage.h"

namespace runpkg {

// Built once from itemnames::kRuntimeFiles; FolderInstall_test uses it to list the runtime files
// it expects in the target folder.
inline const std::vector<std::string> kRuntimeNames = [] {
  std::vector<std::string> names;
  for (const itemnames::RuntimeFile& file : itemnames::kRuntimeFiles) names.push_back(file.name);
  return names;
}();

// ASCII-only upper-casing; item names are stored in capitals, so "\\channels\\Sky.dll" becomes
// "\\CHANNELS\\SKY.DLL".
inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

inline testpkg::Bytes Raw(const std::string& s) {
  return testpkg::Bytes(s.begin(), s.end());
}

// The defaults give a complete package; each with* flag set to false leaves that item out, and
// checkDx sets the value of the CHECKDX8 flag.
struct Options {
  bool checkDx = false;
  bool withCheckDx = true;
  bool withViewer = true;
  bool withFileCount = true;
  std::vector<std::string> channels = {"\\channels\\Sky.dll"};
  std::vector<std::string> channelDlls = {"\\3rd\\d3dx9_25.dll"};
  // The forward-slash name makes FolderInstall_test see a data\sub folder created.
  std::vector<std::string> files = {"\\data\\scene.txt", "data/sub/notes.txt"};
};

inline std::vector<testpkg::Item> Items(const Options& o = {}) {
  using testpkg::Item;
  std::vector<Item> items;
  if (o.withCheckDx) items.push_back({"APPDATA", "CHECKDX8", testpkg::Flag(o.checkDx ? 1 : 0)});
  if (o.withViewer)
    items.push_back({"APPDATA", Upper(itemnames::kViewer), testpkg::Zlib("viewer")});
  for (const std::string& name : kRuntimeNames) {
    items.push_back(
        {"APPDATA", Upper(name),
         name == itemnames::kStartProject ? Raw("TMKFstart") : testpkg::Zlib("lib " + name)});
  }
  // Adds a count item and then one text item per name, suffixed by its index, for example
  // CHANNELITEMNAMEID0 holding the first channel name.
  auto list = [&](const char* category, const char* count, const char* prefix,
                  const std::vector<std::string>& names) {
    items.push_back({category, Upper(count), testpkg::Number(static_cast<uint32_t>(names.size()))});
    for (size_t i = 0; i < names.size(); ++i) {
      items.push_back({category, Upper(prefix) + std::to_string(i), testpkg::Text(names[i])});
    }
  };
  list("CHANNELINFO", "ChannelCount", "ChannelItemNameID", o.channels);
  list("CHANNELINFO", "ChannelDLLCount", "ChannelDLLItemNameID", o.channelDlls);
  if (o.withFileCount) list("FILEINFO", "FileCount", "ItemNameID", o.files);
  // Channel and channel DLL contents carry the TMKF prefix before the name; RunMode_test expects
  // the extracted files without it.
  for (const auto& names : {o.channels, o.channelDlls}) {
    for (const std::string& name : names)
      items.push_back({"APPDATA", Upper(name), Raw("TMKF" + name)});
  }
  // Content files are stored raw and checked byte for byte after extraction.
  for (const std::string& name : o.files)
    items.push_back({"APPDATA", Upper(name), Raw("content " + name)});
  return items;
}

}  // namespace runpkg
