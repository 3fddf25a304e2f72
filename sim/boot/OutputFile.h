// Writing the files the tool produces the way a disk-image user expects:
// new content goes to a temporary file with a unique name beside the
// target, is synced, and is renamed over the target; the directory is
// synced after. A crash leaves the old file or the new one, never a part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tvx::sim {

// A file that could not be written, synced or replaced: "<path>: <what>
// (<reason>)", on one line.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws OutputError("<path>: <what> (<strerror(error)>)").
[[noreturn]] void throwOutputError(const std::string& path, const char* what, int error);

// An open file descriptor, closed on destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// Writes all of bytes to fd, retrying short writes. Returns 0 or the errno
// of the failure.
int writeAll(int fd, std::string_view bytes);

// Opens directory for the *at() calls below. Returns an invalid descriptor
// and sets errno when it cannot be opened.
FileDescriptor openDirectory(const std::filesystem::path& directory);

// fsync of a directory, so that renames and new names in it survive a crash.
// Throws OutputError naming path.
void syncDirectory(int directoryFd, const std::string& path);

// Checks, before any work starts, that files can be created in the
// directory: with an unnamed temporary file (O_TMPFILE), which a killed run
// cannot leave behind, or where the filesystem has none, a named one
// (".tvx-probe.tmp-XXXXXXXX") created and removed. Returns 0 or the errno.
int probeWritable(int directoryFd);

// True for the name of a named probe that a killed run left behind.
bool isProbeLeftover(std::string_view name);

// The new content of the file name in a directory, under a unique temporary
// name ("<name>.tmp-XXXXXXXX") until it replaces the target. The temporary
// is removed on destruction unless it has replaced the target or has been
// kept. Errors throw OutputError naming the target.
class ReplacementFile {
 public:
  // Creates the temporary (mode 0666 less the umask) in the open directory;
  // path names the target in errors.
  ReplacementFile(int directoryFd, std::string name, std::string path);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Appends bytes.
  void write(std::span<const uint8_t> bytes);
  void write(std::string_view bytes);
  // Flushes the content to the disk (fsync) and closes the temporary.
  void sync();
  // Renames the temporary over the target. The directory is not synced:
  // callers sync it once after all their renames.
  void replace();
  // Leaves the temporary in place on destruction (a commit record names it).
  void keep() { kept_ = true; }

  const std::string& temporaryName() const { return temporary_; }
  const std::string& name() const { return name_; }

  // True for names this class gives temporaries of target.
  static bool isTemporaryOf(std::string_view candidate, std::string_view target);

 private:
  [[noreturn]] void fail(const char* what, int error) const;

  int directoryFd_;
  std::string name_;
  std::string path_;
  std::string temporary_;
  FileDescriptor file_;
  bool replaced_ = false;
  bool kept_ = false;
};

}  // namespace tvx::sim
