// The script the host injects into the page's top frame before any page script: the host puts
// this launch's secret in place of the marker below (src/core/bridge_script.cpp).
import { installBridge, type BridgeWindow } from './install';

installBridge(window as unknown as BridgeWindow, '@KEY@');
