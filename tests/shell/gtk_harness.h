// Helpers for tests that build real GTK widgets: a display ($DISPLAY when GTK can open it, else a
// private Xvfb for this process, which picks a free display number itself, reports it through
// -displayfd and is stopped when the process ends), running the main loop, and key presses.
#pragma once

#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vellix::testing {

inline pid_t& private_xvfb_pid() {
  static pid_t pid = 0;
  return pid;
}

inline void stop_private_xvfb() {
  pid_t pid = private_xvfb_pid();
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    private_xvfb_pid() = 0;
  }
}

inline bool start_private_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server if the test process dies
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  private_xvfb_pid() = pid;
  std::atexit(stop_private_xvfb);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  char c;
  // As long as the main loop waits for a window: a busy machine can take seconds to start a server.
  while (poll(&pfd, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

// True once GTK is initialised on some display.
inline bool ensure_gtk() {
  static const bool ready = [] {
    if (std::getenv("DISPLAY") != nullptr && gtk_init_check(nullptr, nullptr)) return true;
    gdk_set_allowed_backends("x11");
    return start_private_xvfb() && gtk_init_check(nullptr, nullptr);
  }();
  return ready;
}

// Runs the main loop until `done()` or a minute has passed: far more than a busy X server needs
// to map a window, so only a test that already failed waits that long.
template <class Done>
bool pump_until(Done done) {
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Runs everything that is ready now, without waiting for more.
inline void pump_pending() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// Shows `window` and waits until X has mapped it: accelerators answer only on a viewable window.
inline bool show_and_wait(GtkWidget* window) {
  gtk_widget_show_all(window);
  return pump_until([&] {
    GdkWindow* w = gtk_widget_get_window(window);
    return w != nullptr && gdk_window_is_viewable(w);
  });
}

// Delivers a key press to `toplevel` the way GTK receives one from the X server.
inline void send_key(GtkWidget* toplevel, guint keyval, guint state) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = state;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace vellix::testing
