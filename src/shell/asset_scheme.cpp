// Serves the page from the embedded asset store under vellix://localhost/.
#include <string>

#include "assets/store.h"
#include "shell/main_window.h"

namespace vellix::shell {

namespace {

const assets::AssetStore& store() {
  static const assets::AssetStore instance(assets::embedded_assets());
  return instance;
}

struct Lookup {
  std::string path;
  std::optional<assets::ServedAsset> asset;
};

// Decompression of the larger files takes long enough to matter at start-up, so lookups run on
// GLib's worker threads (the store is read-only) and the request is finished back on the main thread.
void lookup_in_thread(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* lookup = static_cast<Lookup*>(task_data);
  lookup->asset = store().serve(lookup->path);
  g_task_return_boolean(task, TRUE);
}

void finish_request(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* lookup = static_cast<Lookup*>(g_task_get_task_data(G_TASK(result)));
  if (!lookup->asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", lookup->path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    auto* owned = new std::string(std::move(lookup->asset->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    const std::string content_type(lookup->asset->content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Also as a header, so that the page's own requests see the type too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }
  g_object_unref(request);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* host_uri = webkit_uri_scheme_request_get_uri(request);
  GUri* uri = g_uri_parse(host_uri, G_URI_FLAGS_ENCODED, nullptr);
  // Only the app's own host is served.
  if (uri == nullptr || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
    if (uri) g_uri_unref(uri);
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* lookup = new Lookup{g_uri_get_path(uri), std::nullopt};
  g_uri_unref(uri);
  GTask* task = g_task_new(nullptr, nullptr, finish_request, g_object_ref(request));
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
