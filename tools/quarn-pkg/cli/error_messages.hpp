// The user's words for the library's errors. Each line starts with what went wrong in
// plain terms; where the library's own kind says more, it follows in brackets, so that
// people who search for it find it.
#pragma once

#include <string>

#include <quarn_package/error.hpp>

namespace quarn_pkg {

// What the bytes were meant to be.
enum class FileKind { Package, ProfileFile };
enum class Direction { Reading, Writing };

// For bytes refused as `kind`: "not a quarn package (the input ends too early) [Capnp
// Truncated: input of 4 bytes ends inside the segment table]", "invalid package:
// duplicate physical tile 7", "invalid profile file: a text is not UTF-8 (...) [Utf8]".
// Writing, the wire layer's refusal reads "cannot encode the package (...) [...]".
std::string describe(const quarn_package::PackageError& error, FileKind kind,
                     Direction direction = Direction::Reading);

// For an operation on records already read (a tile image, a profile report): the fixed
// message of a broken rule as it stands, other errors as above without the file's kind.
std::string describe(const quarn_package::PackageError& error);

}  // namespace quarn_pkg
