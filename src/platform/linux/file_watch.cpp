#include "platform/linux/file_watch.h"

#include <gio/gio.h>

#include <map>
#include <memory>

#include "base/json_text.h"
#include "files/file_identity.h"
#include "platform/linux/main_window.h"

namespace vellix::shell {

namespace {

// Notifications for one file come in bursts (truncate, writes, close; or a rename over it); the
// page hears once, this long after the last of them.
constexpr guint kSettleMs = 40;

struct Watch {
  MainWindow* window = nullptr;
  std::string path;
  GFileMonitor* monitor = nullptr;
  guint settle_timer = 0;

  ~Watch() {
    if (settle_timer != 0) g_source_remove(settle_timer);
    if (monitor != nullptr) {
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
    }
  }
};

std::map<std::string, std::unique_ptr<Watch>>& watches() {
  static std::map<std::string, std::unique_ptr<Watch>> table;
  return table;
}

gboolean on_settled(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->settle_timer = 0;
  // The state on disk now, whatever the notifications said on the way.
  auto identity = files::file_identity(watch->path);
  std::string payload = "{\"path\":";
  append_json_string(payload, watch->path);
  payload += ",\"identity\":";
  append_json_string(payload, identity ? identity.value() : std::string());
  payload += "}";
  watch->window->emit(kFileChangedEvent, payload);
  return G_SOURCE_REMOVE;
}

void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  // Opening or reading the file is no change to its text.
  if (event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED) return;
  if (watch->settle_timer != 0) g_source_remove(watch->settle_timer);
  watch->settle_timer = g_timeout_add(kSettleMs, on_settled, watch);
}

}  // namespace

void watch_file(MainWindow& window, const std::string& path) {
  if (path.empty() || watches().contains(path)) return;
  GFile* file = g_file_new_for_path(path.c_str());
  // Without WATCH_MOVES a rename over the file reads as its creation and a move away as its
  // deletion, which is all the page needs.
  GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (monitor == nullptr) return;
  // Writers that keep the file open are still heard promptly.
  g_file_monitor_set_rate_limit(monitor, 100);
  auto watch = std::make_unique<Watch>();
  watch->window = &window;
  watch->path = path;
  watch->monitor = monitor;
  g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), watch.get());
  watches().emplace(path, std::move(watch));
}

void unwatch_file(const std::string& path) { watches().erase(path); }

}  // namespace vellix::shell
