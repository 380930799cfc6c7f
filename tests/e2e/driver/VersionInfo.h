// uidriver --version-info FILE: what Windows itself reads from a program's resources.
#pragma once

// Prints one JSON object: the version strings through GetFileVersionInfoA and VerQueryValueA,
// the fixed file version, and how many icons ExtractIconExA finds. 0 done, 1 no version info.
int PrintVersionInfo(const char* path);
