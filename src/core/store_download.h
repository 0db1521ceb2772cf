// Downloading a signed theme pack from the store and saving it for the page.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "avif/avif_to_png.h"
#include "common/result.h"
#include "core/answer_framing.h"
#include "core/signed_pack.h"

namespace tw {

// Limits on what the store sends and what is saved (bytes unless said otherwise).
inline constexpr std::size_t kMaxConvertedPicture = 8388609;      // base64 characters: this many is too large
inline constexpr std::size_t kMaxAssetsData = 12582912;           // all string values of "assets" together
inline constexpr std::size_t kMaxSavedPack = 16777216;            // 16 MiB on disk

inline constexpr std::string_view kAvifDataPrefix = "data:image/avif;base64,";
inline constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";

// Where and how one download runs. default_store_config() gives the program's values;
// tests point it at a loopback store with their own certificate authority and key.
struct StoreConfig {
  std::string primary;           // "https://host"
  std::string fallback;          // "https://host"
  std::string ca_bundle;         // PEM file of trusted roots; empty: the system's store
  std::string downloads_folder;  // where packs are saved
  std::vector<SigningKey> keys;
  std::chrono::milliseconds connect_limit{8000};
  std::chrono::milliseconds overall_limit{90000};
};

// Built from the build settings and the data directory at every call.
StoreConfig default_store_config();

// The outcome of one download: the saved pack's address, or a failure message; and the
// id exactly as requested. The main-loop callback takes both out of the record.
struct ThemeDownloadResult {
  std::optional<Result<std::string>> outcome;
  std::string id;
};

// The whole download without the main loop: id check, the primary then the fallback
// attempt, verification, identity, pictures and saving.
ThemeDownloadResult run_theme_download(std::string_view id, const StoreConfig& config);

// Worker thread: runs the download and posts exactly one result to the default main
// context at idle priority, with deliver_theme_download_result / free_download_result.
void download_theme(const std::string& id);
// The body of the detached worker thread started for an "install-theme" message.
void download_thread_entry(std::string id);

// Main thread, defined by the host: hands the result to the page; runs once.
gboolean deliver_theme_download_result(gpointer result);
// Destroy notify of the posted record.
void free_download_result(gpointer result);

// Parts of the pipeline, exposed for tests and benchmarks.

// Identity: the payload (one leading byte order mark skipped) is one JSON document whose
// top-level object has "id" equal to the requested id.
bool payload_has_id(std::span<const uint8_t> payload, std::string_view id);

// Whether the payload holds the text "data:image/avif;base64," anywhere.
bool has_avif_pictures(std::span<const uint8_t> payload);
// Turns one AVIF picture into PNG bytes, or nothing: avif_to_png, or a test's stand-in.
using PictureConverter = std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>)>;

// The payload (one leading byte order mark skipped) written back as compact JSON with the
// AVIF pictures of the top-level "assets" object rewritten as PNG by `convert`. No picture
// is decoded before the whole document has been read and its "assets" are known to hold
// no more members than a pack may (12); the first picture that takes the picture data past
// kMaxAssetsData ends it: no picture after that one is decoded.
Result<std::string> rewrite_pictures(std::span<const uint8_t> payload, const PictureConverter& convert = avif_to_png);
// The bytes to save for a verified payload: unchanged without AVIF pictures, else
// rewrite_pictures.
Result<std::string> prepare_pack(std::span<const uint8_t> payload, const PictureConverter& convert = avif_to_png);

// The temporary file of a save: ".<id>.sdpack." + six letters or digits (g_mkstemp's
// random part) + ".part", next to the pack.
inline constexpr std::string_view kTemporaryMiddle = ".sdpack.";
inline constexpr std::size_t kTemporaryRandomLength = 6;
inline constexpr std::string_view kTemporaryEnd = ".part";
// A temporary file untouched for this long belongs to no running save.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Whether a file name has the form of a save's temporary file, for a valid store id.
bool is_pack_temporary_name(std::string_view name);
// Removes from the folder the temporary files of saves that were cut short (the program
// ended mid-save): names of that form only, regular files only (a link is never followed
// nor removed), and only those last changed kStaleTemporaryAge or more ago or in the future.
void remove_stale_pack_temporaries(const std::string& folder);

// Writes the pack as "<id>.sdpack" in the folder through a temporary file of its own and
// a rename, after removing stale temporary files of earlier saves. On failure the temporary
// file is removed and an earlier pack stays as it was.
Result<std::string> save_pack(const std::string& folder, std::string_view id, std::string_view bytes);

}  // namespace tw
