// store_bench [ROUNDS]
//
// Serves one 16 MiB signed pack without AVIF pictures from a loopback HTTPS server and
// times, side by side in one run:
//   ours:     a process that runs the whole download (fetch, signature, identity, save);
//   baseline: `curl` saving the same signed file, then `openssl dgst -sha256 -verify`
//             checking the same signature over the same payload.
// Prints the median wall time of each, their ratio, and the peak resident memory of each
// (for the baseline, the larger of its two processes).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/store_download.h"
#include "tests/core/test_signer.h"
#include "tests/core/test_store.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  long max_rss_kb = 0;
  bool ok = false;
};

Run spawn_and_wait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A pack shaped like real ones: mostly picture data in "assets", about 16 MiB in all.
std::string make_payload(std::size_t size) {
  std::mt19937 rng(7);
  std::string payload = "{\"format\":\"slatedeck-themepack/1\",\"id\":\"bench\",\"name\":\"Bench\",\"assets\":{";
  const std::size_t picture = 1 << 20;
  for (int i = 0; payload.size() + picture + 64 < size; ++i) {
    std::vector<uint8_t> raw(picture / 4 * 3);
    for (auto& b : raw) b = static_cast<uint8_t>(rng());
    payload += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":\"data:image/png;base64,";
    tw::base64_encode_to(raw, payload);
    payload += "\"";
  }
  payload += "},\"pad\":\"";
  payload += std::string(size - payload.size() - 2, 'x');
  payload += "\"}";
  return payload;
}

int fetch_main(char** argv) {
  tw::StoreConfig config;
  config.primary = argv[2];
  config.fallback = argv[2];
  config.ca_bundle = argv[3];
  config.keys = {{argv[4], argv[5]}};
  config.downloads_folder = argv[6];
  const auto result = tw::run_theme_download(argv[7], config);
  if (!result.outcome->ok()) {
    std::fprintf(stderr, "%s\n", result.outcome->error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "--fetch") return fetch_main(argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  tw::test::TestStore store;
  tw::test::TestSigner signer;
  tw::test::TempDir dir;

  const std::string payload = make_payload(tw::kMaxSavedPack);
  const auto der = signer.sign_der(payload);
  const std::string body = "TOCKWHEEL-SIG/1 ES256 " + signer.key_id() + " " + tw::test::base64(der) + "\n" + payload;
  store.put("primary", "bench", {.body = body});
  tw::test::write_file(dir / "payload", payload);
  tw::test::write_file(dir / "sig.der", std::string(der.begin(), der.end()));
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < signer.spki_base64().size(); i += 64) pem += signer.spki_base64().substr(i, 64) + "\n";
  pem += "-----END PUBLIC KEY-----\n";
  tw::test::write_file(dir / "pub.pem", pem);

  const std::string url = store.primary() + "/packs/bench.sdpack";
  const std::vector<std::string> ours = {"/proc/self/exe", "--fetch", store.primary(), store.ca_bundle(),
                                         signer.key_id(), signer.spki_base64(), dir / "downloads", "bench"};
  std::vector<std::string> ours_args = ours;
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) ours_args[0] = std::string(self, static_cast<std::size_t>(n));
  const std::vector<std::string> curl = {"curl", "-s", "--fail", "--http1.1", "--cacert", store.ca_bundle(), "-o",
                                         dir / "curl.sdpack", url};
  const std::vector<std::string> verify = {"openssl", "dgst", "-sha256", "-verify", dir / "pub.pem", "-signature",
                                           dir / "sig.der", dir / "payload"};

  std::vector<double> ours_t, base_t;
  long ours_rss = 0, base_rss = 0;
  for (int i = 0; i < rounds + 1; ++i) {  // the first round warms caches and is not counted
    const Run a = spawn_and_wait(ours_args);
    const Run b1 = spawn_and_wait(curl);
    const Run b2 = spawn_and_wait(verify);
    if (!a.ok || !b1.ok || !b2.ok) {
      std::fprintf(stderr, "a run failed (ours %d, curl %d, openssl %d)\n", a.ok, b1.ok, b2.ok);
      return 1;
    }
    if (i == 0) continue;
    ours_t.push_back(a.seconds);
    base_t.push_back(b1.seconds + b2.seconds);
    ours_rss = std::max(ours_rss, a.max_rss_kb);
    base_rss = std::max({base_rss, b1.max_rss_kb, b2.max_rss_kb});
  }
  const double o = median(ours_t), b = median(base_t);
  std::printf("pack: %zu bytes signed body, %zu bytes payload, %d rounds\n", body.size(), payload.size(), rounds);
  std::printf("ours (fetch + verify + identity + save): median %.1f ms, peak RSS %.1f MiB\n", o * 1000,
              ours_rss / 1024.0);
  std::printf("curl + openssl dgst -verify:             median %.1f ms, peak RSS %.1f MiB\n", b * 1000,
              base_rss / 1024.0);
  std::printf("ratio ours / baseline: %.2f (goal <= 1.25)\n", o / b);
  return 0;
}
