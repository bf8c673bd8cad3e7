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

TEST(FieldDiff, EveryFieldIsComparedUnderItsJsonPath) {
  const qp::Application a = every_field_set<qp::Application>(1);
  const qp::Application b = every_field_set<qp::Application>(2);
  EXPECT_EQ(field_differences(a, a), std::vector<std::string>{});
  std::set<std::string> expected;
  leaf_paths(application_to_json(a), "", expected);
  std::set<std::string> reported;
  for (const std::string& line : field_differences(a, b)) {
    reported.insert(line.substr(0, line.find(": ")));
  }
  EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace quarn_pkg
