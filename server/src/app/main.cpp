// velmora-server: the local archive server. Listens on 127.0.0.1 and ::1 at SERVER_PORT.
#include "app/server_app.hpp"
#include "http/http_server.hpp"
#include "intake/upload_receiver.hpp"

#include <pthread.h>
#include <signal.h>

#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

void configure(httplib::Server& server) {
  server.set_payload_max_length(velmora::kMaxUploadBytes);
  // The library's default also sets SO_REUSEPORT, which lets a second server bind a port this one
  // listens on and take half its connections; a taken port must make the second one give up.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Without it a kept-alive connection waits out the peer's delayed acknowledgement (about 40 ms)
  // on every answer written in more than one piece.
  server.set_tcp_nodelay(true);
}

}  // namespace

int main() {
  // SIGTERM and SIGINT are taken by one thread with sigwait, so stopping runs outside a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    auto config = velmora::config_from_environment();
    velmora::ServerApp app(config);
    velmora::HttpServer v4;
    velmora::HttpServer v6;
    configure(v4);
    configure(v6);
    app.install_routes(v4);
    app.install_routes(v6);
    if (!v4.bind_to_port("127.0.0.1", config.port)) {
      std::fprintf(stderr, "[velmora-server] port %d on 127.0.0.1 is not available\n", config.port);
      return 1;
    }
    const bool have_v6 = v6.bind_to_port("::1", config.port);
    if (!have_v6)
      std::fprintf(stderr, "[velmora-server] ::1 is not available; serving 127.0.0.1 only\n");
    app.start_background();
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      v4.stop();
      v6.stop();
    });
    stopper.detach();
    std::fprintf(stderr, "[velmora-server] listening on port %d, data in %s\n", config.port,
                 config.root.string().c_str());
    std::thread v6_thread;
    if (have_v6) v6_thread = std::thread([&] { v6.serve(); });
    v4.serve();
    if (have_v6) {
      v6.stop();
      v6_thread.join();
    }
    app.stop_background();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[velmora-server] cannot start: %s\n", e.what());
    return 1;
  }
}
