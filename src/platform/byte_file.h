// Byte files: read strictly forward, or created and appended to. Every failure of the system
// (a read error, a full disk) is a run-time failure that names the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kelvoran {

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

  // Opens the file for reading; false (and not open) when it cannot be opened.
  bool open(const std::filesystem::path& path);
  // Reads the bytes given as if they were the file of that name.
  void openBytes(const std::filesystem::path& name, std::string bytes);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  bool exhausted() const { return exhausted_; }
  const std::filesystem::path& path() const { return path_; }

  // The file's length when it was opened, and how far it has been read.
  std::uint64_t size() const { return size_; }
  std::uint64_t position() const;

  // The next byte 0-255, or -1 at the end.
  int next();
  // Up to count bytes into out; fewer (or none) at the end.
  std::size_t read(std::uint8_t* out, std::size_t count);

 private:
  void failIfError();
  std::FILE* file_ = nullptr;
  std::unique_ptr<std::string> bytes_;  // what an in-memory file reads; its address stays put
  std::filesystem::path path_;
  bool exhausted_ = false;
  std::uint64_t size_ = 0;
};

// A file written from the start or appended to; every write and the close are checked.
class ByteWriter {
 public:
  enum class Mode { Create, Append };
  ByteWriter() = default;
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ByteWriter(ByteWriter&& other) noexcept;
  ByteWriter& operator=(ByteWriter&& other) noexcept;
  ~ByteWriter();  // closes without checking; call close() where the result matters

  void open(const std::filesystem::path& path, Mode mode);
  void write(const void* data, std::size_t count);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }
  std::uint64_t bytesWritten() const { return written_; }

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::uint64_t written_ = 0;
};

// The whole file as bytes, or nothing when it cannot be opened; a read error is fatal.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// The length of a file in bytes; a file that cannot be examined is fatal.
std::uintmax_t fileLength(const std::filesystem::path& path);

// Deletes a file; a failure other than "not there" is fatal.
void deleteFile(const std::filesystem::path& path);

}  // namespace kelvoran
