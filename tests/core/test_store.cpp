#include "tests/core/test_store.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tw::test {

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* dir = g_dir_make_tmp("tw-core-XXXXXX", &error);
  if (!dir) throw std::runtime_error("no temporary folder");
  path_ = dir;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

TestStore::TestStore() {
  const std::string d = dir_.path();
  // A certificate authority and a server certificate for the address 127.0.0.1 only.
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d + "/ca.key -out " + d +
      "/ca.pem -subj /CN=tw-test-ca -days 2 -addext basicConstraints=critical,CA:TRUE -addext "
      "keyUsage=critical,keyCertSign");
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d + "/server.key -out " + d +
      "/server.csr -subj /CN=127.0.0.1");
  write_file(d + "/ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " +
      d + "/server.pem -days 2 -extfile " + d + "/ext.cnf");
  ca_ = d + "/ca.pem";

  const std::string root = d + "/www";
  std::filesystem::create_directories(root);
  const char* argv[] = {"/usr/bin/python3", TW_TEST_STORE_SERVER, nullptr, nullptr, nullptr, "primary", "fallback",
                        nullptr};
  const std::string cert = d + "/server.pem", key = d + "/server.key";
  argv[2] = cert.c_str();
  argv[3] = key.c_str();
  argv[4] = root.c_str();
  int out_fd = -1;
  g_autoptr(GError) error = nullptr;
  GPid pid = 0;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, &out_fd, nullptr, &error)) {
    throw std::runtime_error("cannot start the test store");
  }
  pid_ = pid;
  FILE* out = fdopen(out_fd, "r");
  char line[128] = {};
  if (!out || !fgets(line, sizeof line, out) || std::sscanf(line, "PORTS %d %d", &ports_[0], &ports_[1]) != 2) {
    if (out) fclose(out);
    throw std::runtime_error("the test store did not start");
  }
  fclose(out);
}

TestStore::~TestStore() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void TestStore::put(std::string_view server, std::string_view id, const Answer& answer) {
  const std::string base = dir_.path() + "/www/" + std::string(server) + "/" + std::string(id);
  if (answer.body) write_file(base + ".body", *answer.body);
  if (answer.head) write_file(base + ".head", *answer.head);
  if (answer.stall) write_file(base + ".stall", std::to_string(*answer.stall));
  if (answer.linger) write_file(base + ".linger", std::to_string(*answer.linger));
}

void TestStore::clear() {
  for (const char* server : {"primary", "fallback"}) {
    const std::string folder = dir_.path() + "/www/" + server;
    for (const auto& name : list_dir(folder)) std::filesystem::remove(folder + "/" + name);
  }
}

std::vector<std::string> TestStore::requests(std::string_view server) const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(dir_.path() + "/www/" + std::string(server) + "/requests.log").value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TestStore::request_heads(std::string_view server) const {
  return read_file(dir_.path() + "/www/" + std::string(server) + "/headers.log").value_or("");
}

}  // namespace tw::test
