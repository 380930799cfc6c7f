// The configuration record that the screensaver and plug-in players read from the target folder.
#pragma once

#include <cstdint>
#include <string>

class FileSaverChannel;

// Where the screensaver's option bytes come from, asked for one at a time as the record reaches
// them.
class ConfigurationOptions {
 public:
  // False when the setting is missing; the source has told the user so.
  virtual bool Read(const char* setting, uint8_t* value) = 0;

 protected:
  ~ConfigurationOptions() = default;
};

// Writes the record at path through the saver: "SCFP" with startPath in a 259-byte field, "SCTI"
// with 20, then, given options, "SCQC" and "SCSP" with the bytes of "DoQuitCgr" and
// "DoSmallPreview". Close is called even when Open fails. A record whose path or start path
// would not fit its buffer is not opened, as if it did not open. False only when an option is
// missing: the record is closed where it stopped. The saver stays the caller's.
bool WriteConfigurationRecord(FileSaverChannel* saver, const std::string& path,
                              const std::string& startPath, ConfigurationOptions* options);
