// kestrova-engine: the planning engine on the command line.
//
// Each subcommand reads one JSON object from FILE, or from standard input when
// no file is named, and prints one compact JSON answer and a line feed. Exit
// status: 0 for an answer, 1 for an error answer, 2 for a usage error.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sys/random.h>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "api.h"
#include "batch.h"
#include "input.h"
#include "task_pool.h"
#include "vault.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrova-engine call METHOD [FILE] [--threads N] | clean [FILE] | fed [FILE] | state "
    "[FILE] | "
    "simulate [FILE] | optimize [FILE] [--threads N] | seal [FILE] | open [FILE] | "
    "batch DIR [--effort quick|full] [--answers OUTDIR] [--jobs N] | --help";

constexpr const char* kHelp = R"(kestrova-engine: the Kestrova planning engine on the command line.

  kestrova-engine call METHOD [FILE]   answer the request METHOD ("plan", "forms", "map", ...)
                                       with the request record read from FILE or standard input
  kestrova-engine clean [FILE]         clean a household and show it with every field written out,
                                       beside the brokerage's tax lots
  kestrova-engine fed [FILE]           compute one year's federal return, line by line, from its
                                       figures ("wages", "ira_taxable", "social_security", ...,
                                       "joint", "seniors") and "law": {"year", "price", "health"}
  kestrova-engine state [FILE]         compute one year's state and local income tax from the
                                       year's figures ("agi", "ira", "age", ...), "state", "price"
                                       and "override"
  kestrova-engine simulate [FILE]      run a plan year by year: {"household", "plan", "who",
                                       "history"}; "history" starts the markets in that year
  kestrova-engine optimize [FILE]      search the best plan: {"household", "effort", "warm"}
  --threads N                          (call, optimize) search plans on N threads, the machine's
                                       cores unless told; the answer is the same for any N
  kestrova-engine seal [FILE]          seal the plaintext in FILE (or standard input) into a
                                       sealed client file, printed on standard output
  kestrova-engine open [FILE]          print the plaintext of a sealed client file
  kestrova-engine batch DIR [--effort quick|full] [--answers OUTDIR] [--jobs N]
                                       plan every sealed client file in DIR (full effort unless
                                       told) into one CSV table, a row per file in name order;
                                       --answers also writes each plan's answer as OUTDIR/NAME.json,
                                       --jobs plans N files at a time (default: the cores)
  (seal, open and batch take the passphrase from the environment variable KESTROVA_PASSPHRASE,
  never from the command line, where other users could see it)
  kestrova-engine --help               show this text

The answer is one line of compact JSON. Exit status: 0 for an answer, 1 when
the answer is an error ({"error": "..."}) or a batch file was not planned,
2 for a usage error.
)";

int usage() {
  std::cerr << kUsage << '\n';
  return 2;
}

// The input text, or an error answer in `answer` when the file can't be read.
bool read_input(const char* path, std::size_t limit, std::string& text, std::string& answer) {
  if (path == nullptr) {
    text = kestrova::cli::read_bounded(std::cin, limit);
    return true;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "kestrova-engine: can't open " << path << '\n';
    answer = R"({"error":"Couldn't read the input: the file can't be opened."})";
    return false;
  }
  text = kestrova::cli::read_bounded(file, limit);
  return true;
}

// Seals or opens `text` with the passphrase from the environment; prints the
// file or the plaintext, or the failure sentence on standard error.
int sealed(std::string_view command, const std::string& text) {
  const char* pass = kestrova::cli::passphrase();
  if (pass == nullptr) return 2;
  std::string out;
  if (command == "seal") {
    std::array<std::uint8_t, 28> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
      std::cerr << "kestrova-engine: the system's random source is not available.\n";
      return 1;
    }
    out = kestrova::vault_seal(text, pass, std::span(random).first(16), std::span(random).last(12));
  } else {
    out = kestrova::vault_open(text, pass);
  }
  const nlohmann::json result = nlohmann::json::parse(out);
  if (result["ok"] != true) {
    std::cerr << result["error"].get<std::string>() << '\n';
    return 1;
  }
  std::cout << result[command == "seal" ? "file" : "plain"].get<std::string>();
  return 0;
}

int answer(const std::string& out) {
  std::cout << out << '\n';
  return out.starts_with("{\"error\":") ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    std::cout << kHelp;
    return 0;
  }
  if (command == "batch") return kestrova::cli::batch(std::span(argv + 2, argv + argc));
  const char* method = nullptr;
  int first_file = 2;
  if (command == "call") {
    if (argc < 3) return usage();
    method = argv[2];
    first_file = 3;
  } else if (command != "clean" && command != "fed" && command != "state" &&
             command != "simulate" && command != "optimize" && command != "seal" &&
             command != "open") {
    return usage();
  }
  // What follows: the file, and how many threads a plan search may use.
  const char* path = nullptr;
  unsigned threads = std::max(std::thread::hardware_concurrency(), 1U);
  for (int i = first_file; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--threads") {
      if (i + 1 >= argc) return usage();
      const std::string_view count = argv[++i];
      unsigned n = 0;
      const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
      if (error != std::errc() || end != count.data() + count.size() || n < 1 || n > 256)
        return usage();
      threads = n;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      return usage();
    }
  }
  kestrova::set_search_threads(threads);

  std::string text;
  std::string out;
  using kestrova::cli::kMaxSealedBytes;
  const bool vault = command == "seal" || command == "open";
  if (!read_input(path, vault ? kMaxSealedBytes : kestrova::json::kMaxInputBytes, text, out))
    return answer(out);
  if (vault && text.size() > kMaxSealedBytes) {
    std::cerr << "kestrova-engine: the input is larger than 60 MiB.\n";
    return 1;
  }
  if (vault) return sealed(command, text);
  if (method != nullptr)
    out = kestrova::call(method, text);
  else if (command == "clean")
    out = kestrova::clean_household(text);
  else if (command == "fed")
    out = kestrova::federal_return_answer(text);
  else if (command == "state")
    out = kestrova::state_tax_answer(text);
  else if (command == "simulate")
    out = kestrova::simulate_answer(text);
  else
    out = kestrova::optimize_answer(text);
  return answer(out);
}
