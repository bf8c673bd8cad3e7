// Outputs as the commands write them: a file replaced all at once, or standard output for
// "-"; never one of the command's inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "cli/input.hpp"
#include "cli/outcome.hpp"

namespace quarn_pkg {

using Inputs = std::initializer_list<const Input*>;

// The name of an output in messages: the path as given, or "standard output".
std::string output_name(const std::filesystem::path& path);

// Refuses (status 2) an output that is the same file as one of `inputs`, by device and
// inode after following links, so no name, symbolic link or hard link of an input can
// make the command destroy it. For "-" it is the file standard output writes to.
Outcome<void> check_not_an_input(const std::filesystem::path& output, Inputs inputs);

// Checks `output` as above and writes `bytes` to it: to standard output for "-", otherwise
// as write_file_atomically does.
Outcome<void> write_output(const std::filesystem::path& output, std::span<const std::uint8_t> bytes,
                           Inputs inputs);
Outcome<void> write_output(const std::filesystem::path& output, std::string_view text,
                           Inputs inputs);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so readers
// see the old file or the whole new one, never a part; through a symbolic link it replaces
// the link's target. Devices and pipes are written in place. A missing folder is an error,
// and a path that cannot be written is reported with the system's reason for that path.
Outcome<void> write_file_atomically(const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes);

// Creates the folder `dir` unless it is one already, as mkdir(1) without -p: its parent
// must exist.
Outcome<void> make_output_folder(const std::filesystem::path& dir);

}  // namespace quarn_pkg
