// Loaded by WebKit into the page's own process. The application has no call of its own that
// collects the page's JavaScript garbage: the page's process collects it only as it allocates, or
// when its memory passes the pressure limit, and that release also throws away all of the page's
// compiled code, which then runs slowly until compiled again. The application asks here instead,
// when the page has let a large document go.
#include <JavaScriptCore/JSBase.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/linux/web_process/page_memory.h"

// Exported by JavaScriptCore and by WebKit's allocator, though in no installed header: the two
// steps WebKit's own memory-pressure release takes, without its throwing away of compiled code.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
namespace WTF {
void releaseFastMallocFreeMemory();
}

namespace {

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), vellix::shell::kReleasePageMemory) != 0) return FALSE;
  // Marked deprecated, with no replacement in this API that reaches the page's JavaScript from
  // here; the JavaScriptCore context object has no collection call, the global context has one.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return TRUE;
  JSSynchronousGarbageCollectForDebugging(context);
  WTF::releaseFastMallocFreeMemory();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
