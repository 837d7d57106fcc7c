/*
 * Sends calls through the script bridge as a page would and checks what the shell lets through,
 * what it answers and what it asks of the backend. The fixture starts a fresh app with the window
 * "main" for each test, and call fills in that window, a local page and an empty argument object
 * unless told otherwise. The test backend records its calls as text lines and plays back dialog
 * answers that a test has queued. Refusals are told from other failures by their error text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/test_support.hpp"

namespace velmora::shell {
namespace {

using testing::makeTestApp;
using testing::TestApp;

constexpr const char* kLocalPage = "velmora://localhost/index.html";

// Compares whole lines, arguments included, so the window label and the path in an entry are
// checked as well.
bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// An operation that passed the check may still fail for a reason of its own, such as a missing
// window. Looking for "not allowed" keeps the two apart.
bool refusedByAccessList(const Outcome& outcome) {
  return !outcome.ok && outcome.error.find("not allowed") != std::string::npos;
}

class Bridge : public ::testing::Test {
 protected:
  // The app has to be started here, because the window "main" that the calls name is created by
  // start.
  void SetUp() override {
    test_ = makeTestApp();
    ASSERT_FALSE(test_.app->start());
  }
  // No token is passed on here; the token test below calls the backend directly to supply its own.
  Outcome call(const std::string& cmd, Json args = Json::object(),
               const std::string& label = "main", const std::string& page = kLocalPage) {
    return test_.backend->invoke(label, page, cmd, std::move(args));
  }
  TestApp test_;
};

TEST_F(Bridge, RunsTheTitleBarOperationsForTheMainWindow) {
  struct Case {
    const char* cmd;
    const char* call;
  } cases[] = {{"plugin:window|start_dragging", "start_dragging main"},
               {"plugin:window|minimize", "minimize main"},
               {"plugin:window|toggle_maximize", "toggle_maximize main"},
               {"plugin:window|internal_toggle_maximize", "toggle_maximize main"}};
  for (const Case& c : cases) {
    // Drops the entries of the window's creation and of the case before, so the comparison below
    // sees the calls of this command alone.
    test_.backend->calls.clear();
    Outcome outcome = call(c.cmd);
    EXPECT_TRUE(outcome.ok) << c.cmd << ": " << outcome.error;
    EXPECT_TRUE(outcome.value.is_null()) << c.cmd;
    EXPECT_EQ(test_.backend->calls, std::vector<std::string>{c.call}) << c.cmd;
  }
}

TEST_F(Bridge, CloseRaisesTheWindowsCloseRequest) {
  int closeRequests = 0;
  test_.app->getWindow("main")->onWindowEvent([&](WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::CloseRequested) {
      ++closeRequests;
      // Without this the shell would destroy the window, and the last check could not tell a
      // raised request from a direct close.
      event.preventClose();
    }
  });
  EXPECT_TRUE(call("plugin:window|close").ok);
  EXPECT_EQ(closeRequests, 1);
  EXPECT_TRUE(test_.app->getWindow("main").has_value());
}

TEST_F(Bridge, EveryListedOperationPassesTheCheckOnlyForMainAndLocalContent) {
  const auto& allowed = test_.app->context().accessControl.accessList.allowedCommands;
  // Pins the size of the list, so an operation added to or dropped from it shows up here even if
  // its behaviour is right.
  ASSERT_EQ(allowed.size(), 96u);
  for (const auto& [key, grants] : allowed) {
    // The key is listed, so a refusal can come from the label alone; the next check keeps the
    // label and changes the page instead.
    EXPECT_TRUE(refusedByAccessList(call(key, Json::object(), "other"))) << key;
    EXPECT_TRUE(refusedByAccessList(call(key, Json::object(), "main", "https://example.com/")))
        << key;
  }
  for (const auto& [key, grants] : allowed) {
    // Answered by the operation itself (a result, or why it cannot run), never refused.
    EXPECT_FALSE(refusedByAccessList(call(key))) << key;
  }
}

TEST_F(Bridge, RefusesWhatTheListLacksAndRemoteOrForeignCallers) {
  struct Case {
    const char* cmd;
    const char* label;
    const char* page;
  } cases[] = {
      {"plugin:window|hide", "main", kLocalPage},
      {"plugin:window|show", "main", kLocalPage},
      {"plugin:window|set_title", "main", kLocalPage},
      {"plugin:window|set_size", "main", kLocalPage},
      {"plugin:webview|create_webview", "main", kLocalPage},
      {"plugin:shell|execute", "main", kLocalPage},
      {"plugin:shell|spawn", "main", kLocalPage},
      {"own_command", "main", kLocalPage},
      {"plugin:window|minimize", "main2", kLocalPage},
      {"plugin:window|minimize", "main", "https://example.com/"},
      {"plugin:window|minimize", "main", "http://127.0.0.1:7474/"},
      {"plugin:window|minimize", "main", "velmora://localhost.example.com/"},
      {"plugin:window|minimize", "main", "velmora://localhost"},
      {"plugin:window|minimize", "main", ""},
  };
  for (const Case& c : cases) {
    test_.backend->calls.clear();
    Outcome outcome = call(c.cmd, Json::object(), c.label, c.page);
    EXPECT_TRUE(refusedByAccessList(outcome))
        << c.cmd << " " << c.label << " " << c.page << ": " << outcome.error;
    // A refusal has to come before the operation runs, so the backend must not have seen anything.
    EXPECT_TRUE(test_.backend->calls.empty()) << c.cmd;
  }
}

TEST_F(Bridge, RefusesACallWithoutTheBridgeToken) {
  // Tries a missing token and one that is well formed but not this app's. Window, page and command
  // are all allowed, so the token is the sole reason to refuse.
  for (const char* token : {"", "0123456789abcdef0123456789abcdef"}) {
    Outcome outcome =
        test_.backend->invoke("main", kLocalPage, "plugin:window|minimize", Json::object(), token);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("refused"), std::string::npos);
  }
  EXPECT_FALSE(contains(test_.backend->calls, "minimize main"));
}

TEST_F(Bridge, ArgumentsMustBeAnObject) {
  // The command itself would be allowed; an array in place of the object has to stop it before the
  // backend is reached.
  Outcome outcome = call("plugin:window|minimize", Json::array());
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(contains(test_.backend->calls, "minimize main"));
}

TEST_F(Bridge, TheLabelArgumentNamesTheTargetWindow) {
  // The access check looks at the calling window, which is "main" and passes. The lookup of the
  // target comes later and fails, hence this error and not a refusal.
  Outcome outcome = call("plugin:window|minimize", {{"label", "elsewhere"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "window not found: elsewhere");
  EXPECT_TRUE(call("plugin:window|minimize", {{"label", "main"}}).ok);
}

TEST_F(Bridge, FolderDialogAnswersThePathOrNullWhenCancelled) {
  Json options = {
      {"options", {{"directory", true}, {"multiple", false}, {"defaultPath", "/srv/library"}}}};
  // One answer is queued for two calls: the first takes it, and the second finds none and stands
  // for a cancelled dialog.
  test_.backend->dialogAnswers.push_back("/srv/chosen");
  Outcome chosen = call("plugin:dialog|open", options);
  ASSERT_TRUE(chosen.ok) << chosen.error;
  EXPECT_EQ(chosen.value, "/srv/chosen");
  EXPECT_TRUE(contains(test_.backend->calls, "open-dialog main directory at /srv/library"));

  Outcome cancelled = call("plugin:dialog|open", options);
  // Cancelling is a success with the value null, not an error, so a page can tell it from a dialog
  // that failed.
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
}

TEST_F(Bridge, MessageAndSaveDialogsAreOffered) {
  test_.backend->dialogAnswers.push_back(true);
  Outcome message = call("plugin:dialog|message", {{"message", "Done"}, {"kind", "warning"}});
  ASSERT_TRUE(message.ok);
  EXPECT_EQ(message.value, true);
  EXPECT_TRUE(contains(test_.backend->calls, "message-dialog main warning Done"));

  Outcome save = call("plugin:dialog|save", {{"options", {{"defaultPath", "/tmp/x.txt"}}}});
  ASSERT_TRUE(save.ok);
  // No answer was queued for this dialog, so it ends like a cancelled one.
  EXPECT_TRUE(save.value.is_null());
  EXPECT_TRUE(contains(test_.backend->calls, "save-dialog main at /tmp/x.txt"));
}

TEST_F(Bridge, ShellOpenHandsOnlyCheckedAddressesToTheSystem) {
  for (const char* address :
       {"https://example.com/key", "http://localhost:3000", "mailto:a@b.c", "tel:123"}) {
    EXPECT_TRUE(call("plugin:shell|open", {{"path", address}}).ok) << address;
  }
  // Other schemes, plain paths and web addresses with too little after the scheme are turned down,
  // so a known scheme alone is not enough.
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                              "https://", "https://a", "ftp://host/x"}) {
    Outcome outcome = call("plugin:shell|open", {{"path", address}});
    EXPECT_FALSE(outcome.ok) << address;
  }
  // The whole list is compared, so a refused address that still reached the system would show up
  // as an extra entry.
  EXPECT_EQ(test_.backend->opened,
            (std::vector<std::string>{"https://example.com/key", "http://localhost:3000",
                                      "mailto:a@b.c", "tel:123"}));
}

TEST_F(Bridge, AppReadOutsAnswerFromThePackageIdentity) {
  EXPECT_EQ(call("plugin:app|name").value, "VELM0.RA");
  EXPECT_EQ(call("plugin:app|version").value, "1.0.0");
  EXPECT_EQ(call("plugin:app|identifier").value, "com.velmora.desktop");
  // The title comes from the window's state in the backend, the name above from the package data;
  // here both hold the same text.
  EXPECT_EQ(call("plugin:window|title").value, "VELM0.RA");
  EXPECT_EQ(call("plugin:window|is_decorated").value, false);
}

}  // namespace
}  // namespace velmora::shell
