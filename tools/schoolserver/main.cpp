// schoolserver --port 0 --db FILE [--seed FILE] [--generate SPEC] [--faults SPEC] [--reuse-ids]
// Serves the school's web service on 127.0.0.1, prints the port it listens on
// and stops cleanly on SIGTERM or SIGINT. A new row gets an ID never handed
// out before; with --reuse-ids the highest ID its resource holds + 1, so the
// ID of a deleted last row comes back.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <thread>

#include "base/numconv.h"
#include "tools/schoolserver/seed.h"
#include "tools/schoolserver/service.h"

using namespace notilo;
using namespace notilo::schoolserver;

namespace {

int Usage(const std::string& problem) {
  std::cerr << "schoolserver: " << problem << "\n"
            << "usage: schoolserver --port N --db FILE [--seed FILE] [--generate SPEC] [--faults SPEC] [--reuse-ids]\n"
            << "  --reuse-ids  number a new row as the highest ID of its resource + 1, as some services\n"
            << "               do (by default an ID once handed out is never given again)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string db, seed, generate, faults;
  bool reuseIDs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--reuse-ids") {
      reuseIDs = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + option);
    const std::string value = argv[++i];
    if (option == "--port") {
      if (!TryStrToInt(value, port) || port < 0 || port > 65535) return Usage("bad port " + value);
    } else if (option == "--db") {
      db = value;
    } else if (option == "--seed") {
      seed = value;
    } else if (option == "--generate") {
      generate = value;
    } else if (option == "--faults") {
      faults = value;
    } else {
      return Usage("unknown option " + option);
    }
  }
  if (port < 0) return Usage("--port is required");
  if (db.empty()) return Usage("--db is required");

  // Signals are taken by one waiting thread, never by the server's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A test that crashes must not leave its stand-in running (it would hold the
  // test's output open and hang the run): stop with the process that started us.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() == 1) return 0;

  try {
    TStore store(db);
    store.SetReuseIDs(reuseIDs);
    // Seeds fill a new database only, so a restart keeps what clients wrote.
    if (store.IsEmpty()) {
      if (!seed.empty()) LoadSeed(store, seed);
      if (!generate.empty()) Generate(store, generate);
    }
    TSchoolService service(store);
    if (!faults.empty()) service.Faults().Set(ParseFaults(faults));

    httplib::Server server;
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(30);
    service.Register(server);
    int bound = port;
    if (port == 0) {
      bound = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
      bound = -1;
    }
    if (bound <= 0) {
      std::cerr << "schoolserver: cannot listen on 127.0.0.1:" << port << "\n";
      return 1;
    }
    std::cout << bound << std::endl;

    std::thread waiter([&] {
      int received = 0;
      sigwait(&signals, &received);
      service.Stop(server);
    });
    const bool ok = server.listen_after_bind();
    if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "schoolserver: " << e.what() << "\n";
    return 1;
  }
}
