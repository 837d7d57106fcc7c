// The corrections a person makes to an item, on plain records.
#include "archive/item_edits.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {
using nlohmann::json;

// The starting record for the tests below. "user_classified" begins as false so that a case can
// show it being set, and "storage_context" is left out so that adding a field can be tried too.
json sample_item() {
  return {{"path", "/lib/a.txt"},
          {"category", "legal"},
          {"document_form", "letter"},
          {"tags", {"court"}},
          {"meaning", {{"significance_state", "active"}}},
          {"updated_at", "before"},
          {"_internal", {{"sha256", "x"}, {"user_classified", false}}}};
}

// The patch is applied to the record in place, and the array returned names the fields whose value
// really changed, not those that were sent.
TEST(MetadataPatch, ChangedFieldsMarksAndTimes) {
  struct Case {
    const char* name;
    MetadataPatch patch;
    json changed;
    bool user_classified;
  };
  const json meaning = {{"significance_state", "archived"},
                        {"linked_entities", {{{"entity_id", "ent-1"}}}}};
  // In the second case "document_form" is sent with the value it already has, so only "category"
  // is reported. A new meaning counts as a change but does not mark the item as classified by the
  // user.
  const Case cases[] = {
      {"same values",
       {{{"category", "legal"}}, std::vector<std::string>{"court"}, std::nullopt},
       json::array(),
       false},
      {"a new category",
       {{{"category", "media"}, {"document_form", "letter"}}, std::nullopt, std::nullopt},
       {"category"},
       true},
      {"context and tags in order",
       {{{"storage_context", "case-7"}}, std::vector<std::string>{"court", "appeal"}, std::nullopt},
       {"storage_context", "tags"},
       true},
      {"meaning only", {{}, std::nullopt, meaning}, {"meaning"}, false},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, since the patch alters it and would carry over into the next
    // one.
    json record = sample_item();
    const json changed = apply_metadata_patch(record, c.patch, "now");
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(record["_internal"]["user_classified"], c.user_classified) << c.name;
    // The time moves only with a real change, so saving the same values again leaves the item as
    // it was.
    EXPECT_EQ(record["updated_at"], changed.empty() ? "before" : "now") << c.name;
    EXPECT_EQ(record["path"], "/lib/a.txt") << c.name;
  }
  json record = sample_item();
  apply_metadata_patch(record, {{}, std::nullopt, meaning}, "now");
  EXPECT_EQ(record["meaning"], meaning);
  // Links inside a new meaning are copied to the top of the record, which keeps the two lists
  // equal.
  EXPECT_EQ(record["linked_entities"], meaning["linked_entities"]);
  EXPECT_EQ(record["category"], "legal");
}

TEST(EntityLink, AddsOrReplacesTheLinkInBothLists) {
  const json entity = {{"entity_id", "ent-1"}, {"name", "Ada"}, {"entity_type", "person"}};
  const json other = {{"entity_id", "ent-2"}, {"name", "Babbage"}};

  json record = sample_item();
  // The link takes the id and name from the entity and adds the link type; "entity_type" is not
  // carried over, as the exact comparison below shows.
  link_entity(record, entity, "references", "t1");
  const json first = {{"entity_id", "ent-1"}, {"name", "Ada"}, {"link_type", "references"}};
  EXPECT_EQ(record["linked_entities"], json::array({first}));
  EXPECT_EQ(record["meaning"]["linked_entities"], json::array({first}));
  EXPECT_EQ(record["meaning"]["significance_state"], "active");
  EXPECT_EQ(record["updated_at"], "t1");

  link_entity(record, other, "mentions", "t2");
  link_entity(record, entity, "depicts", "t3");
  ASSERT_EQ(record["linked_entities"].size(), 2u);
  // Linking "ent-1" a second time replaces its entry where it stood, so it stays first and the
  // list holds two links rather than three.
  EXPECT_EQ(record["linked_entities"][0]["link_type"], "depicts");
  EXPECT_EQ(record["linked_entities"][1]["entity_id"], "ent-2");
  EXPECT_EQ(record["meaning"]["linked_entities"], record["linked_entities"]);

  // Links kept only inside the meaning are the ones extended.
  json older = {{"path", "/lib/b"}, {"meaning", {{"linked_entities", {{{"entity_id", "ent-2"}}}}}}};
  link_entity(older, entity, "references", "t4");
  ASSERT_EQ(older["linked_entities"].size(), 2u);
  // The link already in the meaning keeps its place and the new one goes after it. Starting from
  // the missing top list as if it were empty would lose "ent-2".
  EXPECT_EQ(older["linked_entities"][0]["entity_id"], "ent-2");

  // A meaning that is no object is replaced by one holding the links.
  json broken = {{"path", "/lib/c"}, {"meaning", "text"}};
  link_entity(broken, entity, "references", "t5");
  EXPECT_EQ(broken["meaning"]["linked_entities"].size(), 1u);
}

}  // namespace
}  // namespace velmora
