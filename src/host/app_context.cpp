/*
 * Builds the host's fixed context, directly or on a separate pthread whose stack is
 * kContextStackBytes, joining before returning. The Job carries the inputs in and the built
 * context out. An exception on that thread is printed to stderr and leaves the context empty,
 * which ends the process with status 101.
 */
#include "app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "policy.h"

namespace kestrova::host {
namespace {

struct Job {
  const AssetTable* assets;
  const AssetTable* icons;
  std::string site_base;
  std::optional<AppContext> context;
};

void* build(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    job->context = build_app_context(*job->assets, *job->icons, std::move(job->site_base));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrova: couldn't build the application context: %s\n", e.what());
  }
  return nullptr;
}

} // namespace

AppContext build_app_context(const AssetTable& assets, const AssetTable& icons,
                             std::string site_base) {
  return AppContext{&assets, &icons, content_security_policy(assets.script_hashes), WindowConfig{},
                    std::move(site_base)};
}

AppContext build_app_context_on_large_stack(const AssetTable& assets, const AssetTable& icons,
                                            std::string site_base) {
  Job job{&assets, &icons, std::move(site_base), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStackBytes) != 0 ||
      pthread_create(&thread, &attr, build, &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  // The attributes are needed only by pthread_create, so they are released before the join.
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) std::exit(101);
  return std::move(*job.context);
}

} // namespace kestrova::host
