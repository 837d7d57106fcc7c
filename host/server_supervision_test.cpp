/*
 * Exercises port choice, the hunt for stray servers, the data folder and the whole start and quit
 * of the app, using real processes, sockets and signals. Copies of /bin/sleep under server names
 * play the strays, and a shell script plays the server that the host starts. The Supervision tests
 * call setUp to start the app, then act on it through backend_ and look at the ServerProcess
 * state. Ports, environment variables and process names are shared with the rest of the machine,
 * so two runs at the same time can disturb each other.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/archive_server.hpp"
#include "host/server_port.hpp"
#include "host/server_process.hpp"
#include "host/stray_servers.hpp"
#include "host/test_support.hpp"
#include "host/tray.hpp"

extern char** environ;

namespace velmora::host {
namespace {

using testing::writeFile;

// A listening socket on 127.0.0.1:port for the test's life (-1 when the port was taken).
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused bind is no failure for the tests: somebody else holds the port then, which serves
    // the same purpose.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 1) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  // This also rules out moving, so one object owns the descriptor. That is why the port test keeps
  // its sockets behind unique_ptr.
  HeldPort(const HeldPort&) = delete;

 private:
  int fd_ = -1;
};

// The arguments are taken by value because argv needs writable pointers that stay valid until
// posix_spawn returns. The caller has to reap the child.
pid_t spawn(const std::filesystem::path& program, std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string path = program.string();
  argv.push_back(path.data());
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ), 0) << path;
  return pid;
}

// Waits for our child `pid`; true when SIGKILL ended it.
bool endedByKill(pid_t pid) {
  int status = 0;
  // 400 rounds of 5 ms give the child about two seconds. A child that ended in another way gives
  // false at once, without using up the time.
  for (int i = 0; i < 400; ++i) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// With WNOHANG, 0 means that the child exists and has not ended. If it has ended, this call reaps
// it and gives false.
bool stillRuns(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// --- port choice -------------------------------------------------------------------------------

TEST(ChooseServerPort, TakesTheFirstPortThatCanBeBound) {
  struct Case {
    std::uint16_t heldFrom, heldTo;  // held ports, both included (from > to: none)
    // The range 1..0 holds nothing, so 7474 is free. Holding 7474 alone moves the choice to 7475,
    // and holding 7474..7524 leaves just the last port, 7525. With the whole range held, the
    // choice falls back to the first, 7474.
    std::uint16_t expected;
  } cases[] = {{1, 0, 7474}, {7474, 7474, 7475}, {7474, 7524, 7525}, {7474, 7525, 7474}};
  for (const Case& c : cases) {
    // Declared inside the loop so that the sockets of one case are closed before the next begins.
    std::vector<std::unique_ptr<HeldPort>> held;
    for (unsigned port = c.heldFrom; port <= c.heldTo; ++port) {
      held.push_back(std::make_unique<HeldPort>(static_cast<std::uint16_t>(port)));
    }
    EXPECT_EQ(chooseServerPort(), c.expected) << c.heldFrom << ".." << c.heldTo;
  }
}

// --- stray servers -----------------------------------------------------------------------------

TEST(StopStrayServers, EndsEveryProcessUnderAServerImageNameAndNothingElse) {
  testing::TempFolder temp;
  std::vector<pid_t> servers;
  for (std::string_view name : kServerImageNames) {
    std::filesystem::path copy = temp.path() / name;
    // A copy and not a link, since the exe entry in /proc shows the resolved file and a link would
    // appear under the name of its target.
    std::filesystem::copy_file("/bin/sleep", copy);
    servers.push_back(spawn(copy, {"30"}));
  }
  // Begins with a server's name but goes on, so it would be killed if names were compared by
  // prefix.
  std::filesystem::path other = temp.path() / "velmora-server-helper";
  std::filesystem::copy_file("/bin/sleep", other);
  pid_t bystander = spawn(other, {"30"});
  pid_t shell = spawn("/bin/sh", {"-c", "sleep 30"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let them exec

  stopStrayServers();

  // The killed processes are children of this test and stay zombies until endedByKill reaps them.
  // stopStrayServers counts a zombie as ended, so it does not wait for that.
  for (pid_t pid : servers) EXPECT_TRUE(endedByKill(pid));
  EXPECT_TRUE(stillRuns(bystander));
  EXPECT_TRUE(stillRuns(shell));
  ::kill(bystander, SIGKILL);
  ::kill(shell, SIGKILL);
  ::waitpid(bystander, nullptr, 0);
  ::waitpid(shell, nullptr, 0);
}

TEST(StopStrayServers, FindsOnlyTheCurrentUsersProcesses) {
  testing::TempFolder proc;
  const uid_t me = ::getuid();
  // Two of the five should be found. 101 belongs to another user, 102 runs another program and 104
  // has a longer file name. 103 counts although its file was deleted, because the " (deleted)"
  // mark is cut off before the comparison.
  struct Fake {
    const char* pid;
    uid_t uid;
    const char* exe;
  } fakes[] = {{"100", me, "/opt/velmora/velmora-server"},
               {"101", me + 1, "/opt/velmora/velmora-server"},
               {"102", me, "/bin/sh"},
               {"103", me, "/tmp/velmora-server (deleted)"},
               {"104", me, "/opt/velmora/velmora-server.old"}};
  for (const Fake& fake : fakes) {
    std::filesystem::path dir = proc.path() / fake.pid;
    std::filesystem::create_directories(dir);
    // Mimics the layout of a real status file, where the first number after "Uid:" is the real
    // user, the one the search reads.
    writeFile(dir / "status", "Name:\tx\nUid:\t" + std::to_string(fake.uid) + "\t" +
                                  std::to_string(fake.uid) + "\t0\t0\n");
    // The targets need not exist, as the search reads the link's text and does not follow it.
    std::filesystem::create_symlink(fake.exe, dir / "exe");
  }
  // A folder whose name is not a number must be passed over, as in the real /proc.
  std::filesystem::create_directories(proc.path() / "self");
  std::vector<pid_t> found = findProcessesByImageName("velmora-server", proc.path());
  // Directory order is unspecified, so the result is sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<pid_t>{100, 103}));
}

// --- data folder and environment ---------------------------------------------------------------

TEST(AppDataDir, FollowsXdgDataHomeElseTheHomeFolder) {
  // An unset, empty or relative XDG_DATA_HOME all lead to the home folder, so the last three rows
  // expect the same path.
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    std::string expected;
  } cases[] = {{"/srv/data", "/home/a", "/srv/data/com.velmora.desktop"},
               {nullptr, "/home/a", "/home/a/.local/share/com.velmora.desktop"},
               {"", "/home/a", "/home/a/.local/share/com.velmora.desktop"},
               {"relative/data", "/home/a", "/home/a/.local/share/com.velmora.desktop"}};
  for (const Case& c : cases) {
    if (c.xdg)
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(resolveAppDataDir("com.velmora.desktop").string(), c.expected);
  }
}

TEST(AppDataDir, TextReplacesInvalidUtf8) {
  // The byte E9 announces a longer sequence, but '/' follows, so that one byte becomes U+FFFD,
  // written EF BF BD. The pair C3 A9 in the second check is valid and stays unchanged.
  EXPECT_EQ(dataDirText(std::filesystem::path("/srv/caf\xe9/com.velmora.desktop")),
            "/srv/caf\xef\xbf\xbd/com.velmora.desktop");
  EXPECT_EQ(dataDirText(std::filesystem::path("/srv/caf\xc3\xa9")), "/srv/caf\xc3\xa9");
}

// --- setup and quit with a server ---------------------------------------------------------------

class Supervision : public testing::HostTest {
 protected:
  std::filesystem::path server() const { return serverDir() / "velmora-server"; }
  // A stand-in server: records the environment it got, then waits to be ended.
  void installStandIn(const std::string& afterRecording = "exec sleep 30") {
    // The environment is written before anything else, so server.env shows that the script ran.
    // The exec in the default ending lets sleep take over the shell's pid, so killing the stored
    // pid ends the sleeper itself and leaves no child of the shell behind.
    writeFile(server(), "#!/bin/sh\nenv > \"$VELMORA_ROOT/server.env\"\n" + afterRecording + "\n");
  }
  // Starts the app and returns what it wrote to stderr meanwhile, so a test can demand silence or
  // one exact message.
  std::string setUp() {
    makeApp();
    ::testing::internal::CaptureStderr();
    std::optional<std::string> error = app_->start();
    EXPECT_FALSE(error.has_value()) << *error;
    return ::testing::internal::GetCapturedStderr();
  }
  // Needs an app, so it may be called only after setUp.
  ServerProcess& state() { return *app_->state().tryGet<ServerProcess>(); }
  void waitForFile(const std::filesystem::path& path) {
    // Gives up quietly after about two seconds, and the checks that follow then fail on the
    // missing file.
    for (int i = 0; i < 400 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(Supervision, StartsTheServerWithTheDataFolderPortAndManagedFlag) {
  installStandIn();
  EXPECT_EQ(setUp(), "");
  ASSERT_TRUE(state().child.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dataDir()));

  waitForFile(dataDir() / "server.env");
  // The shell creates the file before env fills it, so its existence does not yet mean that it is
  // complete.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string env = readFile(dataDir() / "server.env");
  EXPECT_NE(env.find("VELMORA_ROOT=" + dataDir().string() + "\n"), std::string::npos) << env;
  EXPECT_NE(env.find("SERVER_PORT=7474\n"), std::string::npos) << env;
  EXPECT_NE(env.find("VELMORA_MANAGED_SERVER=1\n"), std::string::npos) << env;
  // HOME is not one of the three variables, so this shows that the rest of the host's environment
  // is passed on.
  EXPECT_NE(env.find("HOME=" + (temp_.path() / "home").string() + "\n"), std::string::npos) << env;

  // The host's own environment must hold the same values as the child's.
  EXPECT_EQ(std::string(std::getenv("VELMORA_ROOT")), dataDir().string());
  EXPECT_EQ(std::string(std::getenv("SERVER_PORT")), "7474");
  EXPECT_EQ(std::string(std::getenv("VELMORA_MANAGED_SERVER")), "1");
}

TEST_F(Supervision, QuitKillsTheChildThenExitsWithCodeZero) {
  installStandIn();
  setUp();
  ASSERT_TRUE(state().child.has_value());
  // Copied now, since quitting empties the state that holds it.
  const pid_t child = state().child->pid();
  ::testing::internal::CaptureStderr();
  backend_->chooseMenuItem("quit");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(state().child.has_value());
  // Signal 0 only asks whether the process exists. A zombie would still answer, so a failure
  // proves the reaping too.
  EXPECT_NE(::kill(child, 0), 0);  // killed and reaped
  EXPECT_EQ(backend_->exitCode, 0);
}

TEST_F(Supervision, ClosingTheWindowWithoutATrayOnScreenQuitsAsTheTrayQuitDoes) {
  installStandIn();
  setUp();
  ASSERT_TRUE(state().child.has_value());
  const pid_t child = state().child->pid();
  std::filesystem::path stray = temp_.path() / "old" / "velmora-server";
  std::filesystem::create_directories(stray.parent_path());
  std::filesystem::copy_file("/bin/sleep", stray);
  // Started after setUp, whose own search for strays would have ended it too early. Its end below
  // therefore belongs to the quit.
  const pid_t strayPid = spawn(stray, {"30"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // With no tray icon on screen a hidden window could not be brought back, so closing has to quit.
  backend_->trayEmbedded = false;
  ::testing::internal::CaptureStderr();
  backend_->requestClose("main");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(state().child.has_value());
  EXPECT_NE(::kill(child, 0), 0);  // killed and reaped
  EXPECT_TRUE(endedByKill(strayPid));
  EXPECT_EQ(backend_->exitCode, 0);
}

TEST_F(Supervision, QuitAfterTheServerEndedByItselfSaysNothing) {
  installStandIn("exit 0");
  setUp();
  ASSERT_TRUE(state().child.has_value());
  waitForFile(dataDir() / "server.env");
  // Leaves the script time to exit. It is then a zombie, on which kill() still succeeds and which
  // waitpid() reaps, so terminate() has no error to report.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::testing::internal::CaptureStderr();
  backend_->chooseMenuItem("quit");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(backend_->exitCode, 0);
}

TEST_F(Supervision, ClosingOrHidingTheWindowLeavesTheServerRunning) {
  installStandIn();
  setUp();
  const pid_t child = state().child->pid();
  // The tray setting is left as the fixture made it, unlike in the test where closing quits.
  backend_->requestClose("main");
  backend_->chooseMenuItem("hide");
  EXPECT_TRUE(state().child.has_value());
  EXPECT_EQ(::kill(child, 0), 0);
  // Ends the sleeping server, which would otherwise outlive the test.
  backend_->chooseMenuItem("quit");
}

TEST_F(Supervision, AnEarlierServerIsEndedBeforeTheNewOneStarts) {
  std::filesystem::path earlier = temp_.path() / "old" / "velmora-server";
  std::filesystem::create_directories(earlier.parent_path());
  std::filesystem::copy_file("/bin/sleep", earlier);
  pid_t stray = spawn(earlier, {"30"});
  // The test owns this socket, so killing the stray does not free 7474 and the new server has to
  // start while that port is taken.
  HeldPort heldByStray(7474);  // as if the earlier server still held its port
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  installStandIn();
  setUp();
  EXPECT_TRUE(endedByKill(stray));
  ASSERT_TRUE(state().child.has_value());
  backend_->chooseMenuItem("quit");
}

TEST_F(Supervision, AMissingServerIsReportedAndTheHostGoesOn) {
  EXPECT_EQ(setUp(),
            "[server error] velmora-server sidecar not found at " + server().string() + "\n");
  EXPECT_FALSE(state().child.has_value());
  // Set although nothing was started, because the environment is written before the program is
  // looked up.
  EXPECT_EQ(std::string(std::getenv("SERVER_PORT")), "7474");
  EXPECT_EQ(std::string(std::getenv("VELMORA_MANAGED_SERVER")), "1");
  // The tray is built after the server step, so its presence shows that setup went on past the
  // failure.
  EXPECT_TRUE(backend_->tray.has_value());
  ::testing::internal::CaptureStderr();
  backend_->chooseMenuItem("quit");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(backend_->exitCode, 0);
}

TEST_F(Supervision, AServerThatCannotStartIsReported) {
  // The file exists and passes the first check, but without an execute bit the spawn itself is
  // refused. This reaches the second message, not the "not found" one.
  writeFile(server(), "not a program",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (::geteuid() == 0) {
    // root may execute anything with an execute bit; none is set, so the start still fails
  }
  EXPECT_EQ(setUp(), "[server error] failed to start velmora-server: Permission denied\n");
  EXPECT_FALSE(state().child.has_value());
}

TEST_F(Supervision, AnUnknownExecutableFolderIsReported) {
  ServerProcess unused;
  ::testing::internal::CaptureStderr();
  // Called directly with 7480, outside the usual choice of port, so finding that number in the
  // environment shows it was set before the folder was checked.
  startArchiveServerFrom(unused, std::nullopt, dataDir(), 7480, std::cerr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[server error] failed to resolve VELM0.RA executable directory\n");
  EXPECT_EQ(std::string(std::getenv("SERVER_PORT")), "7480");
  EXPECT_FALSE(unused.child.has_value());
}

TEST_F(Supervision, AnExistingDataFolderIsUsedAsItIs) {
  // Made before the app starts, so that setup meets a folder with content and must leave it alone.
  std::filesystem::create_directories(dataDir());
  writeFile(dataDir() / "keep.txt", "kept");
  installStandIn();
  EXPECT_EQ(setUp(), "");
  EXPECT_EQ(readFile(dataDir() / "keep.txt"), "kept");
  backend_->chooseMenuItem("quit");
}

}  // namespace
}  // namespace velmora::host
