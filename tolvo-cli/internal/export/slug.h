#pragma once

#include <set>
#include <string>
#include <string_view>

// Names of the files and directories written for collection items.
namespace tolvo::cli::exporter {

// Lower-case, hyphenated, ASCII-only and at most 50 bytes; never empty.
std::string GenerateSlug(std::string_view name);
// "<method>_<slug>.yaml", the method unchanged.
std::string GenerateFilename(std::string_view method, std::string_view name);
// Names made unique hold `taken` in lower case: on the file systems of Windows and macOS two names
// that differ only in case are one file. Nor is a name one that Windows keeps for a device (CON,
// PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in any case and with any extension).
//
// GenerateFilename made unique against `taken` ("-2", "-3" before ".yaml");
// the result is added to `taken`.
std::string GenerateFilenameUnique(std::string_view method, std::string_view name, std::set<std::string>& taken);
// A file name ("<stem>.yaml") made unique against `taken` the same way; added to `taken`.
std::string uniqueFilename(const std::string& fileName, std::set<std::string>& taken);
// A directory name that keeps the user's capitals; never empty, never "." or "..".
std::string sanitizeDirName(std::string_view name);
// Takes `name` itself when it is free in `taken` and no device name; false when it is not.
bool claimName(const std::string& name, std::set<std::string>& taken);
// `base`, or "<base>-2", "<base>-3"... whichever is not yet in `taken`; added to `taken`.
std::string uniqueName(const std::string& base, std::set<std::string>& taken);
bool isReservedDeviceName(std::string_view name);

}  // namespace tolvo::cli::exporter
