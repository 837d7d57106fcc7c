/*
 * Turns a record into weighted feature names, so that two items relate where their names are
 * equal. A prefix keeps the kinds apart: the tag "law" and the key concept "law" are different
 * features.
 */
#include "archive/relations.hpp"

#include "content/context_match.hpp"
#include "content/text_util.hpp"

#include <algorithm>
#include <map>

namespace velmora {
using nlohmann::json;
namespace {

// Takes a single text or a list of texts; entries that are no text, or are empty once normalised,
// add nothing.
void add_texts(const json& record, const char* key, const char* prefix, bool slug,
               std::map<std::string, double>& out, double weight) {
  const auto it = record.find(key);
  if (it == record.end()) return;
  auto add = [&](const json& v) {
    if (!v.is_string()) return;
    const std::string text = slug ? content::dimension_slug(v.get<std::string>())
                                  : content::ascii_lower(content::trim(v.get<std::string>()));
    if (!text.empty())
      out[std::string(prefix) + text] = std::max(out[std::string(prefix) + text], weight);
  };
  if (it->is_array()) {
    for (const auto& v : *it) add(v);
  } else {
    add(*it);
  }
}

Features features_of(const json& record) {
  std::map<std::string, double> f;
  add_texts(record, "storage_context", "c:", true, f, 3);
  // Shares the prefix of the storage context, so a context named in both places is one feature of
  // weight 3, not 6.
  add_texts(record, "contexts", "c:", true, f, 3);
  add_texts(record, "tags", "t:", false, f, 2);
  add_texts(record, "key_concepts", "k:", false, f, 1.5);
  add_texts(record, "domain", "d:", false, f, 1);
  for (const auto& e : linked_entities_of(record)) {
    if (e.is_object() && e.contains("entity_id") && e["entity_id"].is_string()) {
      // Entity ids are compared exactly, without trimming or lowering, and weigh the most.
      f["e:" + e["entity_id"].get<std::string>()] = 4;
    }
  }
  return f;
}

}  // namespace

Features item_features(const json& record) { return features_of(record); }

}  // namespace velmora
