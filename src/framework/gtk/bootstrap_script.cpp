/*
 * Builds the three script texts the GTK backend runs in a page: a bridge object that carries the
 * window label, a reporter that forwards page problems to a native message handler, and a one-line
 * call that hands an event message to the bridge. Strings from C++ are embedded as compact JSON
 * text, so quotes or backslashes in a label or handler name cannot break the surrounding script.
 * The event script relies on the bootstrap script having run first; without the bridge object it
 * does nothing.
 */
#include "framework/gtk/bootstrap_script.hpp"

#include "core/json.hpp"

namespace velmaris::framework::gtk {

// The early return keeps a second injection from replacing a deliver function the page has already
// installed. Until the page installs its own, the placeholder deliver drops events.
std::string bootstrap_script(const std::string& window_label) {
    return "(function () {\n"
           "  if (window.__VELMARIS_BRIDGE__) return;\n"
           "  window.__VELMARIS_BRIDGE__ = { windowLabel: " +
           core::to_compact_text(core::Json(window_label)) +
           ", deliver: function () {} };\n"
           "})();\n";
}

std::string page_problems_script() {
    // The handler check and the guard flag install the hooks at most once, and not at all when the
    // handler is missing. Wrapped console methods still call the originals. The error listener is
    // registered for the capture phase because failed loads of elements do not bubble; those
    // events have a tagName target and are reported apart from script errors. report swallows both
    // a throw and a rejected post, so a failed report never turns into a new problem to report.
    return std::string(R"((function () {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[)") +
           core::to_compact_text(core::Json(kPageProblemHandler)) + R"(];
  if (!handler || window.__VELMARIS_PAGE_PROBLEMS__) return;
  window.__VELMARIS_PAGE_PROBLEMS__ = true;
  const describe = (value) => {
    if (value instanceof Error) return String(value) + (value.stack ? '\n' + value.stack : '');
    if (typeof value === 'string') return value;
    try {
      const text = JSON.stringify(value);
      return text === undefined ? String(value) : text;
    } catch (e) {
      return String(value);
    }
  };
  const report = (level, kind, text) => {
    try {
      handler.postMessage({ level: level, kind: kind, text: String(text) }).catch(() => {});
    } catch (e) {}
  };
  for (const level of ['warn', 'error']) {
    const original = console[level];
    console[level] = function () {
      report(level, 'console', Array.prototype.map.call(arguments, describe).join(' '));
      return original.apply(console, arguments);
    };
  }
  const originalAssert = console.assert;
  console.assert = function (condition) {
    if (!condition)
      report('error', 'console', 'Assertion failed: ' + Array.prototype.slice.call(arguments, 1).map(describe).join(' '));
    return originalAssert.apply(console, arguments);
  };
  window.addEventListener('error', (event) => {
    const target = event.target;
    if (target && target !== window && target.tagName) {
      report('error', 'failed load', target.tagName.toLowerCase() + ' ' + (target.src || target.href || ''));
      return;
    }
    const where = event.filename ? ' (' + event.filename + ':' + event.lineno + ':' + event.colno + ')' : '';
    const stack = event.error && event.error.stack ? '\n' + event.error.stack : '';
    report('error', 'uncaught error', String(event.message) + where + stack);
  }, true);
  window.addEventListener('unhandledrejection', (event) => {
    report('error', 'unhandled rejection', describe(event.reason));
  });
  document.addEventListener('securitypolicyviolation', (event) => {
    report('error', 'blocked by the content security policy',
           event.effectiveDirective + ' ' + (event.blockedURI || 'inline'));
  });
})();
)";
}

std::string event_delivery_script(const std::string& event_message) {
    // JSON text is a valid script expression, so the message goes in as it is.
    return "window.__VELMARIS_BRIDGE__ && window.__VELMARIS_BRIDGE__.deliver(" + event_message + ");";
}

}  // namespace velmaris::framework::gtk
