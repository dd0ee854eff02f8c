/* A stand-in for the desktop's XSETTINGS manager on the test's X display, through which GTK reads
 * its settings while a program runs (as a desktop's settings daemon hands them out): it owns the
 * screen's _XSETTINGS_S0 selection and publishes string settings. Each argument and each line read
 * from standard input is one NAME=VALUE pair ("Gtk/FontName=DejaVu Serif 11"); each line publishes
 * the new set under a new serial. It prints "ready" once it owns the selection, and "changed" after
 * each line. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>

#define MAX_SETTINGS 16

static char* names[MAX_SETTINGS];
static char* values[MAX_SETTINGS];
static int count;
static uint32_t serial;

static void set_pair(char* pair) {
  char* equals = strchr(pair, '=');
  if (equals == NULL) return;
  *equals = '\0';
  for (int i = 0; i < count; i++) {
    if (strcmp(names[i], pair) == 0) {
      free(values[i]);
      values[i] = strdup(equals + 1);
      return;
    }
  }
  if (count == MAX_SETTINGS) return;
  names[count] = strdup(pair);
  values[count] = strdup(equals + 1);
  count++;
}

static size_t padded(size_t length) { return (length + 3) & ~(size_t)3; }

static void put32(unsigned char** at, uint32_t value) {
  memcpy(*at, &value, 4);
  *at += 4;
}

/* The settings in the XSETTINGS wire format, in this machine's byte order. */
static unsigned char* serialize(size_t* length) {
  size_t size = 12;
  for (int i = 0; i < count; i++) size += 4 + padded(strlen(names[i])) + 4 + 4 + padded(strlen(values[i]));
  unsigned char* data = calloc(1, size);
  unsigned char* at = data;
  uint16_t probe = 1;
  at[0] = *(unsigned char*)&probe == 1 ? LSBFirst : MSBFirst;
  at += 4;
  put32(&at, serial);
  put32(&at, (uint32_t)count);
  for (int i = 0; i < count; i++) {
    uint16_t name_length = (uint16_t)strlen(names[i]);
    at[0] = 1; /* a string */
    memcpy(at + 2, &name_length, 2);
    at += 4;
    memcpy(at, names[i], name_length);
    at += padded(name_length);
    put32(&at, serial);
    put32(&at, (uint32_t)strlen(values[i]));
    memcpy(at, values[i], strlen(values[i]));
    at += padded(strlen(values[i]));
  }
  *length = size;
  return data;
}

static void publish(Display* display, Window window, Atom settings_atom) {
  size_t length = 0;
  unsigned char* data = serialize(&length);
  XChangeProperty(display, window, settings_atom, settings_atom, 8, PropModeReplace, data, (int)length);
  XFlush(display);
  free(data);
  serial++;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) set_pair(argv[i]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xsettings-manager: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  char selection_name[32];
  snprintf(selection_name, sizeof selection_name, "_XSETTINGS_S%d", screen);
  const Atom selection = XInternAtom(display, selection_name, False);
  const Atom settings_atom = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);

  publish(display, window, settings_atom);
  /* A manager that was just stopped may still hold the selection until the server has seen it go. */
  int tries = 0;
  for (;;) {
    XSetSelectionOwner(display, selection, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, selection) == window) break;
    if (++tries == 200) {
      fprintf(stderr, "xsettings-manager: another client keeps %s\n", selection_name);
      return 1;
    }
    usleep(50000);
  }
  /* Clients waiting for a manager hear of it from this message on the root window. */
  XEvent message = {0};
  message.xclient.type = ClientMessage;
  message.xclient.window = root;
  message.xclient.message_type = manager;
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = (long)selection;
  message.xclient.data.l[2] = (long)window;
  XSendEvent(display, root, False, StructureNotifyMask, &message);
  XFlush(display);
  printf("ready\n");
  fflush(stdout);

  char line[4096];
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    set_pair(line);
    publish(display, window, settings_atom);
    printf("changed\n");
    fflush(stdout);
  }
  return 0;
}
