// The record classes' parts that live in more than one file.
#pragma once

#include <string>
#include <string_view>

#include "record_object.hpp"

namespace quarn_package_python {

using ApplicationClass = py::class_<RecordObject<qp::Application>>;
using ReportClass = py::class_<RecordObject<qp::ProfileReport>>;

// operations.cpp: read, write, validate, tile images and profiles.
void bind_application_operations(ApplicationClass& cls);
void bind_report_operations(ReportClass& cls);

// A docstring "name: kind" that lives as long as the module.
const char* intern_doc(std::string_view name, const std::string& kind);

}  // namespace quarn_package_python
