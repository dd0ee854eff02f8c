// What keeps the page, and the user's unsaved text in it, in place: the web view shows no menu of
// its own except the editing items of a text field, and never reloads or leaves the page while the
// page reports unsaved work.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/linux/main_window.h"

namespace vellix::shell {

namespace {

constexpr std::array kTextFieldActions = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
};

// WebKit's own menu offers Back, Reload, Inspect Element and the like, any of which can drop the
// page. The page has its own menus; a text field keeps only Cut, Copy, Paste and Select All.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (std::find(kTextFieldActions.begin(), kTextFieldActions.end(), action) == kTextFieldActions.end()) {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The part of a URI before its fragment.
std::string_view without_fragment(const char* uri) {
  const std::string_view text(uri != nullptr ? uri : "");
  return text.substr(0, text.find('#'));
}

// Runs before the bridge's navigation rules. While the page holds unsaved work, any navigation of
// the page's frame that would replace the document (a reload, or a load of any address) is
// refused; moving to a fragment of the same document keeps the page and is left to those rules.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& window = *static_cast<MainWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window.unsaved_work()) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* current = webkit_web_view_get_uri(view);
  const bool same_document = webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD &&
                             target != nullptr && std::strchr(target, '#') != nullptr &&
                             without_fragment(target) == without_fragment(current);
  if (same_document) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void install_page_guard(MainWindow& window) {
  g_signal_connect(window.web_view(), "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(on_decide_policy), &window);
}

}  // namespace vellix::shell
