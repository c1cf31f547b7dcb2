// One output file of a run, made so that nobody can redirect it and no reader sees half of it.
//
// The output and the run's scratch files are written in a private folder (mkdtemp, mode 0700)
// beside the target, under short fixed names; every file in it is created anew, never through
// a link. What happens to the target when the output is put in place:
//
//   target                          before rendering      put in place
//   absent, regular file            -                     renamed onto it
//   link to a regular file          resolved              renamed onto the file it names
//   device, FIFO, other node        -                     written into it, never replaced
//   "-"                             -                     written to standard output
//   folder                          refused               -
//   file we may not write           refused               -
//
// A render that did not reach the end of its song never replaces an existing file: it is kept
// beside it as NAME.partial.EXT. The private folder goes with the object; a folder left by a
// process that died is removed by the next run in that folder.
//
// Every object is independent, so renders of many songs at once each make their own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvoran {

class OutputFile {
 public:
  enum class Kind { Replace, InPlace, StandardOutput };
  enum class Completion { Whole, Partial };

  // The name that makes standard output the target.
  static constexpr std::string_view standardOutputName = "-";

  // Examines the target and makes the private folder; a target that cannot be written is a
  // run-time failure (FatalError) naming it, before anything is rendered.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // removes the private folder and what is left in it
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The target as the user named it, for messages.
  const std::filesystem::path& target() const { return target_; }
  Kind kind() const { return kind_; }
  // The file the output is written into while it is made: create it with openNewFile or
  // ByteWriter::Mode::Create; it does not exist yet.
  const std::filesystem::path& renderFile() const { return renderFile_; }
  // A scratch file of the run in the private folder, by a short fixed name.
  std::filesystem::path scratchFile(std::string_view name) const { return folder_ / name; }

  // Where a render of this completion ends up: the target, or NAME.partial.EXT beside an
  // existing file when the render is partial.
  std::filesystem::path placeFor(Completion completion) const;
  // The same as the user would write it.
  std::string shownPlace(Completion completion) const;
  // Puts the written render in place (placeFor); an empty text, or what failed, naming the
  // user's file. The render must have been written and closed. Once only.
  std::string commit(Completion completion);
  bool committed() const { return committed_; }
  // Whether a partial render goes (or went) beside the target instead of onto it.
  bool partialGoesBeside() const;

 private:
  std::string copyInPlace(const std::filesystem::path& place) const;
  std::string renameInto(const std::filesystem::path& place) const;

  std::filesystem::path target_;
  std::filesystem::path path_;  // what is written: the target, or the file its link names
  Kind kind_ = Kind::Replace;
  std::filesystem::path folder_;
  std::filesystem::path renderFile_;
  bool committed_ = false;
  bool placedBeside_ = false;
};

// Removes the private folders in `folder` that this user's processes left behind when they
// died; a folder of a live process or of another user is left alone.
void removeStaleScratchFolders(const std::filesystem::path& folder);

}  // namespace kelvoran
