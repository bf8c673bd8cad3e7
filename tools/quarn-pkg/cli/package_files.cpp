/*
 * Opens package and profile files and saves packages, turning library errors into one-line
 * failures with exit statuses and codes. load_package maps the file and tries the package reader
 * first; only a refused foreign header leads it to test the bytes as a profile file. load_report
 * works the other way round: because a package also decodes as a profile file, it asks the package
 * reader first, with its log silenced, and refuses anything that passes. save_package encodes the
 * application and then writes it through write_output.
 */
#include "cli/package_files.hpp"

#include "cli/error_codes.hpp"
#include "cli/error_messages.hpp"
#include "cli/log_sink.hpp"

namespace quarn_pkg {
namespace {

using quarn_package::Application;
using quarn_package::PackageError;
using quarn_package::PackageView;
using quarn_package::ProfileView;
using quarn_package::Result;

// The package reader checks the header before anything of substance and refuses a
// foreign one with exactly this error, which every profile file gets.
bool foreign_header(const PackageError& error) {
  // Compares the whole error, message included, so any other Invalid error still counts as a
  // broken package.
  return error == PackageError::invalid("incompatible package header");
}

// A package the reader refuses for a broken rule still got past the header: it is a
// package, only not a valid one.
bool is_package(const Result<PackageView>& opened) {
  // A successful open counts as a package too, while errors of any kind other than Invalid mean
  // the bytes are not one.
  return opened ||
         (opened.error().kind() == PackageError::Kind::Invalid && !foreign_header(opened.error()));
}

std::unexpected<Failure> with_code(std::unexpected<Failure> failure, std::string_view code) {
  failure.error().code = code;
  return failure;
}

}  // namespace

Outcome<LoadedPackage> load_package(const std::filesystem::path& path) {
  auto input = Input::open(path, Input::Reading::Package);
  // An unreadable file keeps the Failure Input::open gave, status included, and only gains the
  // cannot-read code.
  if (!input) return with_code(std::unexpected(input.error()), kCannotReadCode);
  auto view = PackageView::open(input->bytes());
  if (view) return LoadedPackage{std::move(*input), std::move(*view)};
  if (foreign_header(view.error()) && ProfileView::open(input->bytes()))
    return with_code(
        refused(input->name() +
                " is a profile file, not an application package (try `quarn-pkg report`)"),
        kProfileFileCode);
  return with_code(refused(input->name() + ": " + describe(view.error(), FileKind::Package)),
                   error_code(view.error()));
}

Outcome<LoadedReport> load_report(const std::filesystem::path& path) {
  auto input = Input::open(path);
  if (!input) return std::unexpected(input.error());
  const bool package = [&input] {
    // A refusal is expected for every profile file, so the probe's log output is kept off stderr.
    const SilencedLog quiet;
    return is_package(PackageView::open(input->bytes()));
  }();
  if (package)
    return refused(input->name() +
                   " is an application package, not a profile file (try `quarn-pkg inspect`)");
  auto view = ProfileView::open(input->bytes());
  if (!view) return refused(input->name() + ": " + describe(view.error(), FileKind::ProfileFile));
  return LoadedReport{std::move(*input), view->to_report()};
}

Outcome<std::vector<std::uint8_t>> save_package(const Application& app, const std::string& source,
                                                const std::filesystem::path& output,
                                                Inputs inputs) {
  std::vector<std::uint8_t> bytes;
  if (auto written = app.write(bytes); !written)
    return refused(source + ": " +
                   describe(written.error(), FileKind::Package, Direction::Writing));
  // The bytes are returned only once they have been written.
  if (auto saved = write_output(output, bytes, inputs); !saved)
    return std::unexpected(saved.error());
  return bytes;
}

}  // namespace quarn_pkg
