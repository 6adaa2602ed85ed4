#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace tolvo::http_wire {

// A file of this computer that a request sends (a form row's file, a binary body).
struct UploadableFile {
    std::string path;  // absolute, with "..", "." and links resolved: the file that is read
    std::uintmax_t size = 0;
};

// The file `path` names, when a request may send it: only a regular file on a disk (not a
// directory, a device, a pipe or a socket, nor a file of /proc, /sys and their kin, whose size
// says nothing of what reading it gives), so that the size shown before a send is the number of
// bytes sent. Otherwise why not: "File not found: <path>" or "Not a regular file: <path>".
std::expected<UploadableFile, std::string> inspectUploadableFile(const std::string& path);

// The bytes of that file: exactly as many as its size says, or the reason it cannot be sent
// (as above, or "File changed while it was read: <path>").
std::expected<std::string, std::string> readUploadableFile(const std::string& path);

}  // namespace tolvo::http_wire
