// Inputs the hardening tests give every reader and view: honest packages and profile
// files from our writer, corruptions of them, the reader failures worth naming, and the
// seeds and findings of the fuzz targets.
#pragma once

#include <string_view>
#include <vector>

#include "amplification.hpp"

namespace quarn_package::testing {

// The worked examples and generated records, written by our writer.
std::vector<NamedInput> honest_packages();
std::vector<NamedInput> honest_reports();

// Every prefix length worth trying and a run of seeded byte changes of each message.
std::vector<NamedInput> corruptions(const std::vector<NamedInput>& messages);

// Packages and profile files the readers must refuse, one fault each: header values,
// texts that are not UTF-8, unknown enumerants, a null root, every strict prefix; and
// the same messages unaligned and followed by more bytes, which read as they are.
std::vector<NamedInput> package_faults();
std::vector<NamedInput> profile_faults();

// The files of fuzz/corpus/<target> (seeds and named findings).
std::vector<NamedInput> fuzz_corpus(std::string_view target);

}  // namespace quarn_package::testing
