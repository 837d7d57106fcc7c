// Routes of the Archivist: its state and the chat. The work is done by Archivist (archivist.hpp);
// this file checks what the pages send.
#include "archivist/archivist.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"

#include "content/text_util.hpp"

namespace velmora {
using nlohmann::json;
namespace {

// Counted in code points, not bytes. The refusal text in read_chat_members spells the number out,
// so the two must change together.
constexpr std::size_t kMaxMessageCharacters = 4000;
constexpr std::size_t kHistoryKept = 16;
// This limit is in bytes, applied to each history entry; a longer text is cut rather than refused.
constexpr std::size_t kMaxHistoryTextBytes = 8000;

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): "é" is C3 A9, where
// only C3 counts, giving 1. The count holds for valid UTF-8 only, so the text must be repaired
// first.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Each type test stands before the read that depends on it, since get<std::string>() throws on
// other types. The "at" member must be a string, but its content is not examined.
bool is_history_entry(const json& entry) {
  if (!entry.is_object()) return false;
  const auto role = entry.find("role");
  const auto text = entry.find("text");
  const auto at = entry.find("at");
  return role != entry.end() && role->is_string() && (*role == "user" || *role == "assistant") &&
         text != entry.end() && text->is_string() &&
         !content::trim(text->get<std::string>()).empty() && at != entry.end() && at->is_string();
}

// Gives an error detail (never echoing the user's text), or empty when the body is usable.
std::string read_chat_members(const json& body, ArchivistChat& chat) {
  // On a body that is not an object, find() returns end(), so a list or a number ends with this
  // same refusal.
  const auto message = body.find("message");
  if (message == body.end() || !message->is_string()) return "The message must be text.";
  const std::string text = content::to_valid_utf8(message->get<std::string>());
  if (content::trim(text).empty()) return "The message is empty.";
  // Measured before trimming, so blanks around the message count towards the limit.
  if (code_points(text) > kMaxMessageCharacters)
    return "The message is longer than 4,000 characters.";
  chat.message = content::trim(text);

  // A null history is treated like a missing one; any other value that is not a list is refused.
  if (const auto history = body.find("history"); history != body.end() && !history->is_null()) {
    if (!history->is_array()) return "The history must be a list.";
    std::vector<ChatMessage> entries;
    for (const auto& entry : *history) {
      if (!is_history_entry(entry))
        continue;  // a stale stored turn must not block the conversation
      // Indexing a const object with a missing key is undefined, so these reads rely on
      // is_history_entry having accepted the entry.
      entries.push_back({entry["role"].get<std::string>(),
                         content::cut_utf8(content::to_valid_utf8(entry["text"].get<std::string>()),
                                           kMaxHistoryTextBytes)});
    }
    // Counted after unusable entries were dropped, so they take no places: of 20 usable turns the
    // first 4 are skipped and the latest 16 kept, in order.
    const std::size_t skip = entries.size() > kHistoryKept ? entries.size() - kHistoryKept : 0;
    chat.history.assign(entries.begin() + static_cast<std::ptrdiff_t>(skip), entries.end());
  }

  // Once a consent member is present and not null, a flaw in it refuses the whole request, unlike
  // a bad history entry, which is passed over.
  if (const auto consent = body.find("consent"); consent != body.end() && !consent->is_null()) {
    if (!consent->is_object()) return "The consent answer must be an object.";
    const auto decision = consent->find("decision");
    if (decision == consent->end() || !decision->is_string() ||
        (*decision != "approve" && *decision != "deny")) {
      return "A consent answer must approve or deny.";
    }
    const auto request = consent->find("request");
    if (request == consent->end() || !request->is_object())
      return "A consent answer must carry the request it answers.";
    const auto id = request->find("id");
    if (id == request->end() || !id->is_string() || id->get<std::string>().empty()) {
      return "A consent answer must carry the request's id.";
    }
    // Only the id counts: the rest of what the client sends back is never used.
    chat.consent = ConsentAnswer{decision->get<std::string>(), id->get<std::string>()};
  }
  return {};
}

// The members are filled in step by step, so on an error `chat` may be half complete; it is
// dropped here and the caller gets only the refusal.
Checked<ArchivistChat> read_chat(const json& body) {
  ArchivistChat chat;
  if (std::string detail = read_chat_members(body, chat); !detail.empty())
    return Refusal{400, std::move(detail)};
  return chat;
}

void archivist_state(Archivist& archivist, const httplib::Request&, httplib::Response& res) {
  send_json(res, archivist.state());
}

// Each stage ends the request on failure, so the Archivist sees only a body that was parsed and
// checked. For a status other than 200 the detail is sent and the reply is left out.
void archivist_chat(Archivist& archivist, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const Checked<ArchivistChat> chat = read_chat(*body);
  if (!chat) return send_refusal(res, chat.refusal());
  const ArchivistOutcome outcome = archivist.chat(*chat);
  if (outcome.status != 200) return send_error(res, outcome.status, outcome.detail);
  send_json(res, outcome.reply);
}

}  // namespace

StoreRouteTable<Archivist> archivist_routes() {
  return {
      {"GET", "/api/archivist/state", kVault, archivist_state},
      {"POST", "/api/archivist/chat", kVaultChange, archivist_chat},
  };
}

}  // namespace velmora
