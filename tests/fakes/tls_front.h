#pragma once
// TLS in front of a plain loopback server: accepts TLS connections on a port of its own, with a
// fresh self-signed certificate, and relays the decrypted bytes to the server's port and back.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::fakes {

struct TestCertificate;

class TlsFront {
 public:
  explicit TlsFront(int backend_port);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  int port() const { return port_; }
  std::string ca_file() const;

 private:
  void accept_loop();
  void relay(int client);

  std::unique_ptr<TestCertificate> certificate_;
  void* tls_ = nullptr;  // SSL_CTX*
  int backend_port_ = 0;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<int> open_fds_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace kestrune::fakes
