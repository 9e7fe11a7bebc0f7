/*
 * Unit tests for the host: asset lookup and the embedded table, MIME types, the security policy,
 * file-name cleaning, text reading, the commands, and the HTTP server's answers and strict
 * request-head reading. Most tests run on the real embedded table. CommandsTest gives each test
 * its own scratch folder and a FakePlatform whose dialogs answer from its fields and record what
 * they were asked.
 */
#include <gtest/gtest.h>
#include <mbedtls/sha256.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app_context.h"
#include "asset_table.h"
#include "base64.h"
#include "commands.h"
#include "http_request.h"
#include "http_server.h"
#include "mime.h"
#include "policy.h"
#include "text_files.h"

namespace kestrova::host {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The key of the entry that a target resolves to, or "(none)", so that a failed lookup shows in
// the failure message.
std::string served(std::string_view target) {
  const AssetEntry* entry = find_asset(embedded_assets(), target);
  return entry ? std::string(entry->key) : "(none)";
}

TEST(AssetTable, LookupDropsQueryFragmentAndTrailingSlashAndFallsBack) {
  // The query and fragment are dropped, a well-formed escape is decoded, a trailing slash is
  // removed, "/app" and "/app/index" reach the app's index.html, and an empty or unknown target
  // falls back to the root index.html.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/assets/check.js?v=511e5fee63", "/assets/check.js"},
      {"/assets/check.js#top", "/assets/check.js"},
      {"/assets/%63heck.js", "/assets/check.js"},
      {"/app/", "/app/index.html"},
      {"/app", "/app/index.html"},
      {"/app/index", "/app/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/not/in/the/table.js", "/index.html"},
      {"/assets/check.js/", "/assets/check.js"},
  };
  for (const auto& [target, key] : cases) EXPECT_EQ(served(target), key) << target;
}

TEST(AssetTable, RequestKeyDecodesEscapesOnlyWhenWellFormed) {
  // Only a percent sign with two hex digits after it is decoded; a cut-off or non-hex escape stays
  // literal, and a target without a leading slash gets one.
  EXPECT_EQ(request_key("/a%20b"), "/a b");
  EXPECT_EQ(request_key("/a%2"), "/a%2");
  EXPECT_EQ(request_key("/a%zz"), "/a%zz");
  EXPECT_EQ(request_key("app/x?y#z"), "/app/x");
}

TEST(AssetTable, TableWithoutRootPageFindsNothingForUnknownPaths) {
  // With no "/index.html" entry an unknown path has nothing to fall back to and yields nullptr.
  const AssetEntry entries[] = {{"/a.js", ""}};
  const AssetTable table{entries, {}};
  EXPECT_EQ(find_asset(table, "/missing"), nullptr);
  EXPECT_NE(find_asset(table, "/a.js"), nullptr);
}

TEST(AssetTable, DecompressRefusesDamagedStreams) {
  const AssetEntry* entry = find_asset(embedded_assets(), "/assets/twin.js");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(decompress(entry->brotli), "window.twinRan = true;");
  // Removing the last byte is enough for decompress to refuse the stream instead of returning
  // partial text.
  EXPECT_EQ(decompress(entry->brotli.substr(0, entry->brotli.size() - 1)), std::nullopt);
  EXPECT_EQ(decompress("not brotli at all"), std::nullopt);
}

TEST(AssetTable, ScriptHashesAreTheSha256OfEveryDecompressedScriptSorted) {
  const AssetTable& table = embedded_assets();
  std::vector<std::string> expected;
  for (const AssetEntry& entry : table.entries) {
    // Only keys ending in ".js" count as scripts here.
    if (!entry.key.ends_with(".js")) continue;
    const std::optional<std::string> bytes = decompress(entry.brotli);
    ASSERT_TRUE(bytes);
    std::uint8_t digest[32];
    // The final 0 selects SHA-256 rather than SHA-224; the 32-byte digest is base64-encoded as the
    // policy lists it.
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), digest,
                       0);
    expected.push_back(vault::base64_encode(digest));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_GE(expected.size(), 3u); // check.js, test-worker.js, twin.js, and the engine's
  EXPECT_EQ(std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end()),
            expected);
  // The entries themselves must also be in key order.
  EXPECT_TRUE(
      std::is_sorted(table.entries.begin(), table.entries.end(),
                     [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }));
}

// The extension wins even in capitals; the first bytes decide only when there is no known
// extension, and a file with neither gets octet-stream.
TEST(Mime, ByExtensionThenContentElseOctetStream) {
  const struct {
    std::string_view key, bytes, type;
  } cases[] = {
      {"/app/index.html", "", "text/html"},
      {"/assets/app.js", "", "text/javascript"},
      {"/assets/ENGINE.JS", "", "text/javascript"},
      {"/assets/app.css", "", "text/css"},
      {"/assets/icon.svg", "", "image/svg+xml"},
      {"/app/manifest.webmanifest", "", "application/manifest+json"},
      {"/assets/fonts/geist.woff2", "", "font/woff2"},
      {"/assets/icon-16.png", "", "image/png"},
      {"/assets/picture", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/assets/font", "wOF2rest", "font/woff2"},
      {"/assets/font", std::string_view("\0\1\0\0rest", 8), "font/ttf"},
      {"/assets/vendor/pdfjs-LICENSE", "Apache License", "application/octet-stream"},
      {"/assets/noext", "", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type(c.key, c.bytes), c.type) << c.key;
  EXPECT_EQ(content_type_header("text/javascript"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_header("image/png"), "image/png");
}

TEST(Policy, ElevenDirectivesInOrderWithTheHashesInScriptSrc) {
  const std::string_view hashes[] = {"AAA=", "BBB="};
  // The directives come in a fixed order joined by "; ", and the hashes follow 'wasm-unsafe-eval'
  // in the order given.
  EXPECT_EQ(content_security_policy(hashes),
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self'; img-src 'self' data: blob:; font-src 'self'; connect-src ipc:; "
            "worker-src 'self' blob:; frame-ancestors 'none'; base-uri 'none'; "
            "form-action 'none'; object-src 'none'");
  const AppContext context =
      build_app_context_on_large_stack(embedded_assets(), embedded_assets(), "https://x.test");
  // The built context carries the policy made from the table's own hashes and starts at the app's
  // index page.
  EXPECT_EQ(context.policy, content_security_policy(embedded_assets().script_hashes));
  EXPECT_EQ(context.window.start_path, "/app/index.html");
}

// Dialogs that answer from a script and remember what they were asked.
class FakePlatform : public Platform {
public:
  // The three answers the dialogs and the browser give, set by each test.
  std::optional<std::string> save_answer;
  std::vector<std::string> open_answer;
  std::string browser_error;
  // Counts both kinds of dialog, so a test can show that none opened; the fields after it record
  // the last arguments.
  int dialogs = 0;
  std::string suggested, opened_address;
  std::optional<FileFilter> filter;
  bool several = false;

  std::optional<std::string> choose_save_path(const std::string& name,
                                              const std::string&) override {
    ++dialogs;
    suggested = name;
    return save_answer;
  }
  std::vector<std::string> choose_open_paths(const std::optional<FileFilter>& f, bool s,
                                             const std::string&) override {
    ++dialogs;
    filter = f;
    several = s;
    return open_answer;
  }
  std::string open_in_browser(const std::string& address) override {
    opened_address = address;
    return browser_error;
  }
};

class CommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps this folder apart from the folders of other test processes running at
    // the same time.
    dir = fs::temp_directory_path() / ("kestrova-host-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = (dir / name).string();
    // Binary mode writes CR, LF and NUL bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A file one byte over the limit; sparse, since only its size is read.
  std::string too_large(const std::string& name) {
    const std::string path = file(name, "");
    fs::resize_file(path, kMaxOpenBytes + 1);
    return path;
  }

  fs::path dir;
  FakePlatform platform;
  // Members are built in declaration order, so platform exists before commands is constructed with
  // it.
  Commands commands{platform, "https://kestrova.example"};
};

TEST(FileNames, CleaningRemovesWhatAFileSystemOrAReaderWouldTripOn) {
  // Refused characters are removed, device names such as CON gain an underscore (any case, with an
  // extension, even with a trailing space), trailing dots and spaces go, and a name is cut to 255
  // bytes without splitting a character: 254 bytes plus the two-byte é would make 256, so é is
  // dropped whole.
  const struct {
    std::string name, cleaned;
  } cases[] = {
      {"\"*/:<>?\\|", ""},
      {"Plan: 2026/draft?.selvane", "Plan 2026draft.selvane"},
      {"Économie à Zoë's.pdf", "Économie à Zoë's.pdf"},
      {std::string("a\0b\tc\x7f\xc2\x85"
                   "d.pdf",
                   13),
       "abcd.pdf"},                                             // NUL and controls
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},               // right-to-left override
      {"\u2066plan\u2069\u200E.selvane\uFEFF", "plan.selvane"}, // isolates, marks
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com1 .pdf", "_Com1 .pdf"},
      {"COM10.pdf", "COM10.pdf"},
      {"plan. . ", "plan"},
      {"..", ""},
      {"\u222A\u223A", "\u222A\u223A"}, // letters whose low byte is a refused character
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(254, 'a') + "é", std::string(254, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_file_name(c.name), c.cleaned) << c.name;
}

TEST(TextFiles, ReadingStopsAtTheLimitWhateverTheSizeSays) {
  // Its size reads 0, but it never ends.
  const ReadResult endless = read_text_file("/proc/self/pagemap", 4096);
  EXPECT_EQ(endless.status, ReadResult::Status::too_large);
  EXPECT_TRUE(endless.content.empty());
}

TEST_F(CommandsTest, SaveTextWritesTheBytesToTheChosenPath) {
  platform.save_answer = (dir / "out.txt").string();
  // "a:b" is suggested as "ab" once cleaned, and the text is written byte for byte, CRLF included.
  const CommandResult r = commands.run("save_text", {{"name", "a:b"}, {"text", "line\r\nné"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, platform.save_answer.value());
  EXPECT_EQ(platform.suggested, "ab");
  std::ifstream in(dir / "out.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line\r\nné");

  platform.save_answer.reset();
  EXPECT_EQ(commands.run("save_text", {{"name", "x"}, {"text", "y"}}).error, "cancelled");
  // The write's system error follows "Couldn't save: ".
  platform.save_answer = (dir / "no-such-folder" / "x").string();
  EXPECT_EQ(commands.run("save_text", {{"name", "x"}, {"text", "y"}}).error,
            "Couldn't save: No such file or directory");
  // A call without the text argument fails.
  EXPECT_FALSE(commands.run("save_text", {{"name", "x"}}).ok);
}

TEST_F(CommandsTest, SaveB64DecodesBeforeAnyDialog) {
  platform.save_answer = (dir / "out.bin").string();
  const std::string line(76, 'A');
  std::string wrapped;
  // Each 76-character line decodes to 57 bytes (76 / 4 × 3), so four lines give 228; the CRLFs are
  // skipped.
  for (int i = 0; i < 4; ++i) wrapped += line + "\r\n";
  std::string bytes;
  ASSERT_TRUE(decode_save_base64(wrapped, bytes));
  EXPECT_EQ(bytes.size(), 4u * 57);
  ASSERT_TRUE(decode_save_base64(" S G k = \t\n\f", bytes));
  EXPECT_EQ(bytes, "Hi");
  ASSERT_TRUE(decode_save_base64("", bytes));
  EXPECT_EQ(bytes, "");
  // Whitespace does not count toward kMaxBase64Chars, but four more payload characters go over it.
  EXPECT_TRUE(save_base64_length_ok(std::string(kMaxBase64Chars, 'A') + "\r\n"));
  EXPECT_FALSE(save_base64_length_ok(std::string(kMaxBase64Chars + 4, 'A')));

  const std::string too_long(kMaxBase64Chars + 4, 'A');
  // In order: too long, a length that is not a multiple of four, a character outside the alphabet,
  // the URL-safe '-' and '_', and seven characters once the space is skipped.
  const std::string bad[] = {too_long, "abc", "ab$=", "ab-_", "AAAA AAA"};
  for (const std::string& b64 : bad) {
    const CommandResult r = commands.run("save_b64", {{"name", "x"}, {"b64", b64}});
    EXPECT_EQ(r.error, "Couldn't read the file to save.") << b64.substr(0, 12);
  }
  // Every refusal came before any dialog opened.
  EXPECT_EQ(platform.dialogs, 0);

  const CommandResult r = commands.run("save_b64", {{"name", "x"}, {"b64", "AAEC/w=="}});
  ASSERT_TRUE(r.ok);
  std::ifstream in(dir / "out.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\0\1\2\xff", 4));
}

TEST_F(CommandsTest, OpenSiteFollowsThePathRules) {
  // The path is appended to the site base given to Commands, and a query is kept.
  ASSERT_TRUE(commands.run("open_site", {{"path", "/"}}).ok);
  EXPECT_EQ(platform.opened_address, "https://kestrova.example/");
  ASSERT_TRUE(commands.run("open_site", {{"path", "/guide/roth?x=1"}}).ok);
  EXPECT_EQ(platform.opened_address, "https://kestrova.example/guide/roth?x=1");
  // 200 bytes, slash included, pass; the 201-byte path in the list below is refused.
  EXPECT_TRUE(commands.run("open_site", {{"path", "/" + std::string(199, 'a')}}).ok);

  platform.opened_address.clear();
  // Empty, no leading slash, a doubled slash, a space, and control characters, including C1 ones
  // in UTF-8.
  const std::string bad[] = {
      "",           "guide",    "/a//b",       "/a b",     "/" + std::string(200, 'a'),
      "/tab\there", "/del\x7f", "/c1\xc2\x85", "/\xc2\x9f"};
  for (const std::string& path : bad) {
    EXPECT_EQ(commands.run("open_site", {{"path", path}}).error, "Not a Selvane page.") << path;
  }
  EXPECT_EQ(commands.run("open_site", json::object()).error, "Not a Selvane page.");
  // None of the refused paths reached the browser.
  EXPECT_EQ(platform.opened_address, "");
  EXPECT_TRUE(commands.run("open_site", {{"path", "/\xc2\xa0"}}).ok); // U+00A0 is allowed

  platform.browser_error = "No application is registered as handling this file";
  // The browser's own error text becomes the command's error.
  EXPECT_EQ(commands.run("open_site", {{"path", "/"}}).error, platform.browser_error);
}

TEST_F(CommandsTest, OpenTextSizeBoundaryAndUtf8) {
  // A file of exactly kMaxOpenBytes is accepted; the next case is one byte over.
  const std::string exact = file("exact.selvane", std::string(kMaxOpenBytes, 'a'));
  platform.open_answer = {exact};
  CommandResult r = commands.run("open_text", {{"extensions", {"selvane"}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value[0], "exact.selvane");
  EXPECT_EQ(r.value[1].get_ref<const std::string&>().size(), kMaxOpenBytes);
  // With extensions given, the dialog gets a filter named "Selvane files" and allows a single
  // choice.
  EXPECT_EQ(platform.filter->name, "Selvane files");
  EXPECT_EQ(platform.filter->extensions, std::vector<std::string>{"selvane"});
  EXPECT_FALSE(platform.several);

  platform.open_answer = {too_large("over.selvane")};
  EXPECT_EQ(commands.run("open_text", {{"extensions", {"selvane"}}}).error,
            "That file is too large.");

  // A UTF-16 file with its byte-order mark is not UTF-8; the error is "Couldn't read it: "
  // followed by a reason.
  platform.open_answer = {file("utf16.txt", std::string("\xff\xfeH\0i\0", 6))};
  r = commands.run("open_text", json::object());
  EXPECT_EQ(r.error.rfind("Couldn't read it: ", 0), 0u) << r.error;
  EXPECT_GT(r.error.size(), std::string("Couldn't read it: ").size());
  // Without extensions the dialog gets no filter.
  EXPECT_FALSE(platform.filter);

  platform.open_answer = {(dir / "gone").string()};
  r = commands.run("open_text", json::object());
  // A missing file reports only the system's text.
  EXPECT_EQ(r.error, "No such file or directory");

  platform.open_answer = {};
  r = commands.run("open_text", json::object());
  ASSERT_TRUE(r.ok);
  // A cancelled dialog gives success with a null value, while a string where the extension array
  // belongs is refused.
  EXPECT_TRUE(r.value.is_null());
  EXPECT_FALSE(commands.run("open_text", {{"extensions", "selvane"}}).ok);
}

TEST(Utf8, RefusesMalformedSequences) {
  EXPECT_EQ(utf8_problem("plain, é, €, 😀"), "");
  // A lone lead byte, two overlong forms, a surrogate, F4 90 80 80 building 0x110000 (above
  // 0x10FFFF), a stray continuation byte, and FF, which starts no sequence.
  const std::string_view bad[] = {
      "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "ok\xff"};
  for (std::string_view text : bad) EXPECT_NE(utf8_problem(text), "") << text;
}

TEST_F(CommandsTest, OpenTextsTakesTheFirst200AndLeavesOutWhatItCannotRead) {
  std::vector<std::string> paths;
  // 205 files named f1000 to f1204, each holding "plan".
  for (int i = 0; i < 205; ++i) paths.push_back(file("f" + std::to_string(1000 + i), "plan"));
  paths[1] = file("binary.pdf", "%PDF\xff\xfe");
  paths[2] = too_large("large");
  platform.open_answer = paths;
  CommandResult r = commands.run("open_texts", {{"extensions", {"selvane", "json"}}});
  ASSERT_TRUE(r.ok) << r.error;
  // Only the first 200 paths (indexes 0–199) are taken; index 1 is not UTF-8 and index 2 is too
  // large, so both drop out: 198 answers, the second being f1003 and the last f1199.
  ASSERT_EQ(r.value.size(), 198u);
  EXPECT_EQ(r.value[0], json::array({"f1000", "plan"}));
  EXPECT_EQ(r.value[1][0], "f1003");
  EXPECT_EQ(r.value[197][0], "f1199");
  // This dialog's filter is "Plan files", and several files may be chosen.
  EXPECT_EQ(platform.filter->name, "Plan files");
  EXPECT_TRUE(platform.several);

  platform.open_answer = {paths[0], (dir / "gone").string()};
  // A path that cannot be opened at all fails the whole command, unlike the files skipped above.
  EXPECT_EQ(commands.run("open_texts", json::object()).error, "No such file or directory");
  platform.open_answer = {};
  // No paths give an empty array, not null.
  EXPECT_EQ(commands.run("open_texts", json::object()).value, json::array());
}

TEST_F(CommandsTest, DroppedFilesAreHandedOutOnceTextOrBase64) {
  // A UTF-8 file comes back as text, a non-UTF-8 one as base64, and the oversized one is left out.
  commands.set_dropped({file("notes.csv", "a,b\n"), file("return.pdf", std::string("%PDF\xff", 5)),
                        too_large("large")});
  const CommandResult r = commands.run("dropped_files", json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, json::parse(R"([{"name":"notes.csv","text":"a,b\n"},
                                     {"name":"return.pdf","b64":"JVBERv8="}])"));
  // The dropped list is cleared once it is handed out.
  EXPECT_EQ(commands.run("dropped_files", json::object()).value, json::array());
}

TEST_F(CommandsTest, UnknownCommandsAndExtras) {
  // An unknown name is refused by name; a command added later whose body throws (at() on a missing
  // key) becomes a generic sentence.
  EXPECT_EQ(commands.run("format_disk", json::object()).error, "Unknown command: format_disk.");
  commands.add("echo", [](const json& args) { return CommandResult::success(args); });
  EXPECT_EQ(commands.run("echo", {{"a", 1}}).value, json({{"a", 1}}));
  commands.add("boom", [](const json& args) { return CommandResult::success(args.at("x")); });
  EXPECT_EQ(commands.run("boom", json::object()).error, "The command boom couldn't be completed.");
}

TEST(StartFolder, DocumentsInUserProfileElseTheDialogsDefault) {
  ::setenv("USERPROFILE", "/home/pat", 1);
  // Documents under USERPROFILE when that is set; empty without it, so the dialog chooses.
  EXPECT_EQ(start_folder(), "/home/pat/Documents");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(start_folder(), "");
}

TEST(Http, PortIsOneToFiveDigits) {
  // Starts at 1, so accepting "0" also shows that the port was written.
  std::uint16_t port = 1;
  EXPECT_TRUE(parse_port("0", port));
  EXPECT_EQ(port, 0);
  EXPECT_TRUE(parse_port("65535", port));
  EXPECT_EQ(port, 65535);
  // Surrounding spaces, signs, 65536, six digits with leading zeros, and hex or exponent forms are
  // all refused.
  for (std::string_view bad : {"", " 1", "1 ", "+1", "-1", "65536", "008917", "0x10", "1e3"})
    EXPECT_FALSE(parse_port(bad, port)) << bad;
}

TEST(Http, AcceptEncodingDecidesBrotli) {
  EXPECT_TRUE(accepts_brotli("gzip, deflate, br"));
  EXPECT_TRUE(accepts_brotli("BR;q=0.5"));
  EXPECT_TRUE(accepts_brotli("*"));
  // An explicit q=0 for br outweighs the wildcard.
  EXPECT_FALSE(accepts_brotli("br;q=0, *"));
  EXPECT_FALSE(accepts_brotli("gzip"));
  EXPECT_FALSE(accepts_brotli(""));
}

TEST(Http, AnswersCarryThePolicyAndTheRightBody) {
  const AssetTable& table = embedded_assets();
  const ServedAssets assets(table, content_security_policy(table.script_hashes));
  const std::string& policy = assets.policy();
  // The first header with that name, or an empty string.
  const auto header = [](const HttpResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers) {
      if (n == name) return v;
    }
    return std::string();
  };
  const auto get = [&](std::string_view target, std::string_view encoding = "") {
    return answer(assets, 8917, {"GET", target, "", "127.0.0.1:8917", encoding, false});
  };

  HttpResponse r = get("/assets/twin.js?v=2", "br");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(header(r, "Content-Encoding"), "br");
  EXPECT_EQ(header(r, "Content-Security-Policy"), policy);
  // The same data pointer: the stored Brotli bytes are sent as they are, with no copy.
  EXPECT_EQ(r.body.data(), find_asset(table, "/assets/twin.js")->brotli.data()); // sent as stored

  r = get("/assets/twin.js");
  EXPECT_EQ(header(r, "Content-Encoding"), "");
  EXPECT_EQ(r.body, "window.twinRan = true;");
  // Two answers share one body pointer, so both use ServedAssets' single decompressed copy.
  EXPECT_EQ(r.body.data(), get("/assets/twin.js").body.data()); // decompressed once

  // Hostile or unusual requests and the status each gets, every one with
  // the same security headers.
  const struct {
    HttpRequest request;
    int status;
  } cases[] = {
      {{"GET", "/app/", "", "localhost:8917", "", false}, 200},
      {{"HEAD", "/app/", "", "LOCALHOST:8917", "", false}, 200},
      {{"GET", "/app/", "127.0.0.1:8917", "127.0.0.1:8917", "", false}, 200}, // absolute form
      {{"GET", "/app/", "evil.example:8917", "127.0.0.1:8917", "", false}, 400},
      {{"GET", "/app/", "", "evil.example:8917", "", false}, 403}, // a rebound name
      {{"GET", "/app/", "127.0.0.1:8917", "evil.example:8917", "", false}, 403},
      {{"GET", "/app/", "", "127.0.0.1", "", false}, 403},
      {{"GET", "/app/", "", "127.0.0.1:8918", "", false}, 403},
      {{"GET", "/app/", "", "", "", false}, 403},
      {{"POST", "/app/", "", "127.0.0.1:8917", "", false}, 405},
      {{"GET", "/", "", "127.0.0.1:8917", "", true}, 400},
  };
  const auto security = security_headers(policy);
  for (const auto& c : cases) {
    r = answer(assets, 8917, c.request);
    EXPECT_EQ(r.status, c.status) << c.request.method << " " << c.request.authority << " "
                                  << c.request.host;
    for (const auto& [name, value] : security) EXPECT_EQ(header(r, name), value) << name;
  }
  // Every refusal closes the connection and carries the same security headers.
  for (const int status : {400, 408, 414, 431, 505}) {
    r = refusal(policy, status);
    EXPECT_EQ(r.status, status);
    EXPECT_TRUE(r.close);
    for (const auto& [name, value] : security) EXPECT_EQ(header(r, name), value) << name;
  }
  EXPECT_EQ(header(r, "Cross-Origin-Opener-Policy"), "same-origin");
  EXPECT_EQ(header(r, "Cross-Origin-Resource-Policy"), "same-origin");
  EXPECT_EQ(header(r, "Referrer-Policy"), "no-referrer");
  EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
  // cases[9] is the POST, cases[10] the request with a body, and cases[0] a plain GET that keeps
  // its connection.
  EXPECT_EQ(header(answer(assets, 8917, cases[9].request), "Allow"), "GET, HEAD");
  EXPECT_TRUE(answer(assets, 8917, cases[10].request).close);
  EXPECT_FALSE(answer(assets, 8917, cases[0].request).close);

  const AssetEntry only[] = {{"/a.js", ""}};
  // The entry's empty bytes do not decompress, so it is marked damaged and answered with 500; "/b"
  // has no root page to fall back to and gets 404.
  const ServedAssets damaged(AssetTable{only, {}}, policy);
  EXPECT_EQ(answer(damaged, 80, {"GET", "/a.js", "", "127.0.0.1", "", false}).status, 500);
  EXPECT_EQ(answer(damaged, 80, {"GET", "/b", "", "127.0.0.1", "", false}).status, 404);
}

TEST(Http, RequestHeadsAreReadStrictly) {
  // The target alone is one byte longer than kMaxRequestLine.
  const std::string long_target = "GET /" + std::string(kMaxRequestLine, 'a') + " HTTP/1.1\r\n";
  // The one header alone is longer than kMaxRequestHead.
  const std::string big_head =
      "GET / HTTP/1.1\r\nX-Big: " + std::string(kMaxRequestHead, 'b') + "\r\n\r\n";
  // Accepted heads show bare LFs, a leading empty line, HTTP/1.0 closing, case-insensitive
  // Connection tokens, and absolute http targets split into authority and path, with "/" for an
  // empty one. Refused are other target forms, a duplicate Host, a lone CR, folded lines, bad
  // header names, NUL, a repeated or signed Content-Length, DEL, stray spaces and malformed
  // versions. Well-formed but unsupported versions get 505, and oversize lines or heads get 414 or
  // 431 before they end.
  const struct {
    std::string text;
    int refusal;
    std::string_view target, authority, host;
    bool close = false;
  } cases[] = {
      {"GET /app/?v=1 HTTP/1.1\r\nHost: 127.0.0.1:80\r\n\r\n", 0, "/app/?v=1", "", "127.0.0.1:80"},
      {"\r\nGET / HTTP/1.1\nhost:\t a \n\n", 0, "/", "", "a"}, // an empty line first, bare LFs
      {"GET / HTTP/1.0\r\n\r\n", 0, "/", "", "", true},
      {"GET / HTTP/1.1\r\nConnection: Keep-Alive, CLOSE\r\n\r\n", 0, "/", "", "", true},
      {"GET http://127.0.0.1:80/x?y HTTP/1.1\r\n\r\n", 0, "/x?y", "127.0.0.1:80", ""},
      {"GET Http://a HTTP/1.1\r\n\r\n", 0, "/", "a", ""},
      {"GET http://a?y HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET http:///x HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET https://a/ HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET a/b HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET * HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nX: a\rHost: b\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nX: a\r\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\n\rX: a\r\n\r\n", 400, "", "", ""},
      {"\rGET / HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nX : a\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\n: a\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nX a\r\n\r\n", 400, "", "", ""},
      {std::string("GET / HTTP/1.1\r\nX: \0\r\n\r\n", 24), 400, "", "", ""},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", 400, "", "", ""},
      {"GET /\x7f HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET  / HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1 \r\n\r\n", 400, "", "", ""},
      {"G(T / HTTP/1.1\r\n\r\n", 400, "", "", ""},
      {"GET /\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/11\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/2.0\r\n\r\n", 505, "", "", ""},
      {"GET / HTTP/0.9\r\n\r\n", 505, "", "", ""},
      {long_target + "\r\n", 414, "", "", ""},
      {long_target.substr(0, kMaxRequestLine + 2), 414, "", "", ""}, // refused before its end
      {big_head, 431, "", "", ""},
      {big_head.substr(0, kMaxRequestHead + 1), 431, "", "", ""},
  };
  for (const auto& c : cases) {
    const RequestHead head = read_request_head(c.text);
    const std::string shown = c.text.substr(0, 60);
    EXPECT_EQ(head.refusal, c.refusal) << shown;
    if (c.refusal) continue;
    // An accepted head must take up the whole text.
    EXPECT_EQ(head.length, c.text.size()) << shown;
    EXPECT_EQ(head.method, "GET") << shown;
    EXPECT_EQ(head.target, c.target) << shown;
    EXPECT_EQ(head.authority, c.authority) << shown;
    EXPECT_EQ(head.host, c.host) << shown;
    EXPECT_EQ(head.close, c.close) << shown;
  }

  // Incomplete heads wait for more; pipelined ones are read one at a time.
  for (std::string_view part :
       {"", "\r\n", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nHost: a\r\n\r"}) {
    // Length 0 with no refusal means more bytes are needed.
    const RequestHead head = read_request_head(part);
    EXPECT_EQ(head.length, 0u) << part;
    EXPECT_EQ(head.refusal, 0) << part;
  }
  const std::string two = "HEAD /a HTTP/1.1\r\nAccept-Encoding: gzip\r\naccept-encoding: br\r\n"
                          "Content-Length: 0\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
  // The first head's length is where the second begins; the two Accept-Encoding values are joined
  // with ", ", and a Content-Length of 0 is no body.
  const RequestHead first = read_request_head(two);
  EXPECT_EQ(first.method, "HEAD");
  EXPECT_EQ(first.accept_encoding, "gzip, br");
  EXPECT_FALSE(first.has_body);
  EXPECT_EQ(read_request_head(std::string_view(two).substr(first.length)).target, "/b");
  // A positive Content-Length or any Transfer-Encoding marks a body.
  for (std::string_view body : {"Content-Length: 7\r\n", "Transfer-Encoding: chunked\r\n"})
    EXPECT_TRUE(read_request_head("POST / HTTP/1.1\r\n" + std::string(body) + "\r\n").has_body);
}

} // namespace
} // namespace kestrova::host
