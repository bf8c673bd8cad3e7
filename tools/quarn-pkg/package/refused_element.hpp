// Where in a JSON form a validation rule found its fault, so that `from-json` can point at
// the element to mend ("tiles[3]: ..."), not only repeat the rule's message.
#pragma once

#include <string>

#include <quarn_package/package.hpp>

namespace quarn_pkg {

// The path in the JSON form ("tiles[3]", "inputs[0].slices[1]", "profile_tiles[2]",
// "host_exchange.calls[1].input_batch_ends") of the element for which `app` fails
// validation with `error`; empty when the rule does not concern one element (no tiles,
// the command word). Only for an `error` that `app.validate()` returns.
std::string refused_element(quarn_package::Application app,
                            const quarn_package::PackageError& error);

}  // namespace quarn_pkg
