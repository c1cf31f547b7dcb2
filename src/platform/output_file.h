// One output file of a run, made so that nobody can redirect it and no reader sees half of it.
//
// The output and the run's scratch files are written in a private folder (mkdtemp, mode 0700)
// beside the target, under short fixed names; every file in it is created anew, never through
// a link. What happens to the target when the output is put in place:
//
//   target                          before rendering      put in place
//   absent, regular file            -                     renamed onto it
//   link                            followed if safe      as what it names
//   device, FIFO                    -                     written into it, never replaced
//   "-"                             -                     written to standard output
//   folder, other node              refused               -
//   file we may not write           refused               -
//
// What is found is decided once, before rendering (OutputTarget), as the kernel's link and
// FIFO protection would decide it whatever the machine's settings: in a folder that everyone
// may write in and that has the sticky bit, a link or a FIFO is used only when it belongs to
// the user running or to the folder's owner. Another user's is refused by name. When the
// render is put in place the target must still be the node that was found (or still be
// absent); otherwise the render is kept as NAME.partial.EXT and the commit says why.
//
// A render that did not reach the end of its song never replaces an existing file: it is kept
// beside it as NAME.partial.EXT. The private folder goes with the object; a folder left by a
// process that died is removed by the next run in that folder.
//
// Every object is independent, so renders of many songs at once each make their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvoran {

// What was found at an output's name before rendering, and so how the render is put there.
struct OutputTarget {
  enum class Kind { Replace, InPlace, StandardOutput };
  std::filesystem::path target;  // as the user named it
  std::filesystem::path path;    // what is written: the target, or what its links name
  Kind kind = Kind::Replace;
  bool followed = false;  // a link was followed to `path`
  bool existed = false;   // a node was at `path`: this one
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The name that makes standard output the target.
inline constexpr std::string_view standardOutputName = "-";

// Examines the target; one that cannot or must not be written is a run-time failure
// (FatalError) naming it.
OutputTarget decideTarget(const std::filesystem::path& target);

class OutputFile {
 public:
  using Kind = OutputTarget::Kind;
  enum class Completion { Whole, Partial };

  static constexpr std::string_view standardOutputName = kelvoran::standardOutputName;

  // Examines the target (decideTarget) and makes the private folder; a target that cannot be
  // written is a run-time failure (FatalError) naming it, before anything is rendered.
  explicit OutputFile(const std::filesystem::path& target);
  explicit OutputFile(OutputTarget decided);
  ~OutputFile();  // removes the private folder and what is left in it
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The target as the user named it, for messages.
  const std::filesystem::path& target() const { return decided_.target; }
  Kind kind() const { return decided_.kind; }
  // The file the output is written into while it is made: create it with openNewFile or
  // ByteWriter::Mode::Create; it does not exist yet.
  const std::filesystem::path& renderFile() const { return renderFile_; }
  // For an output written in place (a FIFO, a device, standard output): the descriptor open on
  // it, for a writer that streams into it as it renders instead of making renderFile (commit
  // then has nothing to copy). -1 for a file that is renamed into place.
  int streamDescriptor() const;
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
  // Where the commit put the render, as the user would write it.
  std::string committedPlace() const { return shownPlace(committedAs_); }
  // Whether a partial render goes (or went) beside the target instead of onto it.
  bool partialGoesBeside() const;

 private:
  std::string copyInPlace() const;
  std::string renameInto(const std::filesystem::path& place) const;
  bool stillAsDecided() const;

  OutputTarget decided_;
  int fd_ = -1;  // on the node written in place
  std::filesystem::path folder_;
  std::filesystem::path renderFile_;
  bool committed_ = false;
  Completion committedAs_ = Completion::Whole;
  bool placedBeside_ = false;
};

// Removes the private folders in `folder` that this user's processes left behind when they
// died; a folder of a live process or of another user is left alone.
void removeStaleScratchFolders(const std::filesystem::path& folder);

}  // namespace kelvoran
