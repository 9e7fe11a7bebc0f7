#pragma once
// Everything the host fixes when it is built: the window, the asset table and
// its policy, the web site's address.

#include <string>
#include <string_view>

#include "asset_table.h"

namespace kestrova::host {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Kestrova";
  int width = 1320, height = 900;
  int min_width = 420, min_height = 620;
  std::string_view start_path = "/app/index.html";
};

struct AppContext {
  const AssetTable* assets = nullptr;
  const AssetTable* icons = nullptr; // the window's icons, PNG
  std::string policy;
  WindowConfig window;
  std::string site_base; // scheme and host of the web site, no trailing slash
};

AppContext build_app_context(const AssetTable& assets, const AssetTable& icons,
                             std::string site_base);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Builds the context on a thread with an 8 MiB stack and waits for it. Ends
// the process as start-up failures do: "unable to create thread with 8MiB
// stack" when the thread cannot start, status 101 when building fails.
AppContext build_app_context_on_large_stack(const AssetTable& assets, const AssetTable& icons,
                                            std::string site_base);

} // namespace kestrova::host
