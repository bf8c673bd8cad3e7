// quarn_package: the on-disk form of a compiled program for the Quarn accelerator.
//
// A compiler fills an Application and calls Application::write; a loader maps the
// package (MappedFile), opens it in place (PackageView::open) and copies every tile's
// image to its destination (PackageView::tile_image_into), or reads it into records with
// Application::read; after a profiled run, Application::profile_report turns the runtime
// output buffer into a ProfileReport, which ProfileReport::write and ProfileReport::read
// store and load (ProfileView reads one in place). Every read works under the limits of
// quarn_package/reader_options.hpp; quarn_package/fields.hpp describes every record's
// fields for code that treats them all alike.
//
// Every operation returns its result or a PackageError; none throws on bad input and
// none keeps state between calls. Calls on different data, or read-only calls on the
// same data, may run on several threads at once.
#pragma once

#include "quarn_package/application.hpp"
#include "quarn_package/error.hpp"
#include "quarn_package/fields.hpp"
#include "quarn_package/log.hpp"
#include "quarn_package/mapped_file.hpp"
#include "quarn_package/profile.hpp"
#include "quarn_package/reader_options.hpp"
#include "quarn_package/step.hpp"
#include "quarn_package/view.hpp"
