/*
 * Turns one chat message, or one answer to an earlier consent request, into a JSON reply and a
 * transcript line. A message is read into an intent and handed to the handler for that intent,
 * which fills an Answer; `finish` then builds the reply from it and appends the exchange to the
 * transcript. Handlers that would change the archive or its settings store a proposal through
 * `propose`, and the change runs in `run_action` once `answer_consent` has recorded an approval;
 * folder creation can skip that step by setting. Questions try the configured models in route
 * order and fall back to an answer made from the index. ModelHealth carries recent model failures
 * from one question to the next.
 */
#include "archivist/archivist.hpp"

#include "archive/archive_store.hpp"
#include "archivist/archivist_answers.hpp"
#include "archivist/archivist_folders.hpp"
#include "base/bounded_json.hpp"
#include "base/file_util.hpp"
#include "intake/ingest_pipeline.hpp"
#include "settings/settings_store.hpp"

#include "content/fts_query.hpp"
#include "content/prompt_versions.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"

#include <algorithm>

namespace velmora {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// Caps both the listing of newest items and the hits of a search.
constexpr std::size_t kFindLimit = 20;
// Lower than the find limit because these items travel inside the model's prompt: 8 items with at
// most 1200 quoted bytes each give about 9600 bytes, before line prefixes and item headings.
constexpr std::size_t kQuestionLimit = 8;

// Gives the fallback when the key is missing and also when its value is null or another type.
// `json::value` would throw on such a mismatch, so settings and records of uncertain shape are
// read through this.
std::string text_or(const json& object, const char* key, std::string fallback = {}) {
  const auto it = object.find(key);
  return (it != object.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The fallbacks apply when the settings group names no provider for that kind. "archive-index" is
// the same text that Answer starts with, so replies made without a model and `state` report the
// same name.
std::string provider_name(RouteCandidate candidate, const json& ai) {
  switch (candidate) {
    case RouteCandidate::local:
      return text_or(ai, "local_provider", "ollama");
    case RouteCandidate::edge:
      return text_or(ai, "edge_provider", "openai_compatible");
    case RouteCandidate::cloud:
      return text_or(ai, "cloud_provider", "claude");
    case RouteCandidate::archive_index:
      break;
  }
  return "archive-index";
}

// Public forms as the store sends them (a JSON array text), read back.
std::vector<json> parsed_items(const std::string& array_text) {
  // Text that does not hold an array gives an empty list, and elements that are not objects are
  // dropped. Callers rely on this: they call `value` on the items, which throws on anything but an
  // object.
  std::vector<json> out;
  json items = parse_json(array_text, kOwnJson);
  if (!items.is_array()) return out;
  for (auto& item : items) {
    if (item.is_object()) out.push_back(std::move(item));
  }
  return out;
}

// Falls back to `added_at`, then to an empty string, which sorts as the oldest in `find`.
std::string imported_at(const json& item) {
  return item.value("imported_at", item.value("added_at", std::string()));
}

}  // namespace

// Identifies a model by its kind and a digest of its set-up, so the API key is not kept as text in
// the map. Changing any of the four members gives a new identity with no failure on record.
ModelHealth::Runtime ModelHealth::runtime_of(RouteCandidate candidate, const json& ai) {
  const char* prefix = candidate == RouteCandidate::local  ? "local_"
                       : candidate == RouteCandidate::edge ? "edge_"
                                                           : "cloud_";
  content::Sha256 digest;
  for (const char* member : {"provider", "base_url", "model", "api_key"}) {
    digest.update(text_or(ai, (std::string(prefix) + member).c_str()));
    // The zero byte ends each member, so "ab" + "c" and "a" + "bc" give different digests. The
    // length of 1 is needed: built from the literal alone, the view would stop at the zero byte
    // and be empty.
    digest.update(std::string_view("\0", 1));
  }
  return {candidate, digest.finish_hex()};
}

// With the default memory of 30 s, a model that failed at second 0 is skipped up to second 30 and
// asked again from then on. The steady clock keeps this independent of changes to the system time.
bool ModelHealth::known_down(RouteCandidate candidate, const json& ai) const {
  const Runtime runtime = runtime_of(candidate, ai);
  std::lock_guard lock(mutex_);
  const auto it = down_until_.find(runtime);
  return it != down_until_.end() && std::chrono::steady_clock::now() < it->second;
}

void ModelHealth::mark_down(RouteCandidate candidate, const json& ai) {
  const Runtime runtime = runtime_of(candidate, ai);
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Expired entries are dropped here, since `known_down` just ignores them and an old set-up may
  // never be asked about again. Without this the map would grow with each changed set-up that
  // failed.
  std::erase_if(down_until_, [&](const auto& entry) { return entry.second <= now; });
  down_until_[runtime] = now + memory_;
}

void ModelHealth::mark_up(RouteCandidate candidate, const json& ai) {
  const Runtime runtime = runtime_of(candidate, ai);
  std::lock_guard lock(mutex_);
  down_until_.erase(runtime);
}

Archivist::Archivist(const fs::path& root, Vault& vault, ArchiveStore& archive,
                     SettingsStore& settings)
    : archive_(archive),
      settings_(settings),
      consents_(root / "archive.sqlite", vault),
      transcript_(root / "archivist" / "transcript.jsonl", vault) {}

// Reports where a question would go now, without contacting a model: the first kind on the route
// that has no recent failure. When all models on the route are marked down, the answer is the
// archive index.
json Archivist::state() {
  const json settings = settings_.current();
  const json archivist = settings.value("archivist", json::object());
  const json ai = settings.value("ai", json::object());
  const std::string mode = text_or(archivist, "routing_mode", "follow_ai_preference");
  RouteCandidate first = RouteCandidate::archive_index;
  for (const RouteCandidate c :
       archivist_route(mode, text_or(ai, "preference"),
                       archivist.value("allow_cloud_fallback", false), configured_kinds(ai))) {
    if (c == RouteCandidate::archive_index || !health_.known_down(c, ai)) {
      first = c;
      break;
    }
  }
  json out = {{"greeting", kArchivistGreeting},
              {"context", {{"indexed", archive_.count()}}},
              {"provider", provider_name(first, ai)},
              {"prompt_version", content::kArchivistPromptVersion},
              {"routing_mode", mode},
              {"effective_route", route_candidate_name(first)}};
  // The path is left out until there is a transcript to point to.
  if (transcript_.exists()) out["transcript_path"] = fs::absolute(transcript_.path()).string();
  return out;
}

void Archivist::seal_everything() {
  consents_.seal_everything();
  transcript_.seal_everything();
}

// A consent answer takes precedence over the message text, which is then not read for an intent.
// While the Archivist is turned off, consent answers are refused too, so a pending action cannot
// run.
ArchivistOutcome Archivist::chat(const ArchivistChat& request) {
  if (!settings_.current().value("archivist", json::object()).value("enabled", true)) {
    return {403, "The Archivist is turned off in the settings.", {}};
  }
  if (request.consent) return answer_consent(request);
  return {200, {}, finish(request, answer_message(request))};
}

// The handlers leave `intent` unset; it is filled in once here, and `finish` writes it to the
// transcript.
Archivist::Answer Archivist::answer_message(const ArchivistChat& request) {
  const Intent intent = read_intent(request.message);
  Answer answer;
  switch (intent.kind) {
    case IntentKind::find:
      answer = find(intent);
      break;
    case IntentKind::explain:
      answer = explain();
      break;
    case IntentKind::review:
      answer = review();
      break;
    case IntentKind::rule:
      answer = rule(intent);
      break;
    case IntentKind::folder:
      answer = folder(intent);
      break;
    case IntentKind::question:
      answer = question(request, intent);
      break;
  }
  answer.intent = std::string(intent_name(intent.kind));
  return answer;
}

// Without search words this lists a page of the archive; with words it searches in two steps. The
// `any` query runs only when the `all` query gave nothing, so hits of the two are not mixed.
Archivist::Answer Archivist::find(const Intent& intent) {
  std::vector<json> found;
  const bool listing = intent.words.empty();
  if (listing) {
    found = parsed_items(archive_.page_text({}, 0, kFindLimit));
  } else {
    const std::string all = content::fts_match_query(join_words(intent.words));
    if (!all.empty()) found = parsed_items(archive_.search_text(all, kFindLimit));
    if (found.empty()) {
      const std::string any = content::fts_any_query(intent.words);
      if (!any.empty()) found = parsed_items(archive_.search_text(any, kFindLimit));
    }
    // Reorders the hits already fetched, at most 20, and fetches no others. The dates are compared
    // as text, and hits with equal dates keep their search order.
    if (intent.recent) {
      std::stable_sort(found.begin(), found.end(), [](const json& a, const json& b) {
        return imported_at(a) > imported_at(b);
      });
    }
  }
  Answer answer;
  answer.results = std::move(found);
  answer.reply = find_answer(answer.results, listing);
  return answer;
}

Archivist::Answer Archivist::explain() {
  ArchiveOverview overview;
  // Items are counted one at a time as the store walks them, so no second list of the whole
  // archive is built.
  archive_.each_item([&overview](const Record& item) { add_to_overview(overview, *item); });
  overview.library_root = settings_.library_root().string();
  const json settings = settings_.current();
  overview.folder_strategy =
      settings.contains("/library/folder_strategy"_json_pointer)
          ? settings.at("/library/folder_strategy"_json_pointer).get<std::string>()
          : std::string("type_then_context");
  Answer answer;
  answer.reply = explain_answer(overview);
  return answer;
}

// Stores the action and returns its id with the question; nothing is carried out yet. The client
// sends the id back with its decision, and `answer_consent` loads the stored action by it.
Archivist::Answer Archivist::propose(ConsentAction action, std::string reply) {
  Answer answer;
  const std::string id = consents_.create(action);
  json request = {{"id", id}, {"label", action.label}};
  if (!action.detail.empty()) request["detail"] = action.detail;
  answer.consent_requests.push_back(std::move(request));
  answer.reply = std::move(reply);
  return answer;
}

Archivist::Answer Archivist::review() {
  const std::size_t count = archive_.count();
  // The count serves only the wording, such as "all 1 archived item" or "all 2 archived items". It
  // is not among the parameters, so an approval given later does not depend on it.
  ConsentAction action{
      "ontology_review", json::object(), "Review ontology",
      "Classify all " + std::to_string(count) + " archived item" + (count == 1 ? "" : "s") +
          " again under the current classification settings. Corrections you made stay."};
  return propose(std::move(action),
                 "An ontology review reclassifies the archive. Allow it to run?");
}

// Both names must resolve to something the settings already know before a proposal is made, so a
// misheard form or category ends in a list of valid choices and not in a new rule.
Archivist::Answer Archivist::rule(const Intent& intent) {
  const json settings = settings_.current();
  const json classification = settings.value("classification", json::object());
  const json defaults = classification.value("form_category_defaults", json::object());
  const json keyword_rules = classification.value("keyword_rules", json::object());
  std::vector<std::string> known_forms;
  // A form counts as known when it has a default category or keyword rules; one present in both is
  // listed once. A setting that is not an object is passed over.
  for (const json* map : {&defaults, &keyword_rules}) {
    if (!map->is_object()) continue;
    for (const auto& [key, value] : map->items()) {
      if (std::find(known_forms.begin(), known_forms.end(), key) == known_forms.end())
        known_forms.push_back(key);
    }
  }
  std::sort(known_forms.begin(), known_forms.end());
  std::string form;
  // The order of the candidates decides: the first one that is a known form wins, even if a later
  // one is known too.
  for (const auto& candidate : form_candidates(intent.form)) {
    if (std::find(known_forms.begin(), known_forms.end(), candidate) != known_forms.end()) {
      form = candidate;
      break;
    }
  }
  Answer answer;
  if (form.empty()) {
    std::string list;
    for (const auto& f : known_forms) list += (list.empty() ? "" : ", ") + f;
    answer.reply = "I know no document form by that name. The known forms are: " + list + ".";
    return answer;
  }
  std::vector<std::string> categories;
  for (const auto& c : settings.value("categories", json::array())) {
    if (c.is_string()) categories.push_back(c.get<std::string>());
  }
  const std::string wanted = content::ascii_lower(content::trim(intent.category));
  std::string category;
  // Ignores ASCII case and accepts a singular for a category named in the plural: "receipt" finds
  // "Receipts". The spelling from the settings is kept, since that is what gets stored and
  // compared.
  for (const auto& c : categories) {
    const std::string lower = content::ascii_lower(c);
    if (lower == wanted || lower == wanted + "s") {
      category = c;
      break;
    }
  }
  if (category.empty()) {
    std::string list;
    for (const auto& c : categories) list += (list.empty() ? "" : ", ") + c;
    answer.reply = "That is not one of the archive's categories. The categories are: " + list + ".";
    return answer;
  }
  // Checked before proposing, so the user is not asked to approve a change that would alter
  // nothing.
  const std::string current = text_or(defaults, form.c_str());
  if (current == category) {
    answer.reply =
        "The form " + form + " already goes to " + category + "; nothing needs to change.";
    return answer;
  }
  // `run_action` reads "form" and "category" back from the stored parameters, so these keys must
  // match there. The present category is shown to let the user see what would be replaced.
  ConsentAction action{"set_form_category",
                       {{"form", form}, {"category", category}},
                       "Treat " + form + " as " + category,
                       "Set the default category of the form " + form + " to " + category +
                           (current.empty() ? "" : " (now " + current + ")") +
                           ". Items are sorted by it from the next import or ontology review."};
  return propose(std::move(action), "This changes a classification rule. Allow it?");
}

Archivist::Answer Archivist::folder(const Intent& intent) {
  Answer answer;
  // The context keeps the user's wording, cut to 120 bytes, while `library_folder_for` derives the
  // folder name from it. Both are carried along: the name for the disk, the context for the known
  // contexts.
  const std::string context = content::cut_utf8(content::collapse_space(intent.name), 120);
  const LibraryFolder place = library_folder_for(settings_.library_root(), context);
  const std::string& folder_name = place.name;
  const fs::path& target = place.path;
  if (target.empty()) {
    answer.reply = "That name leaves nothing I can use as a folder name. Try letters or digits.";
    return answer;
  }
  std::error_code ec;
  // The status is taken of the entry itself and not of what a link points to, so a dangling link
  // also counts as existing. If the status cannot be read, the check passes and creation reports
  // the failure.
  if (fs::exists(fs::symlink_status(target, ec))) {
    answer.reply =
        "The folder " + folder_name + " already exists in the library (" + target.string() + ").";
    return answer;
  }
  ConsentAction action{"create_folder",
                       {{"folder", folder_name}, {"context", context}},
                       "Create folder " + folder_name,
                       "Create the folder " + target.string() + " and add the context " + context +
                           " to the known contexts."};
  // On by default: the folder is then created at once, with no consent request stored.
  // `run_action` writes the reply text through its reference and returns the entry for `actions`.
  if (settings_.current().value("archivist", json::object()).value("auto_create_folders", true)) {
    answer.actions.push_back(run_action(action, answer.reply));
    return answer;
  }
  return propose(std::move(action),
                 "Creating folders needs your approval in the current settings. Allow it?");
}

// Carries out an action without asking whether it was approved; that is up to the caller, either
// `answer_consent` or `folder` under its setting. The returned object goes to both the client and
// the transcript, and its "status" tells success from failure.
json Archivist::run_action(const ConsentAction& action, std::string& reply) {
  if (action.kind == "ontology_review") {
    const json counts = run_ontology_review(archive_, settings_, "archivist");
    reply = "The ontology review is done: " + std::to_string(counts.value("reviewed", 0)) +
            " items reviewed, " + std::to_string(counts.value("changed", 0)) + " reclassified, " +
            std::to_string(counts.value("meaning_changed", 0)) + " with new meaning.";
    json out = counts;
    out["type"] = "ontology_review";
    out["status"] = "done";
    return out;
  }
  if (action.kind == "set_form_category") {
    const std::string form = text_or(action.params, "form");
    const std::string category = text_or(action.params, "category");
    json::json_pointer where("/classification/form_category_defaults");
    // Appending with `/` makes the form a single key. A form named "in/out" stays one entry,
    // whereas pasting it into the pointer text would address "out" inside "in".
    settings_.set_value(where / form, category);
    reply = "Done: the form " + form + " now goes to " + category + ".";
    return {
        {"type", "set_form_category"}, {"status", "done"}, {"form", form}, {"category", category}};
  }
  if (action.kind == "create_folder") {
    const std::string folder_name = text_or(action.params, "folder");
    const std::string context = text_or(action.params, "context");
    // The path is worked out anew from the folder name, because the library root may have changed
    // between the proposal and the approval.
    const fs::path target = folder_in_root(settings_.library_root(), folder_name);
    std::error_code ec;
    // `create_directory` also returns false when the directory is already there, for example made
    // since the proposal, and that counts as success. A link or a plain file by that name does
    // not.
    if (target.empty() ||
        (!fs::create_directory(target, ec) && !fs::is_directory(fs::symlink_status(target, ec)))) {
      reply = "I could not create the folder " + folder_name + ".";
      return {{"type", "create_folder"}, {"status", "failed"}, {"folder", folder_name}};
    }
    // Puts the new directory entry on disk before the settings refer to its context.
    fsync_directory(target.parent_path());
    {
      // Held from reading the list to writing it back. Otherwise two folders created at the same
      // moment could both extend the same old list, and the later write would lose the other's
      // context.
      std::lock_guard lock(settings_mutex_);
      json library = settings_.current().value("library", json::object());
      json known = library.value("known_contexts", json::array());
      if (!known.is_array()) known = json::array();
      // A context already in the list is not added again, and the settings are then not written.
      if (std::find(known.begin(), known.end(), json(context)) == known.end()) {
        known.push_back(context);
        settings_.set_value("/library/known_contexts"_json_pointer, known);
      }
    }
    reply = "Created the folder " + folder_name + " in the library (" + target.string() +
            ") and added " + context + " to the known contexts.";
    return {{"type", "create_folder"},
            {"status", "done"},
            {"path", target.string()},
            {"context", context}};
  }
  // Reached when a stored action has a kind not handled above; it is reported as failed and
  // changes nothing.
  reply = "That request cannot be carried out.";
  return {{"type", action.kind}, {"status", "failed"}};
}

// Searches first and asks afterwards, so the models and the index answer work from the same items.
// The items are also returned as results, whoever ends up answering.
Archivist::Answer Archivist::question(const ArchivistChat& request, const Intent& intent) {
  std::vector<json> found;
  if (const std::string any = content::fts_any_query(intent.words); !any.empty()) {
    found = parsed_items(archive_.search_text(any, kQuestionLimit));
  }
  std::vector<ModelMaterial> material;
  for (const auto& item : found) {
    // An item without readable text still takes part, with an empty excerpt.
    const std::string text = archive_.text_of(item.value("path", "")).value_or("");
    material.push_back({item, snippet_of(text, intent.words)});
  }
  Answer answer;
  // The material holds its own copies of the items, so moving the list away here leaves it intact.
  answer.results = std::move(found);

  const json settings = settings_.current();
  const json archivist = settings.value("archivist", json::object());
  const json ai = settings.value("ai", json::object());
  const auto route = archivist_route(
      text_or(archivist, "routing_mode", "follow_ai_preference"), text_or(ai, "preference"),
      archivist.value("allow_cloud_fallback", false), configured_kinds(ai));
  std::vector<ChatMessage> messages = request.history;
  // The pages send the new message as the last history entry; it is asked once, with the material.
  if (!messages.empty() && messages.back().role == "user" &&
      messages.back().content == request.message) {
    messages.pop_back();
  }
  // Only this last message carries archive material; the history before it goes along as the
  // client sent it.
  messages.push_back({"user", model_question(request.message, material)});
  const std::string system = model_system_prompt(text_or(archivist, "system_prompt"));
  std::vector<std::string> failures;
  for (const RouteCandidate candidate : route) {
    if (candidate == RouteCandidate::archive_index) break;
    const std::string who = "the " + std::string(route_candidate_name(candidate)) + " model (" +
                            provider_name(candidate, ai) + ")";
    // A skipped model is still listed among the failures, so the reply explains why it did not
    // answer.
    if (health_.known_down(candidate, ai)) {
      failures.push_back(who + ": did not answer a moment ago");
      continue;
    }
    // Models are asked one after another, so the waits add up: two that both run into the 120 s
    // limit cost about four minutes. The failure memory spares the next question that wait.
    const ChatOutcome outcome =
        chat_with_model(model_kind_of(candidate), ai, system, messages, kModelAnswerTimeout);
    if (outcome.ok) {
      health_.mark_up(candidate, ai);
      answer.reply = model_reply(outcome.text, material);
      answer.provider = provider_name(candidate, ai);
      return answer;
    }
    // Any failed outcome marks the model as down, whatever its cause, and the loop goes on to the
    // next candidate.
    health_.mark_down(candidate, ai);
    failures.push_back(who + ": " + outcome.error);
  }
  // Reached with no failures when the route names no model before the index; the reply then does
  // not mention models. `provider` still has its initial "archive-index".
  answer.reply = index_answer(answer.results, failures);
  return answer;
}

ArchivistOutcome Archivist::answer_consent(const ArchivistChat& request) {
  const ConsentAnswer& consent = *request.consent;
  const auto row = consents_.find(consent.id);
  if (!row) return {409, "That consent request is not known here. Ask again to get a new one.", {}};
  // Anything other than "approve" counts as a denial, so an unexpected value cannot start an
  // action.
  const std::string wanted = consent.decision == "approve" ? "approved" : "denied";
  Answer answer;
  answer.intent = "consent";
  // The decision is recorded before the action runs, and the action runs only if this call
  // recorded it. Two views approving at once therefore do not both run it.
  if (consents_.decide(row->id, wanted)) {
    if (wanted == "approved") {
      answer.actions.push_back(run_action(row->action, answer.reply));
    } else {
      answer.reply = "Understood: " + row->action.label + " was not carried out. Nothing changed.";
    }
    return {200, {}, finish(request, std::move(answer))};
  }
  // Decided before (another view, or a resend after a lost reply).
  const auto now = consents_.find(consent.id);
  const std::string state = now ? now->state : row->state;
  // Repeating the same decision succeeds without running anything, so a client may resend after a
  // lost reply. The opposite decision is refused with 409 below and, like an unknown id, leaves no
  // transcript line.
  if (state == wanted) {
    answer.reply = "That request was already " + state + "; nothing was done again.";
    return {200, {}, finish(request, std::move(answer))};
  }
  return {
      409, "That consent request was already " + state + " and cannot be answered otherwise.", {}};
}

// The client gets the full items, while the transcript keeps just their paths. The path must be
// read before the item is moved into the results.
json Archivist::finish(const ArchivistChat& request, Answer answer) {
  json results = json::array();
  json result_paths = json::array();
  for (auto& r : answer.results) {
    result_paths.push_back(text_or(r, "path"));
    results.push_back(std::move(r));
  }
  json reply = {{"reply", answer.reply},
                {"provider", answer.provider},
                {"prompt_version", content::kArchivistPromptVersion},
                {"actions", answer.actions},
                {"results", std::move(results)},
                {"consent_requests", answer.consent_requests}};
  json entry = {{"at", iso_utc_now()},         {"message", request.message},
                {"intent", answer.intent},     {"reply", answer.reply},
                {"provider", answer.provider}, {"results", result_paths},
                {"actions", answer.actions}};
  if (request.consent) entry["decision"] = request.consent->decision;
  // A failed append does not fail the chat: the reply goes out all the same, without a transcript
  // path.
  if (transcript_.append(entry))
    reply["transcript_path"] = fs::absolute(transcript_.path()).string();
  return reply;
}

}  // namespace velmora
