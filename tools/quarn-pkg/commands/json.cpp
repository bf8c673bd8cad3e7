/*
 * Converts packages to and from their JSON form. to-json loads a package, rebuilds its application
 * and writes the JSON document plus a newline. from-json reads a file, parses it, builds an
 * application, validates it and saves it as a package, printing the size and tile count.
 */
#include <iostream>

#include "cli/error_messages.hpp"
#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/package_commands.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"
#include "package/json_form.hpp"
#include "package/refused_element.hpp"

namespace quarn_pkg {

int run_to_json(const path& package, const path& output) {
  auto loaded = load_package(package);
  if (!loaded) return report(loaded.error());
  const std::string text = json_text(package_document(loaded->view.to_application())) + "\n";
  if (auto written = write_output(output, text, {&loaded->input}); !written)
    return report(written.error());
  return kExitOk;
}

int run_from_json(const path& json_file, const path& output) {
  auto input = Input::open(json_file);
  if (!input) return report(input.error());
  auto json = parse_json(input->bytes());
  // Bad JSON and JSON of the wrong shape are refused rather than treated as trouble, and the
  // message is prefixed with the input's name.
  if (!json) return report(Failure{kExitRefused, input->name() + ": " + json.error()});
  auto app = application_from_json(*json);
  if (!app) return report(Failure{kExitRefused, input->name() + ": " + app.error()});
  // The writer checks too, but only here is there a JSON form to point into.
  if (auto checked = app->validate(); !checked) {
    // Moving app is fine because this branch returns without using it again; an empty element
    // drops the element prefix from the message.
    const std::string element = refused_element(std::move(*app), checked.error());
    return report(Failure{kExitRefused, input->name() + ": " +
                                            (element.empty() ? "" : element + ": ") +
                                            describe(checked.error(), FileKind::Package)});
  }
  auto saved = save_package(*app, input->name(), output, {&*input});
  if (!saved) return report(saved.error());
  print_status(output_name(output) + ": " + std::to_string(saved->size()) + " bytes, " +
               count(app->tiles.size(), "tile", "tiles"));
  return kExitOk;
}

}  // namespace quarn_pkg
