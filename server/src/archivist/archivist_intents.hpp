// What the user asks the Archivist, read from the user's own message only (never from history,
// archived text or a model's answer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class IntentKind { find, explain, review, rule, folder, question };

std::string_view intent_name(IntentKind kind);

struct Intent {
  IntentKind kind = IntentKind::question;
  std::vector<std::string> words;  // find / question: the search words left
  bool recent = false;             // find: newest imports
  std::string form;                // rule: the form as written ("whitepapers")
  std::string category;            // rule: the category as written
  std::string name;                // folder: the name as written, trimmed
};

Intent read_intent(std::string_view message);

// Forms of a written document form to look up: "Research papers" -> "research_papers",
// "research_paper", ... (lower case, blanks and hyphens as "_", singular forms after the plural).
std::vector<std::string> form_candidates(std::string_view written);

}  // namespace velmora
