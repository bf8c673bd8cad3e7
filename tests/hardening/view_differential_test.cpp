// PackageView and ProfileView against the copying readers on every input the suite has:
// the worked examples, generated records and their corruptions, named reader faults,
// amplification inputs, the fuzz seeds and findings, and the messages the differential
// fuzz target once disagreed on. (The validation table, the oracle's libcapnp-built and
// crafted messages and the view fuzz target make the same check.)
#include <gtest/gtest.h>
#include <quarn_package/package.hpp>

#include <string>
#include <vector>

#include "amplification.hpp"
#include "inputs.hpp"
#include "support/log_capture.hpp"
#include "support/view_agreement.hpp"

namespace quarn_package::testing {
namespace {

std::vector<NamedInput> joined(std::vector<std::vector<NamedInput>> parts) {
  std::vector<NamedInput> out;
  for (auto& part : parts) {
    for (auto& input : part) out.push_back(std::move(input));
  }
  return out;
}

std::vector<NamedInput> package_inputs() {
  return joined({honest_packages(), corruptions(honest_packages()), package_faults(),
                 package_amplifications(16), package_amplifications(4096),
                 fuzz_corpus("application"), fuzz_corpus("profile")});
}

std::vector<NamedInput> profile_inputs() {
  return joined({honest_reports(), corruptions(honest_reports()), profile_faults(),
                 profile_amplifications(16), profile_amplifications(4096), fuzz_corpus("profile"),
                 fuzz_corpus("profile_report"), fuzz_corpus("application")});
}

TEST(ViewDifferential, PackageViewsAgreeWithTheReader) {
  for (const NamedInput& input : package_inputs()) {
    SCOPED_TRACE(input.name);
    EXPECT_EQ(package_disagreement(input.bytes), "");
  }
}

TEST(ViewDifferential, ProfileViewsAgreeWithTheReader) {
  for (const NamedInput& input : profile_inputs()) {
    SCOPED_TRACE(input.name);
    EXPECT_EQ(profile_disagreement(input.bytes), "");
  }
}

// Level, message and fields of each event, in order.
std::vector<std::string> events_of(const LogCapture& log) {
  std::vector<std::string> out;
  for (const CapturedEvent& e : log.events()) {
    std::string text = std::to_string(static_cast<int>(e.level)) + " " + e.message;
    for (const auto& [name, value] : e.fields) {
      text += " " + name + "=" +
              (std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                          : std::to_string(std::get<0>(value)));
    }
    out.push_back(std::move(text));
  }
  return out;
}

TEST(ViewDifferential, OpenEmitsTheEventsOfARead) {
  for (const NamedInput& input : joined({honest_packages(), package_faults()})) {
    SCOPED_TRACE(input.name);
    std::vector<std::string> read_events;
    {
      LogCapture log;
      (void)Application::read(input.bytes);
      read_events = events_of(log);
    }
    LogCapture log;
    (void)PackageView::open(input.bytes);
    EXPECT_EQ(events_of(log), read_events);
    EXPECT_FALSE(read_events.empty());
  }
}

}  // namespace
}  // namespace quarn_package::testing
