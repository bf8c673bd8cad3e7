// Inputs as the commands get them: a file, or standard input for "-".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <quarn_package/mapped_file.hpp>

#include "cli/outcome.hpp"

namespace quarn_pkg {

// "-" on the command line: standard input for an input, standard output for an output.
bool is_standard_stream(const std::filesystem::path& path);

// The name of an input in messages: the path as given, or "standard input".
std::string input_name(const std::filesystem::path& path);

// Which file an open file is: equal ids are one file, whatever names lead to it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// Refuses (status 2) to run when standard output is one of the files `inputs` names; for
// commands that print as they go, before they print anything. Input::open makes the same
// check for the input it opens.
Outcome<void> check_standard_output_is_none_of(const std::vector<std::filesystem::path>& inputs);

// The whole content of one input. Commands see only its bytes; how they are got is this
// type's business: a regular file is mapped, so that only what a command reads of it costs
// memory, and standard input, pipes and whatever cannot be mapped are read.
class Input {
 public:
  // What a command reads of the file: all of it, or a package's structure and perhaps some
  // of its segment data, for which only the structure is kept resident
  // (MappedFile::Residency::MessageStructure).
  enum class Reading { All, Package };

  // Opens `path`, or standard input for "-" (which can be read once only). A missing or
  // unreadable file is an I/O failure naming it.
  static Outcome<Input> open(const std::filesystem::path& path, Reading reading = Reading::All);

  std::span<const std::uint8_t> bytes() const;
  const std::string& name() const { return name_; }
  bool is_standard_input() const { return standard_input_; }
  // Only regular files have one: nothing else can be replaced by an output.
  const std::optional<FileId>& id() const { return id_; }

 private:
  using Content = std::variant<std::vector<std::uint8_t>, quarn_package::MappedFile>;
  static std::optional<Content> map(int fd, Reading reading);

  std::string name_;
  Content content_;
  std::optional<FileId> id_;
  bool standard_input_ = false;
};

}  // namespace quarn_pkg
