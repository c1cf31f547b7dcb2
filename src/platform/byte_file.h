// Byte files: read strictly forward, or created and appended to. Every failure of the system
// (a read error, a full disk) is a run-time failure that names the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvoran {

// The most bytes an input of one kind is read to: a larger one is refused with a message
// instead of being grown into, whether it is a file or a device or FIFO that never ends.
struct InputLimit {
  std::uint64_t bytes;
  const char* text;  // for the message: "64 KiB"
};
inline constexpr InputLimit configFileLimit{64ULL << 10, "64 KiB"};
inline constexpr InputLimit bankFileLimit{16ULL << 20, "16 MiB"};
inline constexpr InputLimit wadFileLimit{256ULL << 20, "256 MiB"};  // a game archive holding a bank
inline constexpr InputLimit dictionaryFileLimit{64ULL << 20, "64 MiB"};
inline constexpr InputLimit recordingLimit{64ULL << 20, "64 MiB"};
inline constexpr InputLimit midiFileLimit{1ULL << 30, "1 GiB"};

// A file read forward byte by byte through the stdio buffer. A reader that is not open reads
// like an empty file. A read at the end delivers no byte and marks the reader exhausted.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;
  ByteReader(ByteReader&& other) noexcept;
  ByteReader& operator=(ByteReader&& other) noexcept;
  ~ByteReader();

  // Whether a link at the file's name is followed.
  enum class Links { Follow, Refuse };
  // Opens the file for reading; false (and not open) when it cannot be opened, or is a link
  // that is refused.
  bool open(const std::filesystem::path& path, Links links = Links::Follow);
  // Reads the open descriptor (from its current offset), which the reader then owns; `name`
  // is the file's for messages.
  void adopt(int fd, const std::filesystem::path& name);
  // Reads the bytes given as if they were the file of that name.
  void openBytes(const std::filesystem::path& name, std::string bytes);
  // The same without a copy: the bytes must outlive the reading.
  void openView(const std::filesystem::path& name, std::string_view bytes);
  void close();
  // From here on, reading past the limit is a run-time failure naming the file.
  void limitTo(InputLimit limit);
  bool isOpen() const { return file_ != nullptr || viewing_; }
  bool exhausted() const { return exhausted_; }
  const std::filesystem::path& path() const { return path_; }

  // The file's length when it was opened, and how far it has been read.
  std::uint64_t size() const { return size_; }
  std::uint64_t position() const;

  // Reading goes on from the position, which must have been read already; the reader is no
  // longer exhausted. False for a file that cannot go back (a pipe).
  bool seek(std::uint64_t position);

  // The next byte 0-255, or -1 at the end.
  int next();
  // Up to count bytes into out; fewer (or none) at the end.
  std::size_t read(std::uint8_t* out, std::size_t count);

 private:
  void failIfError();
  void countRead(std::size_t bytes);
  std::FILE* file_ = nullptr;
  std::unique_ptr<std::string> bytes_;  // what an in-memory file reads; its address stays put
  std::filesystem::path path_;
  bool exhausted_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = UINT64_MAX;
  const char* limitText_ = "";
  std::uint64_t consumed_ = 0;
  // The bytes of openView, read where they are instead of through a stream.
  bool viewing_ = false;
  std::string_view view_;
  std::size_t viewAt_ = 0;
};

// Creates a file anew for writing (and reading back): an earlier file of that name is removed
// first (a link itself, never what it names), then the file is made exclusively (O_CREAT |
// O_EXCL | O_NOFOLLOW), so no other process can have put anything in its place; `mode` before
// the umask. nullptr, with errno set, when it cannot be made.
std::FILE* createNewFile(const std::filesystem::path& path, mode_t mode = 0666);

// A file written from the start or appended to; every write and the close are checked.
// Failures name the file as the user knows it (`shownName`), or else by its path.
class ByteWriter {
 public:
  // Create: made anew with createNewFile. Private: the same, readable by the user alone (a
  // scratch file). Append: an existing file, never through a link.
  enum class Mode { Create, Private, Append };
  ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ByteWriter(ByteWriter&& other) noexcept;
  ByteWriter& operator=(ByteWriter&& other) noexcept;
  ~ByteWriter();  // closes without checking; call close() where the result matters

  void open(const std::filesystem::path& path, Mode mode, std::string shownName = {});
  // Writes into a copy of an open descriptor (a FIFO, a device, standard output).
  void openDescriptor(int fd, std::string shownName);
  void write(const void* data, std::size_t count);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  void close();
  // Writes the bytes over the start of the file (a header whose lengths are known at the end).
  void overwriteStart(const std::string& bytes);
  // Closes the file for writing and reads it from its start through the same open file: its
  // name is not looked up again, so nothing put there meanwhile is read. Not for Append.
  ByteReader closeForReading();
  bool isOpen() const { return file_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t bytesWritten() const { return written_; }

 private:
  const std::string& shown() const { return shownName_.empty() ? path_.native() : shownName_; }
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::string shownName_;
  std::uint64_t written_ = 0;
};

// A failed write: a reader that closed its end of the pipe ends the run quietly, as SIGPIPE
// would (128 + 13) but with the run's own files cleaned up; anything else is a run-time
// failure naming the file.
[[noreturn]] void writeFailure(const std::string& name, int error);

// "NAME is larger than LIMIT", a run-time failure.
[[noreturn]] void refuseLargerThan(const std::filesystem::path& path, InputLimit limit);

// The whole file as bytes, or nothing when it cannot be opened; a read error, or more bytes
// than the limit, is fatal.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, InputLimit limit,
                                         ByteReader::Links links = ByteReader::Links::Follow);

// Whether a regular file, not a link, is at the name.
bool isPlainFile(const std::filesystem::path& path);

// The length of a file in bytes; a file that cannot be examined is fatal.
std::uintmax_t fileLength(const std::filesystem::path& path);

// Deletes a file; a failure other than "not there" is fatal.
void deleteFile(const std::filesystem::path& path);

}  // namespace kelvoran
