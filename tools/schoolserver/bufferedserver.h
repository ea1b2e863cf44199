#pragma once
// The stand-in's HTTP server: cpp-httplib's request handling over connections
// of our own. The library's connections ask the system for the peer's and its
// own address on every request, poll before every read and write, and send a
// reply's head and body in two writes, so the client wakes twice. Here a
// connection learns its addresses once, reads the socket only when its buffer
// is empty and sends each reply in one write.
#include <httplib.h>

namespace notilo::schoolserver {

class TBufferedServer : public httplib::Server {
private:
  // Serves the requests of one accepted connection until it closes, the
  // keep-alive time runs out or the server stops; then closes the socket.
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace notilo::schoolserver
