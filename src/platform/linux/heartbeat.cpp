#include "platform/linux/heartbeat.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vellix::shell {

namespace {

constexpr guint kTickMilliseconds = 4;

struct Heartbeat {
  bool running = false;
  gint64 last_tick = 0;    // monotonic microseconds
  gint64 longest_gap = 0;  // microseconds
  guint64 ticks = 0;
};

Heartbeat& heartbeat() {
  static Heartbeat state;
  return state;
}

gboolean on_tick(gpointer) {
  Heartbeat& state = heartbeat();
  const gint64 now = g_get_monotonic_time();
  if (now - state.last_tick > state.longest_gap) state.longest_gap = now - state.last_tick;
  state.last_tick = now;
  ++state.ticks;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void start_heartbeat_if_asked() {
  const char* wanted = std::getenv("VELLIX_HEARTBEAT");
  Heartbeat& state = heartbeat();
  if (wanted == nullptr || std::strcmp(wanted, "1") != 0 || state.running) return;
  state.running = true;
  state.last_tick = g_get_monotonic_time();
  // Above the default priority, as input is, so that a tick is late only when the loop is held.
  g_timeout_add_full(G_PRIORITY_HIGH, kTickMilliseconds, on_tick, nullptr, nullptr);
}

bool heartbeat_running() { return heartbeat().running; }

std::string take_heartbeat_json() {
  Heartbeat& state = heartbeat();
  // The gap up to this call counts too: the loop may have been held until just now.
  on_tick(nullptr);
  char text[96];
  std::snprintf(text, sizeof text, "{\"longestGapMs\":%.3f,\"ticks\":%llu}",
                static_cast<double>(state.longest_gap) / 1000.0, static_cast<unsigned long long>(state.ticks));
  state.longest_gap = 0;
  state.ticks = 0;
  return text;
}

}  // namespace vellix::shell
