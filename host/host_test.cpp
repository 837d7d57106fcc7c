/*
 * Checks how the host starts and how it fails. The context tests call createContextOnThread
 * directly, while the display test runs the built host program as a separate process and reads its
 * exit code and stderr.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/host.hpp"
#include "host/test_support.hpp"

extern char** environ;

namespace velmora::host {
namespace {

TEST(ContextThread, CreatesTheContextOnANamedThreadWithAnEightMebibyteStack) {
  // Filled in on the other thread and read here afterwards, which works because
  // createContextOnThread waits for that thread.
  std::size_t stack = 0;
  char name[32] = {};
  AppContext context = createContextOnThread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return createAppContextThread(AssetTable{});
  });
  // A lower bound, as the system may round a stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "create-app-ctx");
  EXPECT_EQ(context.packageInfo.name, "VELM0.RA");
}

TEST(ContextThreadDeathTest, AFailedCreationEndsTheProcessWithCode101) {
  // The lambda only throws, so without its written return type it would return void and not fit
  // the parameter.
  EXPECT_EXIT(
      createContextOnThread([]() -> AppContext { throw std::invalid_argument("bad version"); }),
      ::testing::ExitedWithCode(101),
      "the generated application context failed during its creation: bad version");
}

TEST(Host, WithoutADisplayTheBuildFailsWithCode101) {
  testing::TempFolder temp;
  std::vector<std::string> entries;
  for (char** variable = environ; *variable; ++variable) {
    std::string_view entry(*variable);
    // With both variables gone, GTK has neither an X11 nor a Wayland display to open.
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY="))
      entries.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::filesystem::path errors = temp.path() / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 goes to a file, because the messages come from another process.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char program[] = VELMORA_HOST_EXE;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code below has a meaning only after a normal exit, so death by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  std::ifstream in(errors);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("error while running VELM0.RA app: cannot open display"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace velmora::host
