// Compiled by expect_warnings.cmake, never linked: every call marked "dropped" throws away
// a Result of the public interface and must draw a warning; the calls that use their
// Result, or cast it to void, must not.
#include <quarn_package/package.hpp>

#include <sstream>

namespace qp = quarn_package;

void drop_every_result(qp::Application& app, qp::ProfileReport& report, qp::PackageView& view,
                       std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  std::stringstream stream;
  const qp::ReaderOptions options;
  app.validate();                                                // dropped
  app.tile_image(0);                                             // dropped
  app.write(out);                                                // dropped
  app.write(stream);                                             // dropped
  qp::Application::read(bytes);                                  // dropped
  qp::Application::read(stream);                                 // dropped
  qp::Application::read(bytes, options);                         // dropped
  qp::Application::read(stream, options);                        // dropped
  app.profile_report(bytes, 1);                                  // dropped
  report.write(out);                                             // dropped
  report.write(stream);                                          // dropped
  qp::ProfileReport::read(bytes);                                // dropped
  qp::ProfileReport::read(stream);                               // dropped
  qp::ProfileReport::read(bytes, options);                       // dropped
  qp::ProfileReport::read(stream, options);                      // dropped
  qp::validate_host_batch_ends(qp::HostCall{}, "input", {}, 0);  // dropped
  qp::PackageView::open(bytes);                                  // dropped
  qp::PackageView::open(bytes, options);                         // dropped
  view.tile(0);                                                  // dropped
  view.load_base(0);                                             // dropped
  view.image_size(0);                                            // dropped
  view.tile_image(0);                                            // dropped
  view.tile_image_into(0, out);                                  // dropped
  view.profile_report(bytes, 1);                                 // dropped
  qp::ProfileView::open(bytes);                                  // dropped
  qp::ProfileView::open(bytes, options);                         // dropped
  qp::MappedFile::open("package.qpkg");                          // dropped
  (void)app.write(out);
  if (auto written = app.write(out); !written) return;
}
