// The views of a comparison of two profiled runs: text tables and one JSON document.
#pragma once

#include <cstddef>
#include <ostream>

#include "common/json.hpp"
#include "profile/report_comparison.hpp"

namespace quarn_pkg {

// "+60", "-5", "0".
std::string change_text(const CycleChange& change);
// "+24.3%", "-1.0%", "0.0%"; "-" when there was nothing before.
std::string change_percent_text(const CycleChange& change);

// Per tile and over all tiles the cycles before, after and their change, then the `top`
// steps that changed most. `request` names the files.
void print_comparison(std::ostream& os, const ComparisonRequest& request,
                      const ReportComparison& comparison, std::size_t top);

// The same as one document of format "quarn-pkg/report-comparison/1", with every step of
// every tile of both runs.
Json comparison_json(const ComparisonRequest& request, const ReportComparison& comparison,
                     std::size_t top);

}  // namespace quarn_pkg
