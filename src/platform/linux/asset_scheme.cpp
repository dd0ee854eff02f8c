// Serves the page from the embedded asset store under vellix://localhost/, the large answers
// to page calls held for pickup, and takes large uploads from the page.
#include <optional>
#include <string>
#include <utility>

#include "assets/store.h"
#include "platform/linux/main_window.h"
#include "core/reply_pickup.h"
#include "core/upload_parts.h"

namespace vellix::shell {

// The pickup of large replies and uploads is the core's; this scheme only serves it.
using core::hold_upload;
using core::kReplyPickupPrefix;
using core::kUploadPath;
using core::take_reply;

namespace {

const assets::AssetStore& store() {
  static const assets::AssetStore instance(assets::embedded_assets());
  return instance;
}

// The page's policy: scripts, workers, styles, fonts and images only from the app itself (styles
// also inline: the editor writes its own style elements), no frames, no plugins, no forms, and
// connections only to the app and to an address the GitHub connection may be pointed at: https
// anywhere, plain http only on this machine. The page narrows connections further at start to the
// one address it is configured with.
constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self'; manifest-src 'self'; "
    "connect-src 'self' https: http://localhost:* http://127.0.0.1:* http://[::1]:*; "
    "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct Response {
  std::string bytes;
  std::string content_type;
};

struct Lookup {
  std::string path;
  std::optional<Response> response;
};

void finish(WebKitURISchemeRequest* request, const std::string& path, std::optional<Response> found) {
  if (!found) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* owned = new std::string(std::move(found->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, found->content_type.c_str());
  // Also as a header, so that the page's own requests see the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", found->content_type.c_str());
  soup_message_headers_replace(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Decompression of the larger files takes long enough to matter at start-up, so lookups run on
// GLib's worker threads (the store is read-only) and the request is finished back on the main thread.
void lookup_in_thread(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* lookup = static_cast<Lookup*>(task_data);
  if (auto asset = store().serve(lookup->path)) {
    lookup->response = Response{std::move(asset->bytes), std::string(asset->content_type)};
  }
  g_task_return_boolean(task, TRUE);
}

void finish_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* lookup = static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
  finish(request, lookup->path, std::move(lookup->response));
  g_object_unref(request);
}

void answer_upload(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct Upload {
  GInputStream* stream = nullptr;
  std::string id;  // a part of a long string, under the id the page chose; empty for a whole upload
  std::string body;
  std::optional<std::string> error;
  core::UploadParts::Arrival arrival = core::UploadParts::Arrival::Kept;
  ~Upload() {
    if (stream != nullptr) g_object_unref(stream);
  }
};

// Reading 10 MB of body takes tens of milliseconds; the window's thread does not wait for it.
void read_upload_in_thread(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* upload = static_cast<Upload*>(task_data);
  // Read straight into the body, which doubles as it fills, so that the bytes are copied once. The
  // first read takes a whole part of a long text as the page posts it (1 MiB of ASCII), and one
  // byte more that finds the end.
  std::size_t length = 0;
  std::size_t room = (1 << 20) + 1;
  for (;;) {
    upload->body.resize(length + room);
    gsize got = 0;
    GError* error = nullptr;
    const gboolean read =
        g_input_stream_read_all(upload->stream, upload->body.data() + length, room, &got, nullptr, &error);
    if (!read) {
      // A body cut short is refused rather than held: the call would otherwise run on part of it.
      upload->error = error ? error->message : "unreadable body";
      if (error) g_error_free(error);
      upload->body.clear();
      break;
    }
    length += got;
    if (got < room) {
      upload->body.resize(length);
      break;
    }
    room = length;  // doubles the body
  }
  // A part goes to its call from here: the command waiting for it need not wait for the window's
  // thread too.
  if (!upload->id.empty()) {
    if (upload->error) {
      core::upload_parts().lost(upload->id);
    } else {
      upload->arrival = core::upload_parts().deliver(upload->id, std::move(upload->body));
    }
  }
  g_task_return_boolean(task, TRUE);
}

// Parts no call named are dropped once their time is out, even when nothing else arrives.
void prune_later() {
  static bool scheduled = false;
  if (std::exchange(scheduled, true)) return;
  g_timeout_add_seconds(
      61,
      [](gpointer) -> gboolean {
        scheduled = false;
        core::upload_parts().prune();
        if (core::upload_parts().held_bytes() > 0) prune_later();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Back on the main thread, where held uploads live: the body is held for the call that names its token.
void finish_upload(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* upload = static_cast<Upload*>(g_task_get_task_data(G_TASK(result)));
  if (upload->error) {
    answer_upload(request, 400, "Bad Request", std::move(*upload->error));
  } else if (!upload->id.empty()) {
    // A part of a call that already ended is dropped, and that is no fault of the upload: the
    // call's own answer tells the page what happened.
    if (upload->arrival == core::UploadParts::Arrival::Refused) {
      answer_upload(request, 413, "Payload Too Large", "part refused");
    } else {
      answer_upload(request, 200, "OK", "");
    }
    prune_later();
  } else if (auto token = hold_upload(std::move(upload->body))) {
    answer_upload(request, 200, "OK", std::move(*token));
  } else {
    answer_upload(request, 413, "Payload Too Large", "too many uploads held");
  }
  g_object_unref(request);
}

// Large call arguments arrive as a request body: a script message of that size crosses into this
// process far more slowly (measured: about half a second for 10 MB).
void receive_upload(WebKitURISchemeRequest* request, std::string id) {
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
    answer_upload(request, 405, "Method Not Allowed", "");
    return;
  }
  auto* upload = new Upload{};
  upload->id = std::move(id);
  upload->stream = webkit_uri_scheme_request_get_http_body(request);  // transfer full
  if (upload->stream == nullptr) upload->stream = g_memory_input_stream_new();
  GTask* task = g_task_new(nullptr, nullptr, finish_upload, g_object_ref(request));
  g_task_set_task_data(task, upload, [](gpointer p) { delete static_cast<Upload*>(p); });
  g_task_run_in_thread(task, read_upload_in_thread);
  g_object_unref(task);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  // Only the app's own host is served.
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri) g_uri_unref(uri);
    finish(request, "", std::nullopt);
    return;
  }
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);

  if (path == kUploadPath) {
    receive_upload(request, {});
    return;
  }
  if (path.size() > kUploadPath.size() && path.compare(0, kUploadPath.size(), kUploadPath) == 0 &&
      path[kUploadPath.size()] == '/' && core::is_part_id(std::string_view(path).substr(kUploadPath.size() + 1))) {
    receive_upload(request, path.substr(kUploadPath.size() + 1));
    return;
  }
  // Only the upload path takes a body; a post anywhere else would otherwise be answered with a page.
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") == 0) {
    answer_upload(request, 405, "Method Not Allowed", "");
    return;
  }

  if (path.compare(0, kReplyPickupPrefix.size(), kReplyPickupPrefix) == 0) {
    // A large answer to a page call, held on this (main) thread until fetched once.
    std::optional<Response> response;
    if (auto held = take_reply(std::string_view(path).substr(kReplyPickupPrefix.size()))) {
      response = Response{std::move(held->bytes), std::move(held->content_type)};
    }
    finish(request, path, std::move(response));
    return;
  }

  auto* lookup = new Lookup{std::move(path), std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, finish_lookup, g_object_ref(request));
  g_task_set_task_data(task, lookup, [](gpointer p) { delete static_cast<Lookup*>(p); });
  g_task_run_in_thread(task, lookup_in_thread);
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vellix::shell
