// What a view keeps, shared by its copies: the checked message and where its root lies,
// and for a package the table of its tiles.
#pragma once

#include <utility>

#include "model/index_table.hpp"
#include "quarn_package/detail/message_ref.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail {

struct PackageViewState {
  explicit PackageViewState(wire::Message checked) : message(std::move(checked)) {}
  wire::Message message;
  StructRef root;
  ListRef tiles;
  IndexTable tile_table;  // positions in `tiles` by physical tile
};

struct ProfileViewState {
  explicit ProfileViewState(wire::Message checked) : message(std::move(checked)) {}
  wire::Message message;
  StructRef root;
};

}  // namespace quarn_package::detail
