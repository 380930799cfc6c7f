// The uninstall record "uninstall.nfo" that every installation mode leaves in its folder.
#pragma once

#include <string>

class FileSaverChannel;
class PointerArray;

// Writes the record at path through the saver: "UNFC" and one "UNFN" per file of files in their
// order, "UNDC" and one "UNDN" per folder of dirs last first, "UNPN" with the 259 bytes of
// projectName259, then an empty "UNSK" when endMarker is set. Path fields are 259 bytes as
// strncpy fills them. Close is called even when Open fails. Reports nothing; the lists are not
// changed and the saver stays the caller's.
void WriteUninstallRecord(FileSaverChannel* saver, const std::string& path,
                          const PointerArray& files, const PointerArray& dirs,
                          const char* projectName259, bool endMarker);
