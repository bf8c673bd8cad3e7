// Package and profile files as the commands see them: mapped or read once, judged for their
// kind, checked in place, and described in one line when refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <quarn_package/package.hpp>

#include "cli/input.hpp"
#include "cli/output.hpp"

namespace quarn_pkg {

// A checked package, read where it lies: `view` points into `input`'s bytes.
struct LoadedPackage {
  Input input;
  quarn_package::PackageView view;
};

// A profile file as records: everything that shows one reads all of it, and the arithmetic
// of profile/profile_view.hpp works on records.
struct LoadedReport {
  Input input;
  quarn_package::ProfileReport report;
};

// Neither file has a magic number, and a package even decodes as a profile file, so each
// loader asks first whether the bytes are of the other kind and refuses them if so:
// "FILE is a profile file, not an application package (try `quarn-pkg report`)" and its
// mirror. An unreadable file is an I/O failure (status 2); bytes of the wrong kind or
// that the library refuses are a refused input (status 1). load_package's failures carry
// their code (cli/error_codes.hpp), "cannot-read" for an unreadable file.
Outcome<LoadedPackage> load_package(const std::filesystem::path& path);
Outcome<LoadedReport> load_report(const std::filesystem::path& path);

// Encodes `app` (which validates it) and writes the bytes to `output`, which must not be
// one of `inputs`. `source` names where the application came from, for the message when
// it is refused.
Outcome<std::vector<std::uint8_t>> save_package(const quarn_package::Application& app,
                                                const std::string& source,
                                                const std::filesystem::path& output, Inputs inputs);

}  // namespace quarn_pkg
