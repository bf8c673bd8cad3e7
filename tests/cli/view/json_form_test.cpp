// The JSON form both ways and the field diff, in-process, on records in which every field
// is set: every field of every record is written, read back and compared.
#include "package/json_form.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "package/field_diff.hpp"
#include "support/every_field.hpp"

namespace quarn_pkg {
namespace {

namespace qp = quarn_package;
using qp::testing::every_field_set;

// The path of every value of a JSON form that is neither an object nor an array, as the
// diff names them.
void leaf_paths(const Json& json, const std::string& path, std::set<std::string>& out) {
  if (json.is_object()) {
    for (const auto& [key, value] : json.items()) {
      leaf_paths(value, path.empty() ? key : path + "." + key, out);
    }
  } else if (json.is_array()) {
    for (std::size_t i = 0; i < json.size(); ++i) {
      leaf_paths(json[i], path + "[" + std::to_string(i) + "]", out);
    }
  } else {
    out.insert(path);
  }
}

TEST(JsonForm, EveryFieldSurvivesBothDirections) {
  const qp::Application app = every_field_set<qp::Application>();
  const Json json = application_to_json(app);
  std::vector<std::string> keys;
  for (const auto& [key, _] : json.items()) keys.push_back(key);
  std::vector<std::string> names;
  qp::for_each_field<qp::Application>(
      [&](const auto& field) { names.push_back(std::string(field.name)); });
  EXPECT_EQ(keys, names);
  const auto back = application_from_json(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, app);
}

TEST(JsonForm, WithoutDataAByteVectorShowsItsSizeInItsPlace) {
  qp::Application app = every_field_set<qp::Application>();
  app.tiles[0].segments[0].data.assign(1000, 7);
  const Json with_data = application_to_json(app).at("tiles")[0].at("segments")[0];
  Json expected = Json::object();
  for (const auto& [key, value] : with_data.items()) {
    if (key == "data") {
      expected["data_size"] = 1000;
    } else {
      expected[key] = value;
    }
  }
  EXPECT_EQ(application_to_json(app, false).at("tiles")[0].at("segments")[0].dump(),
            expected.dump());
}

// A path with every list index or key made "[]": "tiles[].segments[].data".
std::string without_indexes(const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '[') i = path.find(']', i) - 1;
  }
  return out;
}

// The elements of keyed lists are matched by their key, so b takes a's keys; every other
// field differs, each element's under its own path.
TEST(FieldDiff, EveryFieldIsComparedUnderItsJsonPath) {
  const qp::Application a = every_field_set<qp::Application>(1);
  qp::Application b = every_field_set<qp::Application>(2);
  const DiffSides sides{"a", "b"};
  EXPECT_TRUE(field_differences(a, a, sides).empty());
  const std::set<std::string> keys = {"tiles[].physical_tile",
                                      "tiles[].segments[].address",
                                      "inputs[].name",
                                      "outputs[].name",
                                      "weights[].name",
                                      "entry_points[].name",
                                      "host_exchange.calls[].name",
                                      "profile_tiles[].physical_tile"};
  for (std::size_t i = 0; i < 2; ++i) {
    b.tiles[i].physical_tile = a.tiles[i].physical_tile;
    for (std::size_t j = 0; j < 2; ++j)
      b.tiles[i].segments[j].address = a.tiles[i].segments[j].address;
    b.inputs[i].name = a.inputs[i].name;
    b.outputs[i].name = a.outputs[i].name;
    b.weights[i].name = a.weights[i].name;
    b.entry_points[i].name = a.entry_points[i].name;
    b.host_exchange.calls[i].name = a.host_exchange.calls[i].name;
    b.profile_tiles[i].physical_tile = a.profile_tiles[i].physical_tile;
  }
  std::set<std::string> leaves;
  leaf_paths(application_to_json(a), "", leaves);
  std::multiset<std::string> expected;
  for (const std::string& leaf : leaves)
    if (!keys.contains(without_indexes(leaf))) expected.insert(without_indexes(leaf));
  std::multiset<std::string> reported;
  std::set<std::string> distinct;
  for (const FieldDifference& d : field_differences(a, b, sides)) {
    EXPECT_FALSE(d.note) << d.path;
    EXPECT_TRUE(distinct.insert(d.path).second) << d.path << " twice";
    reported.insert(without_indexes(d.path));
  }
  EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace quarn_pkg
